// The real program on its own X display and a private session bus, with files in its list,
// driven and read by playerctl as the desktop's media controls would, and watched by a client
// of the test's own that records what it announces. Without a session bus it starts and plays
// as before. Every process started here (the bus, the display, the program) ends with the test.
#include "BusAnnouncements.h"
#include "decoderlib/MpegFixtures.h"
#include "platform/FileSystem.h"
#include "support/StartedPrograms.h"
#include "support/EventWait.h"
#include "support/SessionBus.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/XServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

using namespace tb;
using namespace tb::test;

namespace {

const QString Name = QStringLiteral("org.mpris.MediaPlayer2.tonebridge");
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Where the program's buttons are, in the window.
struct At {
    int x, y;
};
constexpr At PlayButton{125, 403}, ConvertButton{379, 407}, ExitButton{22, 119};

XServer *server = nullptr;
SessionBus *bus = nullptr;

struct Ran {
    int code = -1;
    QString out, err;
};

class MprisProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        coreApplication();
        server = new XServer;
        bus = new SessionBus;
    }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(server->display().isEmpty()) << "Xvfb did not start";
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(QDir().mkpath(scratch.file("run")));
        QFile::setPermissions(scratch.file("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(programFolder() + "Wav"));
        ASSERT_TRUE(QDir().mkpath(scratch.file("music")));
        // No sounds of the buttons, no folder opened after a batch, one file at a time.
        scratch.write("program/kestrel.ini",
                      "[Options]\r\nIsActiveSnd=0\r\nIsClickSnd=0\r\nIsDoneOpenDir=0\r\nJobs=1\r\nOutputMode=0\r\n");
        watcher = QDBusConnection::connectToBus(bus->address(), QStringLiteral("watcher"));
        ASSERT_TRUE(watcher.isConnected());
        watcher.connect(QString(), Path, "org.freedesktop.DBus.Properties", "PropertiesChanged", &heard,
                        SLOT(propertiesChanged(QDBusMessage)));
    }
    void TearDown() override
    {
        endStartedPrograms(started);
        QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
    }

    QString programFolder() const { return scratch.file("program/"); }
    QString mp3(const QString &name, double seconds)
    {
        const QString path = makeMpeg(scratch.file("music/"), mpegKind("stereo"), seconds, name);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    // The program on the display; on the test's bus unless another address is given.
    QProcess *start(const QStringList &files, const QString &busAddress = {}, const QString &audio = "null")
    {
        auto *program = new QProcess;
        started << program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", server->display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress.isEmpty() ? bus->address() : busAddress);
        env.insert("TONEBRIDGE_PROGRAM_FOLDER", programFolder());
        env.insert("TONEBRIDGE_AUDIO", audio);
        env.insert("XDG_RUNTIME_DIR", scratch.file("run"));
        env.insert("HOME", scratch.path());
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        // A test that dies takes the program along.
        program->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        program->start(executableFolder() + "kestrel", files);
        EXPECT_TRUE(program->waitForStarted());
        return program;
    }

    // The program's main window, once it shows.
    static QString mainWindowOf(QProcess &program)
    {
        return firstWindowOnceShown(program, [&program] { return windowsOf(program); });
    }
    static QStringList windowsOf(QProcess &program)
    {
        return server->xdotool({"search", "--onlyvisible", "--pid", QString::number(program.processId())})
            .split('\n', Qt::SkipEmptyParts);
    }
    // A message box of the program's (any window but the main one) once one shows, other than `not`.
    static QString boxOf(QProcess &program, const QString &mainWindow, const QString &not_ = {})
    {
        for (int tries = 0; tries < 1200 && program.state() == QProcess::Running; ++tries) {
            for (const QString &window : windowsOf(program))
                if (window != mainWindow && window != not_)
                    return window;
            QThread::msleep(100);
        }
        ADD_FAILURE() << "no message box";
        return {};
    }
    static void click(const QString &window, At at)
    {
        // A picture button takes the click once the pointer has rested on it.
        server->xdotool({"mousemove", "--window", window, QString::number(at.x), QString::number(at.y), "sleep",
                         "0.5", "click", "1"});
    }

    // playerctl on the test's bus, for the program.
    static Ran playerctl(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(bus->environment());
        p.start("playerctl", QStringList{"-p", "tonebridge"} + arguments);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(p.readAllStandardError()).trimmed()};
    }
    QString status() { return playerctl({"status"}).out; }
    QString metadata(const QString &format) { return playerctl({"metadata", "--format", format}).out; }

    // The test's own calls.
    bool published()
    {
        return waitUntil([&] { return watcher.interface()->isServiceRegistered(Name).value(); }, 60000);
    }
    QDBusMessage call(const QString &method)
    {
        return watcher.call(QDBusMessage::createMethodCall(Name, Path, Player, method), QDBus::Block, 60000);
    }
    QVariant property(const QString &name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(Name, Path, "org.freedesktop.DBus.Properties", "Get");
        get << Player << name;
        return watcher.call(get, QDBus::Block, 60000).arguments().value(0).value<QDBusVariant>().variant();
    }
    void quit(QProcess &program)
    {
        watcher.call(QDBusMessage::createMethodCall(Name, Path, "org.mpris.MediaPlayer2", "Quit"), QDBus::Block, 60000);
        EXPECT_TRUE(program.waitForFinished(60000)) << "Quit ends the program";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
    // The statuses announced so far, in order, each once.
    QStringList announcedStatuses()
    {
        QCoreApplication::processEvents();
        QStringList statuses;
        for (const QVariantMap &change : heard.changes)
            if (change.contains("PlaybackStatus"))
                statuses << change.value("PlaybackStatus").toString();
        return statuses;
    }

    TempDir scratch;
    QList<QProcess *> started;
    QDBusConnection watcher{QString()};
    BusAnnouncements heard;
};

TEST_F(MprisProgram, PlayerctlDrivesTheProgramAndReadsItsStatusAndMetadata)
{
    QString first = mp3("first", 4.0);
    const QString second = mp3("second", 4.0);
    // An ID3v1 tag on the first file.
    {
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::Append));
        auto field = [](const QByteArray &text) { return text.leftJustified(30, '\0', true); };
        file.write(("TAG" + field("First Song") + field("Some Band") + field("Album") + "2001").leftJustified(128, '\0'));
    }
    QProcess *program = start({first, second});
    ASSERT_TRUE(published()) << "the program owns " << Name.toStdString();
    ASSERT_FALSE(mainWindowOf(*program).isEmpty());

    EXPECT_EQ(playerctl({"--list-all"}).out, "tonebridge");
    // (playerctl shows an object path, the track id, in quotes.)
    EXPECT_EQ(status(), "Stopped");
    Ran play = playerctl({"play"});
    EXPECT_EQ(play.code, 0) << play.err.toStdString();
    EXPECT_EQ(status(), "Playing");
    EXPECT_EQ(metadata("{{xesam:title}}|{{xesam:artist}}|{{xesam:url}}|{{mpris:trackid}}"),
              "First Song|Some Band|file://" + first + "|'/org/tonebridge/Tonebridge/Track/1'");
    // The length follows once the decoder knows it.
    ASSERT_TRUE(waitUntil([&] { return !metadata("{{mpris:length}}").isEmpty(); }, 60000));
    EXPECT_EQ(metadata("{{mpris:length}}").toLongLong(), 4000000);

    EXPECT_EQ(playerctl({"next"}).code, 0);
    EXPECT_EQ(metadata("{{xesam:title}}|{{xesam:artist}}|{{xesam:url}}|{{mpris:trackid}}"),
              "second.mp3||file://" + second + "|'/org/tonebridge/Tonebridge/Track/2'");
    EXPECT_EQ(playerctl({"pause"}).code, 0);
    EXPECT_EQ(status(), "Paused");
    EXPECT_EQ(playerctl({"play"}).code, 0);
    EXPECT_EQ(status(), "Playing");
    EXPECT_EQ(playerctl({"volume", "0.5"}).code, 0);
    EXPECT_EQ(playerctl({"volume"}).out.left(5), "0.500");
    EXPECT_EQ(playerctl({"stop"}).code, 0);
    EXPECT_EQ(status(), "Stopped");

    // Every change was announced, in order.
    ASSERT_TRUE(waitUntil([&] { return announcedStatuses().size() >= 4; }, 60000));
    EXPECT_EQ(announcedStatuses(), (QStringList{"Playing", "Paused", "Playing", "Stopped"}));
    QStringList urls;
    bool volumeAnnounced = false;
    for (const QVariantMap &change : heard.changes) {
        if (change.contains("Metadata"))
            urls << mapOf(change.value("Metadata")).value("xesam:url").toString();
        volumeAnnounced = volumeAnnounced || change.contains("Volume");
    }
    urls.removeDuplicates();
    EXPECT_EQ(urls, (QStringList{"file://" + first, "file://" + second, ""}));
    EXPECT_TRUE(volumeAnnounced);

    quit(*program);
}

