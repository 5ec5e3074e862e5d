// The player on a private session bus, called as a desktop's media controls call it: the
// application core runs on stand-in codec libraries (so a file plays or converts exactly as long
// as the test says), the service publishes it, and a second connection of the test program
// calls the methods, reads the properties and records what the service announces.
#include "BusAnnouncements.h"
#include "audioinfo/MpegFrames.h"
#include "core/CoreDoubles.h"
#include "mpris/MprisService.h"
#include "player/PlaybackController.h"
#include "player/PlayerDoubles.h"
#include "player/VolumeControl.h"
#include "platform/audio/MemoryMixer.h"
#include "support/EventWait.h"
#include "support/SessionBus.h"
#include "support/TestApplication.h"

#include <tonebridge/gogo.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDialog>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

const QString Player = QString::fromLatin1(MprisService::PlayerInterface);
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Path = QString::fromLatin1(MprisService::ObjectPath);
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString NoTrack = QString::fromLatin1(MprisPlayer::NoTrack);

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz: frames of 417 bytes.
const QByteArray Mp3Header("\xFF\xFB\x90\x64", 4);

// Builds a 128-byte ID3v1 tag from "TAG", three 30-byte fields (title, artist, a fixed album) and
// a 4-byte year. leftJustified with truncation both pads with NULs and cuts, so 3+30+30+30+4 = 97
// bytes are padded to 128, and a title longer than 30 bytes is cut to 30.
QByteArray id3v1Of(const QByteArray &title, const QByteArray &artist)
{
    // Truncation is on, so a long text never pushes the following fields out of place.
    auto field = [](const QByteArray &text) { return text.leftJustified(30, '\0', true); };
    return ("TAG" + field(title) + field(artist) + field("Album") + "2001").leftJustified(128, '\0', true);
}

// One daemon serves the whole suite: it is created in SetUpTestSuite, deleted in
// TearDownTestSuite, and each test reaches it through this pointer.
SessionBus *bus = nullptr;

} // namespace

namespace {

class MprisOnTheBus : public ::testing::Test {
protected:
    // Runs once before the first test; the application object has to exist before the bus and any
    // widget are made.
    static void SetUpTestSuite()
    {
        // Modal dialogs are part of the rules, so the program has widgets.
        application();
        bus = new SessionBus;
    }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    // Order matters here. The core is started and its player attached to the window before the
    // service is built on it. The client subscribes only after the service is published, and
    // settle() makes one round trip through the service before the test body runs.
    void SetUp() override
    {
        // An empty address means there is no daemon, and every step after this would fail for that
        // reason alone.
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(rig.decoder.loaded());
        ASSERT_TRUE(rig.playback.loaded());
        ASSERT_TRUE(encoder.loaded());
        encoder.setup(0, 0, 0, 3, MPGE_FINISHED);
        rig.create(std::make_unique<TGogoTea>(nullptr, besideTests(EncoderRecorder::Name)));
        // The start-up settings are given as the text of the options file, with lines ending in
        // CRLF.
        rig.startUp("IsDoneOpenDir=0\r\nIsOurMp3Player=1\r\n");
        rig.core->attachPlayer(&window, &volumeSlider);
        // Start-up may already have sent commands to the playback decoder; clearing its log here
        // lets tests compare rig.playback.log() against only what they caused, e.g. the empty log
        // in the idle test.
        rig.playback.clearLog();
        service = publish();
        // The first service on the bus gets the plain name; the second-program test depends on
        // this.
        ASSERT_EQ(service->BusName(), "org.mpris.MediaPlayer2.tonebridge");

        // The client uses its own named connection, so its calls pass through the daemon the way
        // calls from another program would.
        client = bus->connect(connectionName());
        ASSERT_TRUE(client.isConnected());
        // An empty service name means the signals are received from whatever sender emits them on
        // Path.
        client.connect(QString(), Path, Properties, "PropertiesChanged", &heard, SLOT(propertiesChanged(QDBusMessage)));
        client.connect(QString(), Path, Player, "Seeked", &heard, SLOT(seeked(QDBusMessage)));
        settle();
    }
    // The extra services and the main one are destroyed before the named connections they were
    // given are closed.
    void TearDown() override
    {
        others.clear();
        service.reset();
        for (const QString &name : connections)
            QDBusConnection::disconnectFromBus(name);
    }

