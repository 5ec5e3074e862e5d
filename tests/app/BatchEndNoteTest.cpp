// The desktop note at the end of a long batch, sent to a fake notification service on a private
// session bus: only when the batch was long and the window is not the active one; and no
// service, or no bus, breaks nothing.
#include "app/BatchEndNote.h"
#include "desktop/DesktopNotifier.h"
#include "support/EventWait.h"
#include "support/SessionBus.h"
#include "support/TestApplication.h"

#include <QDBusConnection>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

// Stands in for the desktop's notification daemon.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString app, icon, summary, body, desktopEntry;
    };
    std::vector<Note> notes;

public slots:
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int)
    {
        notes.push_back({app, icon, summary, body, hints.value("desktop-entry").toString()});
        return uint(notes.size());
    }
};

struct NoteRig {
    NoteRig()
    {
        application();
        service = bus.connect("service");
        ok = bus.running() && service.registerService(DesktopNotifier::Service) &&
             service.registerObject(DesktopNotifier::Path, &fake, QDBusConnection::ExportAllSlots);
    }
    SessionBus bus;
    QDBusConnection service{QString()};
    FakeNotifications fake;
    bool ok = false;
};

TEST(BatchEndNote, ALongBatchEndingWhileTheWindowIsNotActiveShowsTheSummaryLine)
{
    NoteRig rig;
    ASSERT_TRUE(rig.ok) << "no private bus or service";
    DesktopNotifier notifier(QStringLiteral("org.tonebridge.Tonebridge"), rig.bus.connect("program"));
    bool active = false;
    BatchEndNote note(notifier, [&] { return active; });
    const QString summary = "Converted to WAV: 14 of 16 checked MP3 files.\nSkipped because the WAV file existed: 2.";

    note.BatchEnded(summary, 9000); // short: the user saw it happen
    active = true;
    note.BatchEnded(summary, 60000); // the user is at the window: the message box says it
    active = false;
    note.BatchEnded(summary, 60000);
    ASSERT_TRUE(waitUntil([&] { return !rig.fake.notes.empty(); }, 20000));
    waitUntil([] { return false; }, 200);
    ASSERT_EQ(rig.fake.notes.size(), 1u);
    EXPECT_EQ(rig.fake.notes[0].app, "Tonebridge");
    EXPECT_EQ(rig.fake.notes[0].summary, "Conversion finished");
    EXPECT_EQ(rig.fake.notes[0].body, "Converted to WAV: 14 of 16 checked MP3 files.");
    EXPECT_EQ(rig.fake.notes[0].icon, "org.tonebridge.Tonebridge");
    EXPECT_EQ(rig.fake.notes[0].desktopEntry, "org.tonebridge.Tonebridge");
}

TEST(BatchEndNote, WithoutANotificationServiceOrABusNothingFails)
{
    application();
    SessionBus bus; // a bus, but no one serves notifications on it
    ASSERT_TRUE(bus.running());
    DesktopNotifier onBus(QStringLiteral("org.tonebridge.Tonebridge"), bus.connect("program"));
    BatchEndNote note(onBus, [] { return false; });
    note.BatchEnded("All checked MP3 files have been converted to WAV files!", 60000);
    DesktopNotifier nowhere(QStringLiteral("org.tonebridge.Tonebridge"),
                            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nobus"));
    BatchEndNote silent(nowhere, [] { return false; });
    silent.BatchEnded("All checked MP3 files have been converted to WAV files!", 60000);
    QDBusConnection::disconnectFromBus("nobus");
    waitUntil([] { return false; }, 100);
    SUCCEED();
}

} // namespace

#include "BatchEndNoteTest.moc"
