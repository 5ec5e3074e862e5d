// The launcher's progress bar on a private session bus: the signal the docks listen to, at a
// display rate, hidden at the end; and no bus at all breaks nothing.
#include "desktop/LauncherProgress.h"
#include "support/EventWait.h"
#include "support/SessionBus.h"
#include "support/TestApplication.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QThread>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

// Every LauncherEntry Update that reaches a connection.
class UpdateRecorder : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString app;
        double progress = -1;
        bool visible = false;
    };
    std::vector<Update> updates;

public slots:
    void received(const QDBusMessage &message)
    {
        const QVariantList args = message.arguments();
        Update u;
        u.app = args.value(0).toString();
        const QVariantMap properties = qdbus_cast<QVariantMap>(args.value(1));
        u.progress = properties.value("progress", -1.0).toDouble();
        u.visible = properties.value("progress-visible").toBool();
        updates.push_back(u);
    }
};

TEST(LauncherProgress, TheDockHearsTheProgressAtADisplayRateAndItsEnd)
{
    application();
    SessionBus bus;
    ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
    QDBusConnection listener = bus.connect("listener");
    UpdateRecorder recorder;
    ASSERT_TRUE(listener.connect(QString(), QString(), QString::fromLatin1(LauncherProgress::Interface),
                                 QStringLiteral("Update"), &recorder, SLOT(received(QDBusMessage))));
    LauncherProgress launcher(QStringLiteral("org.tonebridge.Tonebridge.desktop"), bus.connect("program"));

    launcher.Show(0.1);
    launcher.Show(0.105); // the same percent: nothing new to draw
    launcher.Show(0.2);   // too soon after the last
    QThread::msleep(300);
    launcher.Show(0.3);
    launcher.Hide();
    ASSERT_TRUE(waitUntil([&] { return recorder.updates.size() >= 3; }, 20000));
    waitUntil([] { return false; }, 200); // anything more would have come by now
    ASSERT_EQ(recorder.updates.size(), 3u);
    EXPECT_EQ(recorder.updates[0].app, "application://org.tonebridge.Tonebridge.desktop");
    EXPECT_DOUBLE_EQ(recorder.updates[0].progress, 0.1);
    EXPECT_TRUE(recorder.updates[0].visible);
    EXPECT_DOUBLE_EQ(recorder.updates[1].progress, 0.3);
    EXPECT_FALSE(recorder.updates[2].visible) << "the end hides the bar";
}

TEST(LauncherProgress, WithoutASessionBusNothingIsSentAndNothingFails)
{
    application();
    LauncherProgress launcher(QStringLiteral("org.tonebridge.Tonebridge.desktop"),
                              QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "nobus"));
    launcher.Show(0.5);
    launcher.Hide();
    QDBusConnection::disconnectFromBus("nobus");
    SUCCEED();
}

} // namespace

#include "LauncherProgressTest.moc"