    // The counter is static, so names stay unique across every test in the run: the first call
    // gives "mpris-test-1", the next "mpris-test-2". Each name is recorded so TearDown can
    // disconnect it.
    QString connectionName()
    {
        // Static, so the count is shared by all fixture instances.
        static int made = 0;
        connections << QStringLiteral("mpris-test-%1").arg(++made);
        return connections.last();
    }
    // The raise callback only counts into raised; each service gets a fresh named connection to
    // the shared bus.
    std::unique_ptr<MprisService> publish()
    {
        return std::make_unique<MprisService>(*rig.core, [this] { ++raised; },
                                              bus->connect(connectionName()));
    }

    // ---- Files ----

    QString mp3(const QString &name, const QByteArray &tag = {})
    {
        // Ten frames of 417 bytes give 4170 bytes of audio. The optional tag goes after them, at
        // the end of the file where ID3v1 is looked for.
        return rig.folder.write(name, mpegFrames(Mp3Header, 417, 10) + tag);
    }
    // A checked file in the MP3 list, as the player and the batch see it.
    void add(const QString &path, bool checked = true)
    {
        // Row 0 of both the window's lists and the rig's lists gets the same entry in the same
        // order, so the two stay in step.
        window.lists[0].rows.push_back({path, checked});
        rig.lists.lists[0].rows.push_back({path, checked});
    }

    // ---- The bus, from the client's side ----

    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        // Addressed to the bus name the service actually took, so the same helper works whichever
        // name it got.
        QDBusMessage message = QDBusMessage::createMethodCall(service->BusName(), Path, interface, method);
        message.setArguments(arguments);
        // The service answers on this thread: the call waits in the event loop.
        return client.call(message, QDBus::BlockWithGui, 20000);
    }
    // The settle() after the reply makes sure any announcements the command caused have reached
    // heard before the test inspects them.
    QDBusMessage command(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage reply = call(Player, method, arguments);
        settle();
        return reply;
    }
    // Properties.Get answers with a D-Bus variant, which is unwrapped here. An error reply has no
    // arguments, so value(0) is invalid and the result is an empty QVariant.
    QVariant get(const QString &name, const QString &interface = Player)
    {
        return call(Properties, "Get", {interface, name}).arguments().value(0).value<QDBusVariant>().variant();
    }
    QDBusMessage set(const QString &name, const QVariant &value)
    {
        // Set's value argument has the D-Bus variant type, so the value is wrapped in
        // QDBusVariant.
        QDBusMessage reply = call(Properties, "Set", {Player, name, QVariant::fromValue(QDBusVariant(value))});
        settle();
        return reply;
    }
    QVariantMap metadata() { return mapOf(get("Metadata")); }
    // Empty when the metadata has no mpris:trackid entry.
    QString trackId() { return metadata().value("mpris:trackid").value<QDBusObjectPath>().path(); }
    // What a command over the bus changed has been announced before its answer; this makes sure
    // the announcement has been taken in here, or that there was none.
    void settle()
    {
        // A cheap read-only call used as a round trip: signals the service sent before answering
        // reach this connection ahead of the reply. processEvents then hands them to heard's
        // slots.
        call(Properties, "Get", {Player, "CanControl"});
        QCoreApplication::processEvents();
    }
    // A change made elsewhere (the window, a codec, the mixer) is announced once the program is
    // back in its event loop.
    void waitForAnnouncement() { ASSERT_TRUE(waitUntil([&] { return !heard.changes.isEmpty(); }, 20000)); }
    // Everything announced since the last look, merged, and how many announcements it took.
    QVariantMap announced(int *count = nullptr)
    {
        // For a key that was announced more than once, the later value wins: Paused then Playing
        // merges to Playing. count shows how many signals made up the result.
        QVariantMap merged;
        for (const QVariantMap &change : heard.changes)
            for (auto it = change.cbegin(); it != change.cend(); ++it)
                merged.insert(it.key(), it.value());
        if (count)
            *count = int(heard.changes.size());
        // Cleared, so the next look sees only what was announced afterwards.
        heard.changes.clear();
        return merged;
    }
    static void expectAnswered(const QDBusMessage &reply)
    {
        // On failure, the D-Bus error name and text are printed, which says why the service
        // refused.
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString() << ": "
                                                            << reply.errorMessage().toStdString();
    }
    // Checks all three parts: that it is an error, the error's name, and the exact human-readable
    // text.
    static void expectRefused(const QDBusMessage &reply, const char *name, const QString &text)
    {
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QString::fromLatin1(name));
        EXPECT_EQ(reply.errorMessage(), text);
    }

    // ---- The playback decoder's news ----

    void postToPlayback(const XA_Message &message, const std::function<bool()> &arrived)
    {
        // Decoder news reaches the core asynchronously, so the helper waits for a visible effect
        // instead of a fixed delay.
        rig.playback.post(message);
        ASSERT_TRUE(waitUntil(arrived, 20000));
    }
    // The decoder answers the last Ping, so the news that follows counts.
    void answerPing()
    {
        // Takes the last "I(<ping code>," entry in the decoder log. stoul reads the digits after
        // it and stops at the first non-digit, so an entry beginning "I(<ping code>,17" gives the
        // tag 17 for the Pong.
        const std::string log = rig.playback.log();
        const std::string ping = "I(" + std::to_string(XA_MSG_COMMAND_PING) + ",";
        const size_t at = log.rfind(ping);
        // Fails when no Ping was ever sent, because then there is nothing to answer.
        ASSERT_NE(at, std::string::npos) << log;
        XA_Message pong{};
        pong.pong.code = XA_MSG_NOTIFY_PONG;
        pong.pong.tag = uint32_t(std::stoul(log.substr(at + ping.size())));
        rig.playback.post(pong);
        // The Pong is taken in before anything posted later.
    }
    void duration(uint32_t seconds)
    {
        // The Pong comes first, so the core takes the duration as current news.
        answerPing();
        XA_Message m{};
        m.duration.code = XA_MSG_NOTIFY_STREAM_DURATION;
        m.duration.duration = seconds;
        // Seconds become milliseconds: duration(4) waits for LengthMs() == 4000.
        postToPlayback(m, [&] { return player().LengthMs() == seconds * 1000; });
    }
    void timecode(uint8_t seconds, uint8_t hundredths)
    {
        XA_Message m{};
        m.timecode.code = XA_MSG_NOTIFY_INPUT_TIMECODE;
        m.timecode.s = seconds;
        m.timecode.f = hundredths;
        // Hundredths count 10 ms each: timecode(1, 25) waits for PositionMs() == 1250, which the
        // bus then reports as 1250000 µs.
        const int64_t at = seconds * 1000 + hundredths * 10;
        postToPlayback(m, [&] { return player().PositionMs() == at; });
    }
    PlaybackController &player() { return rig.core->player(); }

    // Members are destroyed in reverse order, so the services and client go before rig, whose core
    // the services were built on.
    EncoderRecorder encoder;
    RecordingWindow window;
    RecordingSlider volumeSlider;
    CoreRig rig;
    // The number of times the raise callback given in publish() has run.
    int raised = 0;
    QStringList connections;
    std::unique_ptr<MprisService> service;
    // Services published after the main one; TearDown clears them first.
    std::vector<std::unique_ptr<MprisService>> others;
    // Starts out as an unconnected connection with an empty name; SetUp replaces it with a real
    // one.
    QDBusConnection client{QString()};
    // Collects each PropertiesChanged map into changes and each Seeked position into seeks.
    BusAnnouncements heard;
};