TEST_F(MprisProgram, PlayDuringAConversionIsRefusedAndTakenOnceItEnds)
{
    const QString first = mp3("first", 2.0), second = mp3("second", 1.0);
    // The second file's output exists: the batch asks about it while it converts.
    scratch.write("program/Wav/second.wav", "made earlier");
    QProcess *program = start({first, second});
    ASSERT_TRUE(published());
    const QString window = mainWindowOf(*program);
    ASSERT_FALSE(window.isEmpty());

    click(window, ConvertButton);
    const QString start = boxOf(*program, window);
    ASSERT_FALSE(start.isEmpty()) << "the question before the batch";
    server->xdotool({"key", "--window", start, "y"});
    // The first file is done and the question about the second one waits: still converting.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(programFolder() + "Wav/first.wav"); }, 120000));
    const QString overwrite = boxOf(*program, window, start);
    ASSERT_FALSE(overwrite.isEmpty());
    EXPECT_FALSE(property("CanPlay").toBool());

    const QDBusMessage refused = call("Play");
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), "org.tonebridge.Tonebridge.Error.Refused");
    EXPECT_EQ(refused.errorMessage(), "Please stop converting at first!");
    // playerctl sees that the player cannot play now.
    EXPECT_NE(playerctl({"play"}).code, 0);
    EXPECT_EQ(status(), "Stopped");
    EXPECT_TRUE(windowsOf(*program).contains(overwrite)) << "the question is still waiting";

    // No to the question ends the batch; its closing message is answered.
    server->xdotool({"key", "--window", overwrite, "n"});
    const QString done = boxOf(*program, window, overwrite);
    ASSERT_FALSE(done.isEmpty());
    server->xdotool({"key", "--window", done, "Return"});
    ASSERT_TRUE(waitUntil([&] { return windowsOf(*program) == QStringList{window}; }, 60000));
    EXPECT_TRUE(property("CanPlay").toBool());

    const Ran play = playerctl({"play"});
    EXPECT_EQ(play.code, 0) << play.err.toStdString();
    EXPECT_EQ(status(), "Playing");
    EXPECT_EQ(metadata("{{xesam:url}}"), "file://" + first);
    quit(*program);
}

class WithoutASessionBus : public MprisProgram, public ::testing::WithParamInterface<const char *> {};

TEST_P(WithoutASessionBus, TheProgramStartsAndPlaysAsBefore)
{
    const QString heardFile = scratch.file("heard.raw");
    const QString address = QString::fromLatin1(GetParam()).replace("{scratch}", scratch.path());
    QProcess *program = start({mp3("tune", 2.0)}, address, "capture:" + heardFile);
    const QString window = mainWindowOf(*program);
    ASSERT_FALSE(window.isEmpty());
    click(window, PlayButton);
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(heardFile).size() > 0; }, 120000)) << "the file is heard";
    EXPECT_FALSE(watcher.interface()->isServiceRegistered(Name).value()) << "nothing is published elsewhere";
    click(window, ExitButton);
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

// A bus turned off, and one whose address leads nowhere; neither starts a bus of its own.
INSTANTIATE_TEST_SUITE_P(Addresses, WithoutASessionBus,
                         ::testing::Values("disabled:", "unix:path={scratch}no-bus-here"),
                         [](const auto &info) { return std::string(info.index == 0 ? "Disabled" : "DeadAddress"); });

} // namespace