TEST_F(MprisOnTheBus, OwnsItsNameWithTheRootInterface)
{
    EXPECT_EQ(get("Identity", Root).toString(), "Tonebridge");
    EXPECT_EQ(get("DesktopEntry", Root).toString(), "org.tonebridge.Tonebridge");
    EXPECT_TRUE(get("CanQuit", Root).toBool());
    EXPECT_TRUE(get("CanRaise", Root).toBool());
    EXPECT_FALSE(get("HasTrackList", Root).toBool());
    EXPECT_TRUE(get("SupportedUriSchemes", Root).toStringList().isEmpty());
    EXPECT_TRUE(get("SupportedMimeTypes", Root).toStringList().isEmpty());

    // Raise runs the callback handed to the service in publish().
    expectAnswered(call(Root, "Raise"));
    EXPECT_EQ(raised, 1);

    // The introspection XML is checked by substrings, so each expected fragment has to match the
    // service's output exactly, attribute order included.
    const QString xml = call("org.freedesktop.DBus.Introspectable", "Introspect").arguments().value(0).toString();
    for (const char *part : {"<interface name=\"org.mpris.MediaPlayer2\">",
                             "<interface name=\"org.mpris.MediaPlayer2.Player\">",
                             "<method name=\"SetPosition\">", "<arg name=\"TrackId\" type=\"o\" direction=\"in\"/>",
                             "<signal name=\"Seeked\">", "<property name=\"Metadata\" type=\"a{sv}\" access=\"read\">",
                             "<property name=\"Volume\" type=\"d\" access=\"readwrite\"/>",
                             "<property name=\"Position\" type=\"x\" access=\"read\"/>"})
        EXPECT_TRUE(xml.contains(QLatin1String(part))) << part;
}

TEST_F(MprisOnTheBus, IdleItShowsNoTrackAndOffersOnlyPlay)
{
    // While idle, only Play is offered. The metadata holds nothing but the no-track id, and every
    // rate is 1.0, so a client shows no rate control.
    EXPECT_EQ(get("PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(metadata(), (QVariantMap{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(NoTrack))}}));
    EXPECT_EQ(get("Position").toLongLong(), 0);
    EXPECT_EQ(get("Rate").toDouble(), 1.0);
    EXPECT_EQ(get("MinimumRate").toDouble(), 1.0);
    EXPECT_EQ(get("MaximumRate").toDouble(), 1.0);
    EXPECT_EQ(get("LoopStatus").toString(), "None");
    EXPECT_TRUE(get("CanPlay").toBool());
    EXPECT_TRUE(get("CanControl").toBool());
    for (const char *property : {"CanPause", "CanGoNext", "CanGoPrevious", "CanSeek"})
        EXPECT_FALSE(get(property).toBool()) << property;
    // Commands that need playback do nothing, as the buttons do.
    for (const char *method : {"Pause", "Stop", "Next", "Previous"})
        expectAnswered(command(method));
    expectAnswered(command("Seek", {qlonglong(1000000)}));
    // The empty log and the empty change list together show that none of the commands reached the
    // decoder or changed anything.
    EXPECT_EQ(rig.playback.log(), "");
    EXPECT_TRUE(heard.changes.isEmpty());
}

TEST_F(MprisOnTheBus, PlayPauseNextAndStopDriveThePlayerAndEachIsAnnouncedOnce)
{
    const QString first = mp3("first.mp3", id3v1Of("First Song", "Some Band"));
    const QString second = mp3("second.mp3");
    add(first);
    add(second);

    expectAnswered(command("Play"));
    EXPECT_EQ(rig.playback.log().find(logS(XA_MSG_COMMAND_INPUT_OPEN, first)) != std::string::npos, true)
        << rig.playback.log();
    EXPECT_EQ(get("PlaybackStatus").toString(), "Playing");
    // count == 1 checks that every property Play changed is sent in a single PropertiesChanged.
    int count = 0;
    QVariantMap changed = announced(&count);
    EXPECT_EQ(count, 1) << "one announcement for the whole of Play";
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), "Playing");
    EXPECT_TRUE(changed.value("CanPause").toBool());
    EXPECT_TRUE(changed.value("CanGoNext").toBool());
    EXPECT_TRUE(changed.value("CanGoPrevious").toBool());
    EXPECT_FALSE(changed.contains("CanPlay")) << "it could play before";
    EXPECT_FALSE(changed.contains("CanSeek")) << "the length is not known yet";
    // Track ids count play starts: this is Track/1, Next makes Track/2, and Previous makes Track/3
    // even though it is the first file again.
    const QVariantMap firstTrack{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/org/tonebridge/Tonebridge/Track/1"))},
                                 {"xesam:title", "First Song"},
                                 {"xesam:artist", QStringList{"Some Band"}},
                                 {"xesam:url", "file://" + first}};
    EXPECT_EQ(mapOf(changed.value("Metadata")), firstTrack);
    EXPECT_EQ(metadata(), firstTrack);

    // The length comes with the decoder's news; the time is read when asked, never announced.
    duration(4);
    waitForAnnouncement();
    settle();
    changed = announced(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mapOf(changed.value("Metadata")).value("mpris:length").toLongLong(), 4000000);
    EXPECT_TRUE(changed.value("CanSeek").toBool());
    timecode(1, 25);
    settle();
    // 1.25 s is read as 1250000 µs; the position is not announced, so changes stays empty.
    EXPECT_EQ(get("Position").toLongLong(), 1250000);
    EXPECT_TRUE(heard.changes.isEmpty());

    expectAnswered(command("Pause"));
    EXPECT_NE(rig.playback.log().rfind(logN(XA_MSG_COMMAND_PAUSE)), std::string::npos);
    EXPECT_EQ(announced(&count), (QVariantMap{{"PlaybackStatus", "Paused"}}));
    EXPECT_EQ(count, 1);
    expectAnswered(command("PlayPause"));
    EXPECT_EQ(announced(), (QVariantMap{{"PlaybackStatus", "Playing"}}));
    expectAnswered(command("PlayPause"));
    EXPECT_EQ(announced(), (QVariantMap{{"PlaybackStatus", "Paused"}}));
    expectAnswered(command("Play"));
    EXPECT_EQ(announced(), (QVariantMap{{"PlaybackStatus", "Playing"}}));
    // The one rate there is stays; a rate of 0 pauses.
    expectAnswered(set("Rate", 2.0));
    EXPECT_EQ(get("Rate").toDouble(), 1.0);
    EXPECT_EQ(get("PlaybackStatus").toString(), "Playing");
    expectAnswered(set("Rate", 0.0));
    EXPECT_EQ(announced(), (QVariantMap{{"PlaybackStatus", "Paused"}}));
    expectAnswered(command("Play"));
    // Clears the announcements of the Play above, so the Next below is counted on its own.
    announced();

    expectAnswered(command("Next"));
    changed = announced(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mapOf(changed.value("Metadata")),
              (QVariantMap{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath("/org/tonebridge/Tonebridge/Track/2"))},
                           {"xesam:title", "second.mp3"},
                           {"xesam:url", "file://" + second}}));
    // A file without a title tag is titled by its file name, and has no length until the decoder
    // reports one.
    EXPECT_FALSE(changed.value("CanSeek").toBool()) << "the new file's length is not known yet";
    expectAnswered(command("Previous"));
    EXPECT_EQ(trackId(), "/org/tonebridge/Tonebridge/Track/3");
    EXPECT_EQ(metadata().value("xesam:title").toString(), "First Song");
    announced();

    // Stop returns the metadata to the no-track id, leaves the core idle and shows no dialog.
    expectAnswered(command("Stop"));
    changed = announced(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(mapOf(changed.value("Metadata")),
              (QVariantMap{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(NoTrack))}}));
    EXPECT_FALSE(changed.value("CanPause").toBool());
    EXPECT_FALSE(changed.value("CanGoNext").toBool());
    EXPECT_EQ(rig.core->state().ActivityState, asIdle);
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

TEST_F(MprisOnTheBus, TheEndOfTheLastFileIsAnnouncedAsStopped)
{
    add(mp3("only.mp3"));
    expectAnswered(command("Play"));
    announced();
    // The Pong comes first, so the end-of-file state that follows counts as news about the current
    // file.
    answerPing();
    rig.playback.postPlayerState(XA_PLAYER_STATE_EOF);
    ASSERT_TRUE(waitUntil([&] { return rig.core->state().ActivityState == asIdle; }, 20000));
    waitForAnnouncement();
    EXPECT_EQ(announced().value("PlaybackStatus").toString(), "Stopped");
}

// The window's buttons, keys and sliders reach the player the same way: the bus hears of it.
TEST_F(MprisOnTheBus, WhatTheWindowDoesIsAnnouncedAsWhatTheBusDoes)
{
    add(mp3("tune.mp3", id3v1Of("Tune", "Band")));
    // The window's own Play button: the announcement comes when the event loop runs, not as the
    // answer to a call.
    player().btnPlayClick();
    waitForAnnouncement();
    settle();
    QVariantMap changed = announced();
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), "Playing");
    EXPECT_EQ(mapOf(changed.value("Metadata")).value("xesam:title").toString(), "Tune");
    duration(10);
    waitForAnnouncement();
    settle();
    announced();

    // The position slider, dragged and let go.
    player().prgPlayMouseDown();
    window.prgPlay.value = 40;
    player().prgPlayMouseUp();
    ASSERT_TRUE(waitUntil([&] { return !heard.seeks.empty(); }, 20000));
    EXPECT_EQ(heard.seeks, std::vector<qlonglong>{4000000});
    EXPECT_EQ(get("Position").toLongLong(), 4000000);

    player().btnPauseClick();
    waitForAnnouncement();
    settle();
    EXPECT_EQ(announced(), (QVariantMap{{"PlaybackStatus", "Paused"}}));
    player().btnStopClick();
    waitForAnnouncement();
    settle();
    changed = announced();
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), "Stopped");
    EXPECT_FALSE(changed.value("CanSeek").toBool());
}

TEST_F(MprisOnTheBus, PlayDuringAConversionIsRefusedAsTheButtonIsWithAnErrorInsteadOfAMessage)
{
    const QString a = mp3("a.mp3");
    add(a);
    // The one answer queued for the confirmation dialog accepts the conversion, so the batch
    // starts.
    rig.dialogs.confirmAnswers = {true};
    rig.core->btnConvertClick();
    ASSERT_EQ(rig.core->state().ActivityState, asConverting);
    waitForAnnouncement();
    // While converting, the only announced change is that Play is no longer possible.
    EXPECT_EQ(announced(), (QVariantMap{{"CanPlay", false}}));
    const QStringList shownBefore = rig.dialogs.messages();

    for (const char *method : {"Play", "PlayPause"}) {
        SCOPED_TRACE(method);
        expectRefused(command(method), MprisPlayer::RefusedError, "Please stop converting at first!");
    }
    // The rest do nothing, as their buttons do while converting.
    for (const char *method : {"Pause", "Stop", "Next", "Previous"})
        expectAnswered(command(method));
    // The refusal travels back as a D-Bus error; the message list staying the same shows that no
    // dialog was opened for it.
    EXPECT_EQ(rig.dialogs.messages(), shownBefore) << "no message box holds the call";
    EXPECT_EQ(rig.playback.log(), "");
    EXPECT_EQ(rig.core->state().ActivityState, asConverting);
    EXPECT_EQ(get("PlaybackStatus").toString(), "Stopped");

    // The end of the batch makes Play possible again.
    rig.decoder.postPlayerState(XA_PLAYER_STATE_EOF);
    ASSERT_TRUE(waitUntil([&] { return rig.core->state().ActivityState == asIdle; }, 20000));
    waitForAnnouncement();
    EXPECT_EQ(announced(), (QVariantMap{{"CanPlay", true}}));
    expectAnswered(command("Play"));
    EXPECT_EQ(get("PlaybackStatus").toString(), "Playing");
}

TEST_F(MprisOnTheBus, PlayWithNothingCheckedIsRefusedWithTheListsMessage)
{
    // An empty list: nothing happens and nothing is said, as with the button.
    expectAnswered(command("Play"));
    EXPECT_EQ(get("PlaybackStatus").toString(), "Stopped");

    add(mp3("a.mp3"), false);
    // With a row present but none checked, Play is refused with the text the list's own check
    // produces, and no dialog appears.
    expectRefused(command("Play"), MprisPlayer::RefusedError, "At least check one item!");
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_TRUE(window.lists[0].allCheckBoxes(true));
    EXPECT_EQ(rig.core->state().ActivityState, asIdle);
    EXPECT_TRUE(heard.changes.isEmpty());
}

TEST_F(MprisOnTheBus, SeekAndSetPositionMoveWithinTheFileAndAreAnnouncedAsSeeked)
{
    const QString a = mp3("a.mp3"), b = mp3("b.mp3");
    add(a);
    add(b);
    expectAnswered(command("Play"));
    // Before the length is known there is nothing to seek in.
    expectAnswered(command("Seek", {qlonglong(1000000)}));
    EXPECT_EQ(rig.playback.log().find("II("), std::string::npos);
    duration(10);
    timecode(2, 0);
    // Seek entries in the log have the form "II(<seek code>,<ms>,<length ms>)".
    const std::string seek = "II(" + std::to_string(XA_MSG_COMMAND_INPUT_SEEK) + ",";
    // Returns the last seek entry up to its closing ';', or an empty string when no seek was
    // logged.
    auto lastSeek = [&] {
        const std::string log = rig.playback.log();
        const size_t at = log.rfind(seek);
        return at == std::string::npos ? std::string() : log.substr(at, log.find(';', at) - at);
    };

    struct Step {
        const char *method;
        QVariantList arguments;
        const char *seekTo;    // what the decoder is told, or "" for nothing
        qlonglong announced;   // the Seeked position, or -1 for none
    };
    const QString track = trackId();
    // The steps run in order from 2 s, each starting where the previous one left the position.
    // Seek +3 s gives 5 s; Seek −20 s stops at 0; SetPosition moves to 7.5 s. The last three are
    // passed over: the wrong track id, 10000001 µs (past the 10 s end) and −1.
    const Step steps[] = {
        {"Seek", {qlonglong(3000000)}, "5000,10000)", 5000000},
        {"Seek", {qlonglong(-20000000)}, "0,10000)", 0},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(7500000)}, "7500,10000)", 7500000},
        // Meant for another file, or outside this one: passed over.
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/tonebridge/Tonebridge/Track/9")), qlonglong(1000000)}, "", -1},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(10000001)}, "", -1},
        {"SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), qlonglong(-1)}, "", -1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(step.method).arg(step.arguments.last().toLongLong()).toStdString());
        rig.playback.clearLog();
        heard.seeks.clear();
        expectAnswered(command(step.method, step.arguments));
        // An empty seekTo means no seek may be logged at all.
        EXPECT_EQ(lastSeek(), *step.seekTo ? seek + step.seekTo : std::string());
        EXPECT_EQ(heard.seeks, step.announced < 0 ? std::vector<qlonglong>{} : std::vector<qlonglong>{step.announced});
        if (step.announced >= 0) {
            EXPECT_EQ(get("Position").toLongLong(), step.announced);
        }
    }
    // 7.5 s of a 10 s file moves the slider to 75.
    EXPECT_EQ(window.prgPlay.value, 75) << "the position slider moves along";

    // Beyond the end is the next file.
    heard.seeks.clear();
    // From 7.5 s, +5 s passes the 10 s end, so the next file starts instead, and no Seeked is
    // sent.
    expectAnswered(command("Seek", {qlonglong(5000000)}));
    EXPECT_EQ(metadata().value("xesam:url").toString(), "file://" + b);
    EXPECT_TRUE(heard.seeks.empty());
}

TEST_F(MprisOnTheBus, TheVolumeIsTheLoudspeakersThroughTheMixerAsTheSliderSetsIt)
{
    // The core's mixer device is the in-memory one here, so its element values can be read and set
    // directly.
    auto *mixer = static_cast<audio::MemoryMixer *>(rig.core->Mixer().Device());
    ASSERT_NE(mixer, nullptr) << "the null device's mixer";
    EXPECT_EQ(get("Volume").toDouble(), 1.0);

    expectAnswered(set("Volume", 0.25));
    // 0.25 of the 0..65535 range is 16383.75, stored as 16384 on both channels; reading it back
    // gives 16384/65535, not exactly 0.25.
    EXPECT_EQ(mixer->elements.at(0).values, (std::array<long, 2>{16384, 16384}));
    EXPECT_EQ(volumeSlider.value, 25) << "the slider follows";
    EXPECT_DOUBLE_EQ(get("Volume").toDouble(), 16384 / 65535.0);
    EXPECT_DOUBLE_EQ(announced().value("Volume").toDouble(), 16384 / 65535.0);

    // Out of range is the nearest end.
    expectAnswered(set("Volume", -0.5));
    EXPECT_EQ(mixer->elements.at(0).values, (std::array<long, 2>{0, 0}));
    expectAnswered(set("Volume", 1.5));
    EXPECT_EQ(mixer->elements.at(0).values, (std::array<long, 2>{65535, 65535}));
    announced();

    // The slider's own change, and one made elsewhere.
    volumeSlider.value = 40;
    rig.core->volume().trkVolumeMouseUp();
    waitForAnnouncement();
    EXPECT_DOUBLE_EQ(announced().value("Volume").toDouble(), 26214 / 65535.0);
    mixer->elements.at(0).values = {6554, 6554};
    mixer->announceChange();
    waitForAnnouncement();
    EXPECT_DOUBLE_EQ(announced().value("Volume").toDouble(), 6554 / 65535.0);
    EXPECT_EQ(volumeSlider.value, 10);
}

TEST_F(MprisOnTheBus, LoopStatusIsTheCycleOptionAndIsStored)
{
    // Playlist is stored as IsPlayCycle in the Options section of the settings file.
    expectAnswered(set("LoopStatus", "Playlist"));
    EXPECT_TRUE(rig.core->options().IsPlayCycle);
    EXPECT_EQ(TAppIniFile(rig.folder.path()).ReadBool("Options", "IsPlayCycle", false), true);
    EXPECT_EQ(get("LoopStatus").toString(), "Playlist");
    EXPECT_EQ(announced(), (QVariantMap{{"LoopStatus", "Playlist"}}));

    // No loop of one track: the value stays.
    set("LoopStatus", "Track");
    EXPECT_EQ(get("LoopStatus").toString(), "Playlist");
    EXPECT_TRUE(heard.changes.isEmpty());

    // The options dialog stores it too.
    rig.core->options().IsPlayCycle = false;
    // A change saved from the options dialog is announced as well, without any bus call.
    rig.core->OptionsSaved();
    waitForAnnouncement();
    EXPECT_EQ(announced(), (QVariantMap{{"LoopStatus", "None"}}));

    // A settings file that cannot be written leaves the option as it was.
    const QString settings = TAppIniFile::SettingsFileName(rig.folder.path());
    // A folder in place of the settings file makes the write fail; the test expects the option and
    // LoopStatus to keep their old values.
    ASSERT_TRUE(QFile::remove(settings));
    ASSERT_TRUE(QDir().mkdir(settings)) << "a folder in the settings file's place";
    set("LoopStatus", "Playlist");
    EXPECT_FALSE(rig.core->options().IsPlayCycle);
    EXPECT_EQ(get("LoopStatus").toString(), "None");
}

TEST_F(MprisOnTheBus, OpenUriIsNotSupported)
{
    add(mp3("a.mp3"));
    // The file exists and is in the list, and the call is still refused with NotSupportedError;
    // nothing reaches the decoder.
    expectRefused(command("OpenUri", {"file://" + rig.folder.file("a.mp3")}), MprisPlayer::NotSupportedError,
                  "Tonebridge plays the checked files of its lists: add the file to a list to play it.");
    EXPECT_EQ(rig.playback.log(), "");
}

TEST_F(MprisOnTheBus, QuitEndsTheProgramAsTheExitButtonDoesOnceTheCallIsAnswered)
{
    // The reply comes before the program ends; the end is seen as a terminate request, after the
    // lists are saved to default.lst.
    expectAnswered(call(Root, "Quit"));
    ASSERT_TRUE(waitUntil([&] { return rig.terminateRequests == 1; }, 20000));
    EXPECT_EQ(rig.lists.steps.last(), QStringLiteral("save %1 1").arg(rig.folder.file("default.lst")));
}

TEST_F(MprisOnTheBus, WhileADialogWaitsForAnAnswerOnlyRaiseIsTaken)
{
    add(mp3("a.mp3"));
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    // Waits until Qt reports the dialog as the modal window, because the service checks for one.
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::modalWindow() != nullptr; }, 20000));

    const QString waiting = QStringLiteral("Please answer the open dialog at first!");
    // Every command that would change state, Quit and a LoopStatus Set are refused or ignored;
    // only Raise still runs.
    for (const char *method : {"Play", "PlayPause", "Pause", "Stop", "Next", "Previous"}) {
        SCOPED_TRACE(method);
        expectRefused(command(method), MprisPlayer::RefusedError, waiting);
    }
    expectRefused(call(Root, "Quit"), MprisPlayer::RefusedError, waiting);
    set("LoopStatus", "Playlist");
    EXPECT_FALSE(rig.core->options().IsPlayCycle);
    expectAnswered(call(Root, "Raise"));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(rig.playback.log(), "");
    EXPECT_EQ(rig.terminateRequests, 0);

    // Once the dialog is closed and no modal window is left, Play works again.
    dialog.close();
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::modalWindow() == nullptr; }, 20000));
    expectAnswered(command("Play"));
    EXPECT_EQ(get("PlaybackStatus").toString(), "Playing");
}

TEST_F(MprisOnTheBus, ASecondProgramOnTheBusTakesANameOfItsOwn)
{
    others.push_back(publish());
    // The plain name is taken, so the second service adds ".instance" and the process id.
    EXPECT_EQ(others.back()->BusName(),
              QStringLiteral("org.mpris.MediaPlayer2.tonebridge.instance%1").arg(QCoreApplication::applicationPid()));
    // The first keeps its name, and gives it up when it goes.
    service.reset();
    // Asks the bus daemon itself whether the plain name still has an owner after the first service
    // is gone.
    const QDBusMessage owner = client.call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner")
                                               << QString("org.mpris.MediaPlayer2.tonebridge"));
    EXPECT_FALSE(owner.arguments().value(0).toBool());
}

TEST_F(MprisOnTheBus, WithoutABusNothingIsPublishedAndThePlayerPlaysOn)
{
    // The bus address points nowhere, so the connection fails; the service publishes nothing, and
    // its name is empty.
    MprisService offline(*rig.core, [] {}, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                         connectionName()));
    EXPECT_TRUE(offline.BusName().isEmpty());
    add(mp3("a.mp3"));
    // The player works with no bus: Play still reaches the playing state.
    rig.core->player().btnPlayClick();
    EXPECT_EQ(rig.core->state().ActivityState, asPlaying);
    rig.core->player().btnStopClick();
}

} // namespace
