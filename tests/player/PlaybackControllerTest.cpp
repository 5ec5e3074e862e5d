// The playback controller against recording doubles of the window and the three engines, with
// real files on disk for the probes (MPEG headers, WAV files).
#include "support/StateActivity.h"
#include "support/InfoTexts.h"
#include "platform/TestDoubles.h"
#include "PlayerDoubles.h"

#include "audioinfo/AudioInfo.h"
#include "audioinfo/MpegFrames.h"
#include "player/DecoderPlayback.h"
#include "player/PlaybackController.h"
#include "player/SystemPlayback.h"
#include "player/WavePlayback.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>
#include <tuple>

using namespace tb;
using namespace tb::test;

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo: frames of 417 bytes.
const QByteArray Mp3Header("\xFF\xFB\x90\x64", 4);

// Holds the controller under test together with every double it talks to. C++ builds members in
// declaration order, so this order matters. The call log comes before the recording engines that
// take it. The engines and timers come before the playbacks built on them. The playbacks and the
// activity come before the controller that receives them. Each test builds its own Rig, so the
// temporary directory, the state and the log start fresh every time.
struct Rig {
    TempDir dir;
    AppState state;
    ProgramOptions options;
    ScriptedDialogs dialogs;
    LocalFileSystem fileSystem;
    RecordingWindow window;
    InfoTexts info;
    TAudioInfo musicInfo;
    TMMWave wavInfo;
    CallLog log;
    // The three recording engines write into one shared CallLog. Tests can therefore check the
    // exact order of calls across engines, for example the system player's Stop coming before its
    // Close.
    RecordingDecoder decoder{log};
    RecordingWave wave{log};
    RecordingSystemPlayer system{log};
    RecordingTimer sysTimer, wavTimer;
    DecoderPlayback mp3Player{decoder, musicInfo};
    WavePlayback wavPlayer{wave, wavInfo, wavTimer};
    SystemPlayback sysPlayer{system, wavInfo, sysTimer};
    StateActivity activity{state};
    // The controller gets its engines in the order decoder, wave, system. It shares musicInfo with
    // mp3Player and the wave object inside the recording wave double, so what the probes describe
    // and what the engines play are the same objects the tests inspect.
    PlaybackController player{state, activity, options, dialogs, fileSystem, window, info, musicInfo, wave.wave,
                              {mp3Player, wavPlayer, sysPlayer}};

    enum class Engine { Decoder, Wave, System };
    // Works out which engine the controller is using by comparing addresses with the three
    // playback members. Any address that is neither the decoder nor the wave playback counts as
    // System.
    Engine engine() const
    {
        const PlaybackEngine *e = &player.CurrentEngine();
        return e == &mp3Player ? Engine::Decoder : e == &wavPlayer ? Engine::Wave : Engine::System;
    }

    // Sets the millisecond time format on wavInfo before any test runs. The tick tests rely on it:
    // a wave position of 2500 in a ten-second file shows as 00:00:02 and moves the slider to 25.
    Rig() { wavInfo.SetTimeFormat(tfMillisecond); }

    // DoWhat picks the list: 0 is the MPEG list and 1 the WAV list, as the helpers and cases below
    // use them. The window creates or keeps one RecordingList per value.
    RecordingList &list(int doWhat) { return window.lists[doWhat]; }

    // A playable MPEG file of ten frames.
    QString mp3(const QString &name) { return dir.write(name, mpegFrames(Mp3Header, 417, 10)); }
    // An MPEG file whose first frame lies beyond what the probe reads.
    QString lateMp3(const QString &name)
    {
        // Puts 11000 zero bytes in front of ten valid frames. The first header then lies beyond
        // what the describing probe reads, so the file shows "Unknown Format" even though the
        // decoder can still open it.
        return dir.write(name, QByteArray(11000, '\0') + mpegFrames(Mp3Header, 417, 10));
    }
    QString wav(const QString &name, int64_t frames = 44100)
    {
        // The default of 44100 frames is one second at the 44100 Hz these tones describe as "PCM,
        // 44100Hz, 2Ch, 16Bit". Passing 441000 gives the ten-second file that the clock and seek
        // tests use.
        Tone tone;
        tone.frames = frames;
        return dir.write(name, sineWav(tone));
    }
    // These bytes are neither an MPEG frame nor a WAV header. They stand for a file that exists
    // but that neither probe can describe, which makes its keep test fail at the end of playback.
    QString junk(const QString &name) { return dir.write(name, QByteArray("not audio at all")); }

    // Rows are added to the bottom of the list in call order, checked unless the test says
    // otherwise. Their order is the order the queue keeps.
    void add(int doWhat, const QString &path, bool checked = true) { list(doWhat).rows.push_back({path, checked}); }

    // Answers every Ping the decoder was sent, in order.
    void answerPings()
    {
        // Each tag is taken off the front before the Pong goes back. If answering a Pong makes the
        // playback send a new Ping, that tag is added to the vector and this loop answers it too,
        // so it ends only when nothing is left waiting.
        while (!decoder.pings.empty()) {
            uint32_t tag = decoder.pings.front();
            decoder.pings.erase(decoder.pings.begin());
            mp3Player.mp3PlayerNotifyPong(tag);
        }
    }
    // The decoder plays the current file a little and reaches its end.
    void decoderPlaysToEnd()
    {
        // The Pings are answered first because decoder news that comes before its Pong is taken as
        // belonging to the previous file (see TheEndOfAFileReportedBeforeNextWasTakenInIsIgnored).
        answerPings();
        // A position report before the end marks the file as heard. OneHeardFileKeepsTheCycleGoing
        // relies on this, while files that end without any position stop a cycle after one round.
        mp3Player.mp3PlayerNotifyInputPosition(50, 100);
        mp3Player.mp3PlayerNotifyPlayerState(DecoderPlayback::StateEndOfInput);
    }
    // The wave player plays a little and stops at the end of its file.
    void waveEnds()
    {
        // The first tick sees the wave still playing at 500 ms. The second tick, after playing and
        // paused are both cleared, sees a wave that has stopped by itself and treats it as the end
        // of the file.
        wave.position = 500;
        wavPlayer.wavTimerTimer();
        wave.playing = wave.paused = false;
        wavPlayer.wavTimerTimer();
    }
    void systemEnds()
    {
        // Same two-tick pattern as waveEnds. One tick in Playing mode at 500 of 1000 ms, then a
        // tick in any other mode, which the playback takes as the end of the file.
        system.mode = SystemPlayer::Mode::Playing;
        system.position = 500;
        system.length = 1000;
        sysPlayer.sysTimerTimer();
        system.mode = SystemPlayer::Mode::Other;
        sysPlayer.sysTimerTimer();
    }
    QString selected(int doWhat)
    {
        RecordingList &l = list(doWhat);
        // Returns only the file name of the current row, or an empty string when no row is current
        // (currentRow is -1).
        return l.currentRow < 0 ? QString() : FileNameOf(l.rows[l.currentRow].path);
    }
    QStringList queueNames() const
    {
        QStringList names;
        for (const QString &p : state.FileQueue)
            names << FileNameOf(p);
        return names;
    }
    // Checks everything an idle window must show again after playback: the ready status, both
    // clocks at zero, the slider reset and disabled, the tabs enabled, auto popup restored, every
    // check box enabled and both poll timers stopped.
    void expectIdleWindow(int doWhat)
    {
        EXPECT_EQ(state.ActivityState, asIdle);
        EXPECT_EQ(info.status, "Ready... Show current status here.");
        EXPECT_EQ(info.duration, "00:00:00");
        EXPECT_EQ(info.current, "00:00:00");
        EXPECT_EQ(window.prgPlay.value, 0);
        EXPECT_FALSE(window.prgPlay.enabled);
        EXPECT_FALSE(window.tabsGrey);
        EXPECT_TRUE(list(doWhat).autoPopup);
        EXPECT_TRUE(list(doWhat).allCheckBoxes(true));
        EXPECT_FALSE(sysTimer.active);
        EXPECT_FALSE(wavTimer.active);
    }
};

// ---- Play with nothing to play ----

TEST(PlaybackController, PlayWithAnEmptyListDoesNothingAndShowsNothing)
{
    // With no rows at all, Play shows no message, calls no engine and leaves the status text
    // untouched.
    Rig rig;
    rig.player.btnPlayClick();
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    EXPECT_EQ(rig.info.status, "Ready... Show current status here.");
}

// The expected messages are compared exactly. The WAV list's text has a space before the
// exclamation mark and the MPEG list's text does not.
struct NothingToPlayCase {
    const char *name;
    int doWhat;
    bool checked;
    bool fileExists;
    const char *message;
};

class NothingToPlay : public ::testing::TestWithParam<NothingToPlayCase> {};

TEST_P(NothingToPlay, ShowsTheListsMessageAndLeavesEveryCheckBoxEnabled)
{
    const NothingToPlayCase &c = GetParam();
    Rig rig;
    const QString ext = c.doWhat == 0 ? ".mp3" : ".wav";
    for (int i = 0; i < 3; ++i) {
        // With fileExists false, dir.file only builds a path in the temporary directory and writes
        // nothing. A checked row whose file is missing counts the same as an unchecked one. The
        // WAV cases get MPEG content under a .wav name, which never matters because these rows are
        // never played.
        QString path = c.fileExists ? rig.mp3(QString("f%1").arg(i) + ext) : rig.dir.file(QString("gone%1").arg(i) + ext);
        rig.add(c.doWhat, path, c.checked);
    }
    // DoWhat decides which list Play reads its rows from.
    rig.state.DoWhat = static_cast<DoWhatValues>(c.doWhat);
    rig.player.btnPlayClick();
    EXPECT_EQ(rig.dialogs.messages(), QStringList{c.message});
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    EXPECT_TRUE(rig.list(c.doWhat).allCheckBoxes(true));
    // A refused Play leaves the queue empty instead of keeping the rows it skipped.
    EXPECT_TRUE(rig.state.FileQueue.isEmpty());
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_FALSE(rig.window.tabsGrey);
    EXPECT_FALSE(rig.window.prgPlay.enabled);
}

// The lambda's result becomes each case's test name, so the names must stay valid and unique gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, NothingToPlay,
    ::testing::Values(NothingToPlayCase{"Mp3NoneChecked", 0, false, true, "At least check one item!"},
                      NothingToPlayCase{"Mp3CheckedFilesGone", 0, true, false, "At least check one item!"},
                      NothingToPlayCase{"WavNoneChecked", 1, false, true, "At least check one item !"},
                      NothingToPlayCase{"WavCheckedFilesGone", 1, true, false, "At least check one item !"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaybackController, PlayWhileConvertingOnlyAsksToStopConverting)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    // ActivityState is set directly, because the controller refuses to play whenever the state
    // says a conversion is running.
    rig.state.ActivityState = asConverting;
    rig.player.btnPlayClick();
    EXPECT_EQ(rig.dialogs.messages(), QStringList{"Please stop converting at first!"});
    EXPECT_EQ(rig.state.ActivityState, asConverting);
    EXPECT_TRUE(rig.log.calls.isEmpty());
    // The other commands do nothing while converting.
    rig.player.btnStopClick();
    rig.player.btnPauseClick();
    rig.player.btnNextClick();
    rig.player.btnPreviousClick();
    rig.player.prgPlayMouseUp();
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_EQ(rig.state.ActivityState, asConverting);
}

// ---- Starting ----

struct EngineCase {
    // firstCall is the first call the log must hold after Play. The decoder logs the full path, so
    // %1 is replaced with it. The wave and system doubles log only the file name, as in
    // "wave.Play(first.wav)".
    const char *name;
    int doWhat;
    bool ourPlayer;
    Rig::Engine engine;
    const char *firstCall;
    bool sysTimer, wavTimer;
};

class EngineChoice : public ::testing::TestWithParam<EngineCase> {};

TEST_P(EngineChoice, PlayPicksTheEngineStartsTheFirstCheckedFileAndItsTimer)
{
    const EngineCase &c = GetParam();
    Rig rig;
    const bool wav = c.doWhat == 1;
    // The list holds, in order, an unchecked existing file, a checked file that was never written,
    // and two checked playable files. The expected queue {first, second} shows that both unchecked
    // rows and missing files are left out.
    rig.add(c.doWhat, wav ? rig.wav("skip.wav") : rig.mp3("skip.mp3"), false);
    rig.add(c.doWhat, rig.dir.file(wav ? "gone.wav" : "gone.mp3"));
    QString first = wav ? rig.wav("first.wav") : rig.mp3("first.mp3");
    QString second = wav ? rig.wav("second.wav") : rig.mp3("second.mp3");
    rig.add(c.doWhat, first);
    rig.add(c.doWhat, second);
    rig.state.DoWhat = static_cast<DoWhatValues>(c.doWhat);
    rig.options.IsOurMp3Player = c.ourPlayer;

    rig.player.btnPlayClick();

    EXPECT_EQ(rig.engine(), c.engine);
    // UseOwnPlayer follows IsOurMp3Player as it was at the moment of Play.
    EXPECT_EQ(rig.player.UseOwnPlayer(), c.ourPlayer);
    EXPECT_EQ(rig.state.FileQueue, (QStringList{first, second}));
    EXPECT_EQ(rig.player.PlayIndex(), 0);
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
    ASSERT_FALSE(rig.log.calls.isEmpty());
    EXPECT_EQ(rig.log.calls.front(), QString(c.firstCall).replace("%1", first));
    // Only the wave and system playbacks poll with a timer. The decoder reports through its notify
    // calls, so in the decoder case both timers stay off.
    EXPECT_EQ(rig.sysTimer.active, c.sysTimer);
    EXPECT_EQ(rig.wavTimer.active, c.wavTimer);
    // The playing look.
    EXPECT_EQ(rig.selected(c.doWhat), "first" + QString(wav ? ".wav" : ".mp3"));
    // While playing, every check box is disabled and auto popup is off. expectIdleWindow checks
    // that both come back afterwards.
    EXPECT_TRUE(rig.list(c.doWhat).allCheckBoxes(false));
    EXPECT_FALSE(rig.list(c.doWhat).autoPopup);
    EXPECT_TRUE(rig.window.prgPlay.enabled);
    EXPECT_TRUE(rig.window.tabsGrey);
    EXPECT_EQ(rig.info.status, "Playing: first" + QString(wav ? ".wav" : ".mp3"));
    // The MPEG text comes from the 128 kbit/s, 44100 Hz joint-stereo header the rig writes; the
    // WAV text comes from the sine tone's format.
    EXPECT_EQ(rig.info.info, wav ? "PCM, 44100Hz, 2Ch, 16Bit" : "MPEG 1.0 Layer III, 44100Hz, 2Ch, 128KBps");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineChoice,
    ::testing::Values(
        EngineCase{"Mp3OwnPlayer", 0, true, Rig::Engine::Decoder, "decoder.InputOpen(%1)", false, false},
        EngineCase{"WavOwnPlayer", 1, true, Rig::Engine::Wave, "wave.Play(first.wav)", false, true},
        EngineCase{"Mp3SystemPlayer", 0, false, Rig::Engine::System, "system.Open(first.mp3)", true,
                   false},
        EngineCase{"WavSystemPlayer", 1, false, Rig::Engine::System, "system.Open(first.wav)", true,
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaybackController, SystemPlayerIsGivenTheFileNotifyOpenAndPlay)
{
    Rig rig;
    QString a = rig.mp3("a.mp3");
    rig.add(0, a);
    rig.options.IsOurMp3Player = false;
    rig.player.btnPlayClick();
    EXPECT_EQ(rig.system.fileName, a);
    // The system player gets the full path in fileName and has notify switched on, while its log
    // records only "Open(a.mp3)" followed by Play.
    EXPECT_TRUE(rig.system.notify);
    EXPECT_EQ(rig.log.of("system."), (QStringList{"system.Open(a.mp3)", "system.Play"}));
}

TEST(PlaybackController, EngineFailuresWhileStartingAreIgnored)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.options.IsOurMp3Player = false;
    // The recording doubles refuse any call named in failing. Here both Open and Play fail, yet
    // Play still reaches the playing state and no dialog is shown.
    rig.system.failing = {"Open", "Play"};
    EXPECT_NO_THROW(rig.player.btnPlayClick());
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
    EXPECT_TRUE(rig.dialogs.shown.empty());
    EXPECT_EQ(rig.info.status, "Playing: a.mp3");
}

TEST(PlaybackController, AWavFileThatDoesNotLoadIsNotPlayedAndTheNextTickDropsIt)
{
    Rig rig;
    QString bad = rig.junk("bad.wav");
    QString good = rig.wav("good.wav");
    rig.add(1, bad);
    rig.add(1, good);
    rig.state.DoWhat = dwWavToMp3;
    rig.player.btnPlayClick();
    // A WAV file that fails to load is described as "Unknown Format" and is never passed to
    // wave.Play. It still becomes the current file and shows as playing.
    EXPECT_TRUE(rig.log.of("wave.Play").isEmpty());
    EXPECT_EQ(rig.info.info, "Unknown Format");
    EXPECT_EQ(rig.info.status, "Playing: bad.wav");
    // The next tick finds nothing playing. It drops bad.wav from the queue, which leaves
    // {good.wav}, and plays good.wav.
    rig.wavPlayer.wavTimerTimer();
    EXPECT_EQ(rig.queueNames(), QStringList{"good.wav"});
    EXPECT_EQ(rig.log.of("wave.Play"), QStringList{"wave.Play(good.wav)"});
    EXPECT_EQ(rig.selected(1), "good.wav");
}

TEST(PlaybackController, AnUndescribableMpegFileShowsUnknownFormatAndIsStillPlayed)
{
    Rig rig;
    QString junk = rig.junk("noise.mp3");
    rig.add(0, junk);
    rig.player.btnPlayClick();
    // Unlike the WAV case, an MPEG file the probe cannot describe is still opened and played by
    // the decoder. The title still shows its file name.
    EXPECT_EQ(rig.info.info, "Unknown Format");
    EXPECT_EQ(rig.info.title, "noise.mp3");
    EXPECT_EQ(rig.log.of("decoder."), (QStringList{"decoder.InputOpen(" + junk + ")", "decoder.Play"}));
}

// ---- Pause, resume, play while playing ----

TEST(PlaybackController, PausePauseThenPlayResumesOnce)
{
    // Engine 0 is the decoder, engine 1 the wave player and engine 2 the system player on the MPEG
    // list with our own player switched off.
    for (int engine = 0; engine < 3; ++engine) {
        SCOPED_TRACE(engine);
        Rig rig;
        const bool wav = engine == 1;
        rig.state.DoWhat = wav ? dwWavToMp3 : dwMp3ToWav;
        rig.options.IsOurMp3Player = engine != 2;
        rig.add(rig.state.DoWhat, wav ? rig.wav("t.wav") : rig.mp3("t.mp3"));
        rig.player.btnPlayClick();
        rig.log.clear();

        rig.player.btnPauseClick();
        EXPECT_EQ(rig.info.status, wav ? "Paused: t.wav" : "Paused: t.mp3");
        EXPECT_TRUE(rig.player.IsPaused());
        rig.player.btnPauseClick();
        EXPECT_TRUE(rig.player.IsPaused());
        rig.player.btnPlayClick();
        EXPECT_FALSE(rig.player.IsPaused());
        EXPECT_EQ(rig.info.status, wav ? "Playing: t.wav" : "Playing: t.mp3");
        QStringList expected;
        // The decoder gets Pause at each click, even while already paused. The wave and system
        // players get a single Pause, so the second click never reaches them. Resuming is Play for
        // the decoder, Restart for the wave player and Resume for the system player.
        switch (engine) {
        case 0: expected = {"decoder.Pause", "decoder.Pause", "decoder.Play"}; break;
        case 1: expected = {"wave.Pause", "wave.Restart"}; break;
        default: expected = {"system.Pause", "system.Resume"}; break;
        }
        EXPECT_EQ(rig.log.calls, expected);
        EXPECT_EQ(rig.state.ActivityState, asPlaying);
    }
}

TEST(PlaybackController, ASystemPlayerThatRefusesToResumePlaysFromWhereItIs)
{
    Rig rig;
    rig.options.IsOurMp3Player = false;
    rig.add(0, rig.mp3("t.mp3"));
    rig.player.btnPlayClick();
    rig.player.btnPauseClick();
    // When the system player refuses Resume, the controller falls back to Play from the current
    // position and still ends up unpaused.
    rig.system.failing = {"Resume"};
    rig.log.clear();
    rig.player.btnPlayClick();
    EXPECT_EQ(rig.log.calls, QStringList{"system.Play"});
    EXPECT_FALSE(rig.player.IsPaused());
}

TEST(PlaybackController, PlayWhilePlayingChangesNothing)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.player.btnPlayClick();
    rig.log.clear();
    QString status = rig.info.status;
    // Play while already playing sends no engine calls, keeps the same file and status, and shows
    // nothing.
    rig.player.btnPlayClick();
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_EQ(rig.info.status, status);
    EXPECT_EQ(rig.player.PlayIndex(), 0);
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

// ---- Playing the row the user picked ----

struct PickedRowCase {
    // Each case names the checked state of rows a to d, an optional selected row, and an optional
    // activated row, which replaces the Play click.
    const char *name;
    std::vector<bool> checked; // rows a, b, c, d
    int selectedRow;           // -1: none
    int activatedRow;          // -1: Play is clicked instead
    std::vector<const char *> queue;
    const char *first;
};

class PickedRow : public ::testing::TestWithParam<PickedRowCase> {};

TEST_P(PickedRow, PlayStartsAtThePickedRow)
{
    const PickedRowCase &c = GetParam();
    Rig rig;
    for (size_t i = 0; i < c.checked.size(); ++i)
        rig.add(0, rig.mp3(QString("%1.mp3").arg(QChar('a' + int(i)))), c.checked[i]);
    // Marks the row as selected in the list, which Play reads to choose where it starts.
    if (c.selectedRow >= 0)
        rig.list(0).rows[size_t(c.selectedRow)].selected = true;
    if (c.activatedRow >= 0)
        rig.player.PlayRow(c.activatedRow);
    else
        rig.player.btnPlayClick();
    QStringList queue;
    for (const char *name : c.queue)
        queue << name;
    EXPECT_EQ(rig.queueNames(), queue);
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
    EXPECT_EQ(rig.selected(0), c.first);
    EXPECT_EQ(rig.info.status, QString("Playing: ") + c.first);
    // Whichever row is picked, the first file opened is the picked one. No other file is opened
    // before it.
    EXPECT_EQ(rig.log.of("decoder.InputOpen").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    PlaybackController, PickedRow,
    ::testing::Values(
        PickedRowCase{"NothingSelected", {true, true, true, false}, -1, -1, {"a.mp3", "b.mp3", "c.mp3"}, "a.mp3"},
        PickedRowCase{"SelectedAndChecked", {true, true, true, false}, 1, -1, {"a.mp3", "b.mp3", "c.mp3"}, "b.mp3"},
        PickedRowCase{"SelectedButNotChecked", {true, false, true, false}, 1, -1, {"a.mp3", "c.mp3"}, "a.mp3"},
        PickedRowCase{"ActivatedChecked", {true, true, true, false}, 0, 2, {"a.mp3", "b.mp3", "c.mp3"}, "c.mp3"},
        PickedRowCase{"ActivatedNotChecked", {true, false, true, false}, -1, 3, {"a.mp3", "c.mp3", "d.mp3"}, "d.mp3"},
        PickedRowCase{"ActivatedWithNothingChecked", {false, false, false, false}, -1, 1, {"b.mp3"}, "b.mp3"}),
    [](const ::testing::TestParamInfo<PickedRowCase> &info) { return std::string(info.param.name); });

// PlayRow acts only from idle. A row activated while playing or converting starts nothing and
// shows no message.
TEST(PlaybackController, AnActivatedRowPlaysOnlyFromIdle)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.player.btnPlayClick();
    rig.log.clear();
    rig.player.PlayRow(1);
    EXPECT_TRUE(rig.log.calls.isEmpty()) << "a row activated while playing changes nothing";
    EXPECT_EQ(rig.player.PlayIndex(), 0);
    rig.player.btnStopClick();
    // The state is forced to converting after the Stop, so the second PlayRow is refused only
    // because of the conversion.
    rig.state.ActivityState = asConverting;
    rig.log.clear();
    rig.player.PlayRow(1);
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

// ---- Next and Previous ----

TEST(PlaybackController, NextOnTheLastPlaysTheFirstAndPreviousOnTheFirstPlaysTheLast)
{
    Rig rig;
    QString a = rig.mp3("a.mp3"), b = rig.mp3("b.mp3"), c = rig.mp3("c.mp3");
    for (const QString &p : {a, b, c})
        rig.add(0, p);
    // The cycle option is off, yet Previous on the first file still wraps round to the last one
    // (index 2), and Next on the last file wraps to the first one (index 0).
    rig.options.IsPlayCycle = false;
    rig.player.btnPlayClick();
    rig.player.btnPreviousClick();
    EXPECT_EQ(rig.player.PlayIndex(), 2);
    EXPECT_EQ(rig.selected(0), "c.mp3");
    EXPECT_EQ(rig.info.status, "Playing: c.mp3");
    rig.log.clear();
    rig.player.btnNextClick();
    EXPECT_EQ(rig.player.PlayIndex(), 0);
    EXPECT_EQ(rig.selected(0), "a.mp3");
    // Switching files with Next first shuts the decoder down fully (Stop, OutputClose, InputClose)
    // and then opens and plays the next file.
    EXPECT_EQ(rig.log.of("decoder."), (QStringList{"decoder.Stop", "decoder.OutputClose", "decoder.InputClose",
                                                   "decoder.InputOpen(" + a + ")", "decoder.Play"}));
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
}

TEST(PlaybackController, NextSwitchesTheSystemPlayerAndTheWavePlayer)
{
    {
        Rig rig;
        rig.options.IsOurMp3Player = false;
        rig.add(0, rig.mp3("a.mp3"));
        rig.add(0, rig.mp3("b.mp3"));
        rig.player.btnPlayClick();
        rig.log.clear();
        rig.player.btnNextClick();
        // The system player is stopped and closed before the next file is opened and played.
        EXPECT_EQ(rig.log.calls,
                  (QStringList{"system.Stop", "system.Close", "system.Open(b.mp3)", "system.Play"}));
    }
    {
        Rig rig;
        rig.state.DoWhat = dwWavToMp3;
        rig.add(1, rig.wav("a.wav"));
        rig.add(1, rig.wav("b.wav"));
        rig.player.btnPlayClick();
        rig.log.clear();
        rig.player.btnNextClick();
        // The wave player is stopped before its wave is given the next file.
        EXPECT_EQ(rig.log.calls, (QStringList{"wave.Stop", "wave.Play(b.wav)"}));
        EXPECT_EQ(rig.info.status, "Playing: b.wav");
    }
}

TEST(PlaybackController, NextKeepsThePausedFlagAndShowsPlaying)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.player.btnPlayClick();
    rig.player.btnPauseClick();
    rig.player.btnNextClick();
    // Next starts the next file but keeps the paused flag set, while the status line already reads
    // Playing.
    EXPECT_TRUE(rig.player.IsPaused());
    EXPECT_EQ(rig.info.status, "Playing: b.mp3");
}

TEST(PlaybackController, EngineFailuresInNextAreIgnored)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.player.btnPlayClick();
    // "*" makes the decoder double refuse every call. Next still moves to index 1 and shows b as
    // playing.
    rig.decoder.failing = {"*"};
    EXPECT_NO_THROW(rig.player.btnNextClick());
    EXPECT_EQ(rig.player.PlayIndex(), 1);
    EXPECT_EQ(rig.info.status, "Playing: b.mp3");
}

// ---- The end of a file ----

TEST(PlaybackController, TheEndOfTheLastFileWithoutTheCycleReturnsToIdle)
{
    Rig rig;
    QString a = rig.mp3("a.mp3"), b = rig.mp3("b.mp3");
    rig.add(0, a);
    rig.add(0, b);
    rig.player.btnPlayClick();
    rig.answerPings();
    // The duration is given in seconds: 3725 s is 1 h, 2 min and 5 s, shown as 01:02:05.
    rig.mp3Player.mp3PlayerNotifyStreamDuration(3725);
    EXPECT_EQ(rig.info.duration, "01:02:05");
    rig.decoderPlaysToEnd();
    EXPECT_EQ(rig.player.PlayIndex(), 1);
    EXPECT_EQ(rig.info.status, "Playing: b.mp3");
    rig.log.clear();
    rig.decoderPlaysToEnd();
    rig.expectIdleWindow(0);
    // The natural end of the last file, with no cycle, shuts the decoder down fully. The queue
    // keeps both files afterwards.
    EXPECT_EQ(rig.log.calls, (QStringList{"decoder.Stop", "decoder.OutputClose", "decoder.InputClose"}));
    EXPECT_EQ(rig.state.FileQueue, (QStringList{a, b}));
}

TEST(PlaybackController, TheEndOfTheLastFileOfEachEngineReturnsToIdle)
{
    // Runs once with the wave player (engine 1) and once with the system player (engine 2), both
    // on the WAV list.
    for (int engine = 1; engine < 3; ++engine) {
        SCOPED_TRACE(engine);
        Rig rig;
        rig.state.DoWhat = dwWavToMp3;
        rig.options.IsOurMp3Player = engine == 1;
        rig.add(1, rig.wav("a.wav"));
        rig.player.btnPlayClick();
        if (engine == 1)
            rig.waveEnds();
        else
            rig.systemEnds();
        rig.expectIdleWindow(1);
        EXPECT_EQ(rig.state.FileQueue.size(), 1);
    }
}

// Only the decoder's failures while playback stops reach the error report: the wave player's and
// the media player's are ignored, and the window goes idle all the same.
TEST(PlaybackController, WaveAndMediaPlayerFailuresWhileStoppingAreIgnored)
{
    // Each case is one pairing of engine and ending. ownPlayer true means the wave player plays
    // the WAV list.
    struct Case {
        const char *name;
        bool ownPlayer; // the wave player, else the media player
        bool stopClick; // else the last file ends
    };
    for (const Case c : {Case{"wave player, Stop", true, true}, Case{"wave player, last file ends", true, false},
                         Case{"media player, Stop", false, true}, Case{"media player, last file ends", false, false}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.state.DoWhat = dwWavToMp3;
        rig.options.IsOurMp3Player = c.ownPlayer;
        rig.add(1, rig.wav("a.wav"));
        rig.player.btnPlayClick();
        ASSERT_EQ(rig.state.ActivityState, asPlaying);
        // The failures are armed only after the start, so only the shutdown calls are refused.
        rig.wave.failing = {"Stop", "Unload", "Pause", "Restart"};
        rig.system.failing = {"Stop", "Close", "Pause", "Resume"};
        EXPECT_NO_THROW({
            if (c.stopClick)
                rig.player.btnStopClick();
            else if (c.ownPlayer)
                rig.waveEnds();
            else
                rig.systemEnds();
        });
        rig.expectIdleWindow(1);
        EXPECT_TRUE(rig.dialogs.shown.empty());
    }
}

// With the cycle on, the end of the last file plays the first file again.
TEST(PlaybackController, WithTheCycleTheFirstFileFollowsTheLast)
{
    Rig rig;
    QString a = rig.mp3("a.mp3"), b = rig.mp3("b.mp3");
    rig.add(0, a);
    rig.add(0, b);
    rig.options.IsPlayCycle = true;
    rig.player.btnPlayClick();
    rig.decoderPlaysToEnd();
    rig.log.clear();
    rig.decoderPlaysToEnd();
    EXPECT_EQ(rig.player.PlayIndex(), 0);
    EXPECT_EQ(rig.selected(0), "a.mp3");
    // At a natural end the only calls logged are the next file's InputOpen and Play. There is no
    // Stop or close in between, unlike the Next button.
    EXPECT_EQ(rig.log.calls, (QStringList{"decoder.InputOpen(" + a + ")", "decoder.Play"}));
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
}

// IsPlayCycle is read again at every end of the queue, so switching it off during playback ends
// playback at the next end.
TEST(PlaybackController, TheCycleIsReadAtEachEndOfTheQueue)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.options.IsPlayCycle = true;
    rig.player.btnPlayClick();
    rig.decoderPlaysToEnd();
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
    rig.options.IsPlayCycle = false;
    rig.decoderPlaysToEnd();
    EXPECT_EQ(rig.state.ActivityState, asIdle);
}

struct ShrinkCase {
    const char *name;
    int doWhat;
    bool ourPlayer;
};

class AllFilesFailTheirKeepTest : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(AllFilesFailTheirKeepTest, TheQueueShrinksToNothingAndPlaybackEndsEvenInACycle)
{
    const ShrinkCase &c = GetParam();
    Rig rig;
    rig.state.DoWhat = static_cast<DoWhatValues>(c.doWhat);
    rig.options.IsOurMp3Player = c.ourPlayer;
    rig.options.IsPlayCycle = true;
    // Each file is junk and is also marked unopenable for the system double, so its keep test
    // fails whichever engine plays it.
    for (const char *name : {"x", "y", "z"}) {
        QString path = rig.junk(QString(name) + (c.doWhat ? ".wav" : ".mp3"));
        rig.add(c.doWhat, path);
        rig.system.unopenable << FileNameOf(path);
    }
    rig.player.btnPlayClick();
    // Each step ends the current file, which fails its keep test and is removed. The queue goes
    // from 3 to 2 to 1 to 0, and an empty queue ends playback even with the cycle on.
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(rig.state.FileQueue.size(), 3 - step);
        switch (rig.engine()) {
        case Rig::Engine::Decoder: rig.decoderPlaysToEnd(); break;
        // The wave and system cases need only a bare tick: with the file not loaded or not opened,
        // the tick already reads it as ended.
        case Rig::Engine::Wave: rig.wavPlayer.wavTimerTimer(); break;
        case Rig::Engine::System: rig.sysPlayer.sysTimerTimer(); break;
        }
    }
    EXPECT_TRUE(rig.state.FileQueue.isEmpty());
    rig.expectIdleWindow(c.doWhat);
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, AllFilesFailTheirKeepTest,
                         ::testing::Values(ShrinkCase{"Decoder", 0, true}, ShrinkCase{"Wave", 1, true},
                                           ShrinkCase{"System", 0, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PlaybackController, AnMpegFileWhoseFirstFrameLiesBeyondTheProbePlaysOnceAndIsDropped)
{
    Rig rig;
    QString late = rig.lateMp3("late.mp3");
    QString good = rig.mp3("good.mp3");
    rig.add(0, late);
    rig.add(0, good);
    rig.options.IsPlayCycle = true;
    rig.player.btnPlayClick();
    EXPECT_EQ(rig.info.info, "Unknown Format");
    // The late file is opened once even though it was described as "Unknown Format".
    EXPECT_EQ(rig.log.of("decoder.InputOpen"), QStringList{"decoder.InputOpen(" + late + ")"});
    rig.decoderPlaysToEnd();
    // At its end, the late file fails its keep test and is dropped. good.mp3 moves to index 0.
    EXPECT_EQ(rig.queueNames(), QStringList{"good.mp3"});
    EXPECT_EQ(rig.player.PlayIndex(), 0);
    rig.decoderPlaysToEnd();
    rig.decoderPlaysToEnd();
    // With the cycle on, a queue holding only good.mp3 opens it again at each end. That gives one
    // open of the late file and three of good.
    EXPECT_EQ(rig.log.of("decoder.InputOpen"),
              (QStringList{"decoder.InputOpen(" + late + ")", "decoder.InputOpen(" + good + ")",
                           "decoder.InputOpen(" + good + ")", "decoder.InputOpen(" + good + ")"}));
}

TEST(PlaybackController, AFileThatFailsItsKeepTestInTheMiddleIsRemovedAndTheNextPlays)
{
    Rig rig;
    QString a = rig.mp3("a.mp3"), b = rig.mp3("b.mp3"), c = rig.mp3("c.mp3");
    for (const QString &p : {a, b, c})
        rig.add(0, p);
    rig.player.btnPlayClick();
    rig.decoderPlaysToEnd();
    // b vanishes while it plays.
    QFile::remove(b);
    rig.decoderPlaysToEnd();
    EXPECT_EQ(rig.queueNames(), (QStringList{"a.mp3", "c.mp3"}));
    // After b is removed, the queue is {a, c}, so c, the next file, is now at index 1.
    EXPECT_EQ(rig.player.PlayIndex(), 1);
    EXPECT_EQ(rig.selected(0), "c.mp3");
    EXPECT_TRUE(rig.dialogs.shown.empty());
}

TEST(PlaybackController, SystemPlayerKeepTestReopensTheFileAndDescribesWithTheProbeWave)
{
    Rig rig;
    rig.state.DoWhat = dwWavToMp3;
    rig.options.IsOurMp3Player = false;
    QString a = rig.wav("a.wav"), b = rig.wav("b.wav");
    rig.add(1, a);
    rig.add(1, b);
    rig.player.btnPlayClick();
    rig.log.clear();
    rig.systemEnds();
    // After a.wav ends: Stop and Close, then the keep test opens a.wav again and closes it, then
    // b.wav is opened and played.
    EXPECT_EQ(rig.log.calls, (QStringList{"system.Stop", "system.Close", "system.Open(a.wav)", "system.Close",
                                          "system.Open(b.wav)", "system.Play"}));
    // The probe wave ends up describing the file now playing, b.wav, and not the file that just
    // ended.
    EXPECT_EQ(rig.wavInfo.FileName(), b);
    EXPECT_EQ(rig.info.status, "Playing: b.wav");
}

TEST(PlaybackController, ACycleOfFilesNoneOfWhichIsHeardEndsAfterOneRound)
{
    // Files that pass their keep test but end at once (the engine cannot play them) must not
    // keep the cycle going round.
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.options.IsPlayCycle = true;
    rig.player.btnPlayClick();
    for (int i = 0; i < 2; ++i) {
        rig.answerPings();
        // Each file is announced as ended without any position report, so neither counts as heard.
        // After one round with nothing heard, the cycle stops, so there are only two opens.
        rig.mp3Player.mp3PlayerNotifyPlayerState(3);
    }
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    EXPECT_EQ(rig.log.of("decoder.InputOpen").size(), 2);
}

TEST(PlaybackController, OneHeardFileKeepsTheCycleGoing)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("silent.mp3"));
    rig.options.IsPlayCycle = true;
    rig.player.btnPlayClick();
    // Each round, a is heard and silent.mp3 ends without a position. That is one open at the start
    // plus two per round: 1 + 3 × 2 = 7 opens, and playback goes on.
    for (int round = 0; round < 3; ++round) {
        rig.decoderPlaysToEnd();
        rig.answerPings();
        rig.mp3Player.mp3PlayerNotifyPlayerState(3);
    }
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
    EXPECT_EQ(rig.log.of("decoder.InputOpen").size(), 7);
}

// ---- Decoder news ----

TEST(PlaybackController, ADecoderThatCannotOpenTheFileMovesOnToTheNext)
{
    Rig rig;
    QString a = rig.mp3("a.mp3"), b = rig.mp3("b.mp3");
    rig.add(0, a);
    rig.add(0, b);
    rig.player.btnPlayClick();
    rig.answerPings();
    // The open fails and the play that follows is refused: two errors, no end of input.
    rig.mp3Player.mp3PlayerNotifyError();
    rig.mp3Player.mp3PlayerNotifyError();
    EXPECT_EQ(rig.player.PlayIndex(), 0);
    rig.answerPings();
    // Once the Pong comes back, the controller moves on to b and opens it.
    EXPECT_EQ(rig.player.PlayIndex(), 1);
    EXPECT_EQ(rig.log.of("decoder.InputOpen"), (QStringList{"decoder.InputOpen(" + a + ")", "decoder.InputOpen(" + b + ")"}));
}

TEST(PlaybackController, AnErrorFollowedByTheEndOfInputMovesOnOnce)
{
    Rig rig;
    for (const char *n : {"a.mp3", "b.mp3", "c.mp3"})
        rig.add(0, rig.mp3(n));
    rig.player.btnPlayClick();
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyInputPosition(30, 100);
    rig.mp3Player.mp3PlayerNotifyError(); // damaged in the middle
    // An error and then the end of input count as one end: playback moves to index 1 and not to 2.
    rig.mp3Player.mp3PlayerNotifyPlayerState(3);
    rig.answerPings();
    EXPECT_EQ(rig.player.PlayIndex(), 1);
    EXPECT_EQ(rig.selected(0), "b.mp3");
}

TEST(PlaybackController, TheEndOfAFileReportedBeforeNextWasTakenInIsIgnored)
{
    Rig rig;
    for (const char *n : {"a.mp3", "b.mp3", "c.mp3"})
        rig.add(0, rig.mp3(n));
    rig.player.btnPlayClick();
    rig.answerPings();
    rig.player.btnNextClick();
    // a's end was already on its way when Next switched to b.
    rig.mp3Player.mp3PlayerNotifyPlayerState(3);
    rig.mp3Player.mp3PlayerNotifyInputPosition(90, 100);
    EXPECT_EQ(rig.player.PlayIndex(), 1);
    EXPECT_EQ(rig.window.prgPlay.value, 0);
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyInputPosition(10, 100);
    // After the Pings are answered, the decoder's position counts for b: 10 of 100 puts the slider
    // at 10.
    EXPECT_EQ(rig.window.prgPlay.value, 10);
}

TEST(PlaybackController, DecoderClocksAndSlider)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    // Before playing, the timecode shows whatever the state; duration and position do not.
    rig.mp3Player.mp3PlayerNotifyInputTimecode(0, 0, 7, 0);
    EXPECT_EQ(rig.info.current, "00:00:07");
    rig.mp3Player.mp3PlayerNotifyStreamDuration(60);
    rig.mp3Player.mp3PlayerNotifyInputPosition(50, 100);
    EXPECT_EQ(rig.info.duration, "00:00:00");
    EXPECT_EQ(rig.window.prgPlay.value, 0);

    rig.player.btnPlayClick();
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyStreamDuration(3725);
    EXPECT_EQ(rig.info.duration, "01:02:05");
    // The fourth timecode value does not appear on the clock. TheLengthAndTimeOfAFile… reads it as
    // hundredths, where 1 s plus 50 gives 1500 ms.
    rig.mp3Player.mp3PlayerNotifyInputTimecode(1, 2, 3, 99);
    EXPECT_EQ(rig.info.current, "01:02:03");
    struct { uint32_t offset, range; int slider; } cases[] = {
        {1, 200, 0}, {3, 200, 2}, {5, 200, 2}, {199, 200, 100}, {400, 400, 100}, {7, 0, 0}, {1, 3, 33}};
    for (auto c : cases) {
        rig.mp3Player.mp3PlayerNotifyInputPosition(c.offset, c.range);
        EXPECT_EQ(rig.window.prgPlay.value, c.slider) << c.offset << "/" << c.range;
    }
}

TEST(PlaybackController, SystemAndWaveTicksShowMillisecondClocksAndTheSlider)
{
    {
        Rig rig;
        rig.options.IsOurMp3Player = false;
        rig.add(0, rig.mp3("a.mp3"));
        rig.player.btnPlayClick();
        rig.system.length = 200000;
        rig.system.position = 59999;
        rig.sysPlayer.sysTimerTimer();
        // The system player's length and position are in milliseconds. 200000 ms shows as
        // 00:03:20, and 59999 ms shows as 00:00:59 because seconds are cut off, not rounded. The
        // slider gets 59999/200000 = 29.9995 %, shown as 30.
        EXPECT_EQ(rig.info.duration, "00:03:20");
        EXPECT_EQ(rig.info.current, "00:00:59");
        EXPECT_EQ(rig.window.prgPlay.value, 30);
        // A paused player's ticks change nothing.
        rig.player.btnPauseClick();
        rig.system.position = 100000;
        rig.sysPlayer.sysTimerTimer();
        EXPECT_EQ(rig.info.current, "00:00:59");
        EXPECT_EQ(rig.state.ActivityState, asPlaying);
    }
    {
        Rig rig;
        rig.state.DoWhat = dwWavToMp3;
        // 441000 frames at 44100 Hz is ten seconds. A position of 2500 ms therefore shows as
        // 00:00:02 and puts the slider at 25.
        rig.add(1, rig.wav("a.wav", 441000)); // ten seconds
        rig.player.btnPlayClick();
        rig.wave.position = 2500;
        rig.wavPlayer.wavTimerTimer();
        EXPECT_EQ(rig.info.duration, "00:00:10");
        EXPECT_EQ(rig.info.current, "00:00:02");
        EXPECT_EQ(rig.window.prgPlay.value, 25);
        // While paused, a tick leaves the slider where it was even though the wave reports 9000
        // ms.
        rig.player.btnPauseClick();
        rig.wave.position = 9000;
        rig.wavPlayer.wavTimerTimer();
        EXPECT_EQ(rig.window.prgPlay.value, 25);
        EXPECT_EQ(rig.state.ActivityState, asPlaying);
    }
}

TEST(PlaybackController, TicksOfTheOtherEngineOrWhileIdleDoNothing)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    // Ticks while idle, and later ticks of the two timer engines while the decoder plays, call
    // nothing and change nothing.
    rig.sysPlayer.sysTimerTimer();
    rig.wavPlayer.wavTimerTimer();
    rig.player.btnPlayClick();
    rig.log.clear();
    rig.sysPlayer.sysTimerTimer();
    rig.wavPlayer.wavTimerTimer();
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
}

// ---- The slider ----

struct SeekCase {
    // calls holds the engine calls of the seek, joined with spaces, in the order the log recorded
    // them.
    const char *name;
    int doWhat;
    bool ourPlayer;
    const char *calls;
};

// Plays a file of the case's list on the case's engine.
void playWith(Rig &rig, const SeekCase &c)
{
    // The WAV file is ten seconds long so that lengths and seek offsets are whole numbers. The
    // Pings are answered so that the decoder news after playWith counts for this file.
    rig.state.DoWhat = static_cast<DoWhatValues>(c.doWhat);
    rig.options.IsOurMp3Player = c.ourPlayer;
    rig.add(c.doWhat, c.doWhat ? rig.wav("a.wav", 441000) : rig.mp3("a.mp3"));
    rig.player.btnPlayClick();
    rig.answerPings();
}

class SliderHeldThenReleased : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SliderHeldThenReleased, UpdatesDoNotMoveItAndTheReleaseSeeksToItsValue)
{
    const SeekCase &c = GetParam();
    Rig rig;
    playWith(rig, c);
    // The system player's length is set before the ticks below. Its seek then works against 10000
    // ms, and a slider value of 70 becomes 7000.
    rig.system.length = 10000;

    rig.player.prgPlayMouseDown();
    EXPECT_TRUE(rig.player.IsSliderDragging());
    // The test writes the slider value itself, as if the user had dragged the thumb.
    rig.window.prgPlay.value = 70; // the user drags the thumb
    // News from every engine arrives while the thumb is held, and none of it moves the slider away
    // from 70.
    rig.mp3Player.mp3PlayerNotifyInputPosition(10, 100);
    rig.system.position = 1000;
    rig.wave.position = 1000;
    rig.sysPlayer.sysTimerTimer();
    rig.wavPlayer.wavTimerTimer();
    EXPECT_EQ(rig.window.prgPlay.value, 70);
    rig.log.clear();
    rig.player.prgPlayMouseUp();
    EXPECT_FALSE(rig.player.IsSliderDragging());
    EXPECT_EQ(rig.log.calls.join(" "), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderHeldThenReleased,
    ::testing::Values(SeekCase{"Decoder", 0, true, "decoder.InputSeek(70,100)"},
                      SeekCase{"Wave", 1, true, "wave.SetPosition(7000)"},
                      SeekCase{"System", 0, false, "system.Stop system.SetStartPosition(7000) system.Play"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaybackController, TheSliderPressCountsInEveryStateButTheReleaseSeeksOnlyWhilePlaying)
{
    Rig rig;
    // The press sets the dragging flag even while idle. The release clears it only while playing,
    // so here it stays set and no engine is called.
    rig.player.prgPlayMouseDown();
    EXPECT_TRUE(rig.player.IsSliderDragging());
    rig.player.prgPlayMouseUp();
    EXPECT_TRUE(rig.player.IsSliderDragging());
    EXPECT_TRUE(rig.log.calls.isEmpty());
}

TEST(PlaybackController, AFailedSeekReachesTheErrorReportAndFreesTheSlider)
{
    for (int engine = 0; engine < 3; ++engine) {
        SCOPED_TRACE(engine);
        Rig rig;
        rig.state.DoWhat = engine == 1 ? dwWavToMp3 : dwMp3ToWav;
        rig.options.IsOurMp3Player = engine != 2;
        rig.add(rig.state.DoWhat, engine == 1 ? rig.wav("a.wav") : rig.mp3("a.mp3"));
        rig.player.btnPlayClick();
        rig.decoder.failing = {"InputSeek"};
        rig.wave.failing = {"SetPosition"};
        rig.system.failing = {"SetStartPosition"};
        rig.player.prgPlayMouseDown();
        rig.window.prgPlay.value = 40;
        // The failing seek call's Exception reaches the caller, but the dragging flag is cleared
        // before that and playback goes on.
        EXPECT_THROW(rig.player.prgPlayMouseUp(), Exception);
        EXPECT_FALSE(rig.player.IsSliderDragging());
        EXPECT_EQ(rig.state.ActivityState, asPlaying);
    }
}

// ---- Stop ----

TEST(PlaybackController, StopReturnsToIdleAndStopsTheEngineForGood)
{
    struct { int doWhat; bool own; const char *calls; } cases[] = {
        {0, true, "decoder.Stop decoder.OutputClose decoder.InputClose"},
        {1, true, "wave.Stop wave.Unload"},
        {1, false, "system.Stop system.Close"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.calls);
        Rig rig;
        rig.state.DoWhat = static_cast<DoWhatValues>(c.doWhat);
        rig.options.IsOurMp3Player = c.own;
        rig.add(c.doWhat, c.doWhat ? rig.wav("a.wav") : rig.mp3("a.mp3"));
        rig.player.btnPlayClick();
        rig.player.btnPauseClick();
        rig.log.clear();
        rig.player.btnStopClick();
        EXPECT_EQ(rig.log.calls.join(" "), c.calls);
        EXPECT_FALSE(rig.player.IsPaused());
        EXPECT_TRUE(rig.system.fileName.isEmpty());
        rig.expectIdleWindow(c.doWhat);
        // Stop again does nothing.
        rig.log.clear();
        // A second Stop while idle calls nothing.
        rig.player.btnStopClick();
        EXPECT_TRUE(rig.log.calls.isEmpty());
    }
}

TEST(PlaybackController, NoFileStartsAfterStop)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.player.btnPlayClick();
    rig.answerPings();
    rig.player.btnStopClick();
    rig.log.clear();
    // The news of a that was on its way when Stop was clicked.
    rig.mp3Player.mp3PlayerNotifyInputTimecode(0, 0, 9, 0);
    rig.mp3Player.mp3PlayerNotifyPlayerState(3);
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyPlayerState(3);
    EXPECT_TRUE(rig.log.calls.isEmpty());
    rig.expectIdleWindow(0);
}

TEST(PlaybackController, AStopClickedWhileTheSystemPlayerOpensTheFileWins)
{
    Rig rig;
    rig.options.IsOurMp3Player = false;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    // duringOpen runs inside the double's Open. It clears itself first so that it runs only once,
    // then clicks Stop while the file is being opened.
    rig.system.duringOpen = [&] {
        rig.system.duringOpen = nullptr;
        rig.player.btnStopClick();
    };
    rig.player.btnPlayClick();
    // A Stop made during Open wins: Play never follows, and the window is idle.
    EXPECT_TRUE(rig.log.of("system.Play").isEmpty());
    rig.expectIdleWindow(0);
}

TEST(PlaybackController, AStopClickedWhileTheKeepTestOpensTheFileStartsNothing)
{
    Rig rig;
    rig.options.IsOurMp3Player = false;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.player.btnPlayClick();
    // The mode is no longer Playing, so the next tick reads a as ended and starts the keep test,
    // which reopens a. The Stop inside that Open must keep b from being opened.
    rig.system.mode = SystemPlayer::Mode::Other;
    rig.system.duringOpen = [&] {
        rig.system.duringOpen = nullptr;
        rig.player.btnStopClick();
    };
    rig.log.clear();
    rig.sysPlayer.sysTimerTimer();
    EXPECT_TRUE(rig.log.of("system.Open(b").isEmpty());
    EXPECT_TRUE(rig.log.of("system.Play").isEmpty());
    rig.expectIdleWindow(0);
}

TEST(PlaybackController, TicksWhileAStepLetsEventsThroughWaitForTheNextOne)
{
    Rig rig;
    rig.options.IsOurMp3Player = false;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.add(0, rig.mp3("c.mp3"));
    rig.player.btnPlayClick();
    rig.system.mode = SystemPlayer::Mode::Other;
    // While the keep test opens a, the timer ticks again.
    rig.system.duringOpen = [&] {
        rig.system.duringOpen = nullptr;
        rig.sysPlayer.sysTimerTimer();
    };
    rig.sysPlayer.sysTimerTimer();
    EXPECT_EQ(rig.player.PlayIndex(), 1);
    EXPECT_EQ(rig.selected(0), "b.mp3");
}

TEST(PlaybackController, StopWithTheDecoderLibraryMissing)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    // Every decoder call fails, as when the library is not there. Play still shows a playing.
    rig.decoder.failing = {"*"};
    EXPECT_NO_THROW(rig.player.btnPlayClick());
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
    EXPECT_EQ(rig.info.status, "Playing: a.mp3");
    try {
        rig.player.btnStopClick();
        FAIL() << "Stop did not report the decoder's failure";
    } catch (const Exception &e) {
        // The double's refusal message has the form "refused: " followed by the call name.
        EXPECT_EQ(e.message(), "refused: Stop");
        // The report comes after the window is idle again.
        rig.expectIdleWindow(0);
    }
}

// ---- Decoder failures that reach the error report ----

// The message of what the step raised, as the error report would show it; empty when nothing.
template <typename Step> QString raisedBy(Step step)
{
    // Only the project's Exception is turned into its message. Any other exception type goes on to
    // the test and fails it.
    try {
        step();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

// How the decoder tells that the file has ended.
enum class FileEnd { EndOfInput, ErrorWithoutEnd };

// Each case is one way the step to the next file can fail while the decoder plays. playIndex is
// the expected index after the step, and queue is the expected list of queued file names joined
// with spaces.
struct NextFileFailureCase {
    const char *name;
    const char *failing;   // the decoder call that raises
    FileEnd end;
    bool lastFileEnds;     // the second of two files ends, and the cycle goes round to the first
    bool endedFileDropped; // the file that ends fails its keep test
    const char *calls;     // the decoder calls of the step that went through; %1 the next file
    int playIndex;
    const char *next;      // the file the step moved to
    const char *queue;
};

class DecoderFailureStartingTheNextFile : public ::testing::TestWithParam<NextFileFailureCase> {};

TEST_P(DecoderFailureStartingTheNextFile, ReachesTheErrorReportAndEndsTheStepThereWhilePlaying)
{
    const NextFileFailureCase &c = GetParam();
    Rig rig;
    // A file to be dropped is written as junk. It is a when a itself ends, and b when the case
    // ends the last file and goes round to a.
    const QString a = c.endedFileDropped && !c.lastFileEnds ? rig.junk("a.mp3") : rig.mp3("a.mp3");
    const QString b = c.endedFileDropped && c.lastFileEnds ? rig.junk("b.mp3") : rig.mp3("b.mp3");
    rig.add(0, a);
    rig.add(0, b);
    rig.options.IsPlayCycle = true;
    rig.player.btnPlayClick();
    // In the last-file cases, a is played to its end first, so the step under test ends b.
    if (c.lastFileEnds)
        rig.decoderPlaysToEnd();
    rig.answerPings();
    const QString statusBefore = rig.info.status;
    // The failure is armed only now, so that the setup went through and only the step's calls are
    // refused.
    rig.decoder.failing = {c.failing};
    rig.log.clear();

    const QString raised = raisedBy([&] {
        if (c.end == FileEnd::EndOfInput) {
            rig.mp3Player.mp3PlayerNotifyPlayerState(DecoderPlayback::StateEndOfInput);
        } else {
            // An error, then the Pong that shows no end of input followed it.
            rig.mp3Player.mp3PlayerNotifyError();
            rig.answerPings();
        }
    });

    EXPECT_EQ(raised, QStringLiteral("refused: ") + c.failing);
    const QString next = rig.dir.file(c.next);
    const QString calls = QString(c.calls).replace("%1", next);
    // A refused InputOpen leaves no calls in the log. A refused Play leaves only the InputOpen of
    // the next file. No Stop or close comes first, because a file that ended is not shut down.
    EXPECT_EQ(rig.log.calls.join(" "), calls);
    EXPECT_EQ(rig.player.PlayIndex(), c.playIndex);
    EXPECT_EQ(rig.queueNames().join(" "), c.queue);
    // The step ended at the failing call: the next file is selected and described, the status
    // line was not rewritten, and playback goes on with the playing look.
    EXPECT_EQ(rig.selected(0), c.next);
    EXPECT_EQ(rig.info.title, c.next);
    // The status still reads what it read before the step, for example "Playing: a.mp3" while b is
    // already selected and described.
    EXPECT_EQ(rig.info.status, statusBefore);
    EXPECT_EQ(rig.state.ActivityState, asPlaying);
    EXPECT_TRUE(rig.window.prgPlay.enabled);
    EXPECT_TRUE(rig.window.tabsGrey);
    EXPECT_TRUE(rig.list(0).allCheckBoxes(false));
    EXPECT_FALSE(rig.list(0).autoPopup);
    EXPECT_TRUE(rig.dialogs.shown.empty()) << "the controller shows nothing itself";

    // Stop still returns to idle.
    rig.decoder.failing.clear();
    // With the failures cleared, Stop shuts down without raising and the window goes idle.
    EXPECT_NO_THROW(rig.player.btnStopClick());
    rig.expectIdleWindow(0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderFailureStartingTheNextFile,
    ::testing::Values(
        NextFileFailureCase{"InputOpenAfterTheEndOfInput", "InputOpen", FileEnd::EndOfInput, false, false, "", 1,
                            "b.mp3", "a.mp3 b.mp3"},
        NextFileFailureCase{"PlayAfterTheEndOfInput", "Play", FileEnd::EndOfInput, false, false,
                            "decoder.InputOpen(%1)", 1, "b.mp3", "a.mp3 b.mp3"},
        NextFileFailureCase{"InputOpenAfterAnErrorWithoutEnd", "InputOpen", FileEnd::ErrorWithoutEnd, false, false,
                            "", 1, "b.mp3", "a.mp3 b.mp3"},
        NextFileFailureCase{"PlayAfterAnErrorWithoutEnd", "Play", FileEnd::ErrorWithoutEnd, false, false,
                            "decoder.InputOpen(%1)", 1, "b.mp3", "a.mp3 b.mp3"},
        NextFileFailureCase{"InputOpenWhenTheCycleGoesRound", "InputOpen", FileEnd::EndOfInput, true, false, "", 0,
                            "a.mp3", "a.mp3 b.mp3"},
        NextFileFailureCase{"PlayWhenTheCycleGoesRound", "Play", FileEnd::EndOfInput, true, false,
                            "decoder.InputOpen(%1)", 0, "a.mp3", "a.mp3 b.mp3"},
        NextFileFailureCase{"InputOpenAfterADroppedFile", "InputOpen", FileEnd::EndOfInput, false, true, "", 0,
                            "b.mp3", "b.mp3"},
        NextFileFailureCase{"PlayAfterADroppedLastFile", "Play", FileEnd::EndOfInput, true, true,
                            "decoder.InputOpen(%1)", 0, "a.mp3", "a.mp3"}),
    [](const auto &info) { return std::string(info.param.name); });

// How playback comes to its end.
enum class Ending { StopClick, LastFileEnds, LastFileDropped };

struct ShutDownFailureCase {
    const char *name;
    // A set of call names, so one case can make several calls fail at once.
    QSet<QString> failing; // the decoder calls that raise
    const char *raised;    // the first failure, the one reported
    const char *calls;     // the calls that went through
};

class DecoderFailureShuttingDown : public ::testing::TestWithParam<std::tuple<Ending, ShutDownFailureCase>> {};

TEST_P(DecoderFailureShuttingDown, ReachesTheErrorReportOnceTheWindowIsIdle)
{
    const Ending ending = std::get<0>(GetParam());
    const ShutDownFailureCase &c = std::get<1>(GetParam());
    Rig rig;
    // In the LastFileDropped case, a is junk: it still plays, then fails its keep test at its end
    // and leaves the queue empty.
    const QString a = ending == Ending::LastFileDropped ? rig.junk("a.mp3") : rig.mp3("a.mp3");
    rig.add(0, a);
    rig.options.IsPlayCycle = false;
    rig.player.btnPlayClick();
    rig.answerPings();
    // A length, a time and a position are set so the idle check proves all three are reset after
    // the shutdown.
    rig.mp3Player.mp3PlayerNotifyStreamDuration(90);
    rig.mp3Player.mp3PlayerNotifyInputTimecode(0, 0, 30, 0);
    rig.mp3Player.mp3PlayerNotifyInputPosition(30, 100);
    if (ending == Ending::StopClick)
        rig.player.btnPauseClick(); // Stop also ends a pause
    rig.decoder.failing = c.failing;
    rig.log.clear();

    const QString raised = raisedBy([&] {
        if (ending == Ending::StopClick)
            rig.player.btnStopClick();
        else
            rig.mp3Player.mp3PlayerNotifyPlayerState(DecoderPlayback::StateEndOfInput);
    });

    // Only the first failing call is reported. With OutputClose and InputClose both refused, the
    // message is "refused: OutputClose".
    EXPECT_EQ(raised, c.raised);
    // The calls after a failing one still ran; the window was made idle before the report.
    EXPECT_EQ(rig.log.calls.join(" "), c.calls);
    rig.expectIdleWindow(0);
    EXPECT_FALSE(rig.player.IsPaused());
    EXPECT_EQ(rig.queueNames(), ending == Ending::LastFileDropped ? QStringList{} : QStringList{"a.mp3"});
    EXPECT_TRUE(rig.dialogs.shown.empty()) << "the controller shows nothing itself";

    // What the decoder still reports about the file starts nothing.
    rig.decoder.failing.clear();
    rig.log.clear();
    // News about the stopped file that arrives later, before and after its Pong, starts nothing.
    rig.mp3Player.mp3PlayerNotifyPlayerState(DecoderPlayback::StateEndOfInput);
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyPlayerState(DecoderPlayback::StateEndOfInput);
    EXPECT_TRUE(rig.log.calls.isEmpty());
    rig.expectIdleWindow(0);
}

// Indexed by the Ending value, so this array must list the names in the order the enum declares
// them.
const char *const EndingNames[] = {"StopClick", "LastFileEnds", "LastFileDropped"};

// Each of the four cases runs with each of the three endings, which gives twelve tests.
const ShutDownFailureCase ShutDownFailures[] = {
    {"Stop", {"Stop"}, "refused: Stop", "decoder.OutputClose decoder.InputClose"},
    {"OutputClose", {"OutputClose"}, "refused: OutputClose", "decoder.Stop decoder.InputClose"},
    {"InputClose", {"InputClose"}, "refused: InputClose", "decoder.Stop decoder.OutputClose"},
    {"OutputCloseAndInputClose", {"OutputClose", "InputClose"}, "refused: OutputClose", "decoder.Stop"},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderFailureShuttingDown,
    ::testing::Combine(::testing::Values(Ending::StopClick, Ending::LastFileEnds, Ending::LastFileDropped),
                       ::testing::ValuesIn(ShutDownFailures)),
    [](const auto &info) {
        // Builds names such as "StopClick_OutputClose" from the ending and the failure case.
        return std::string(EndingNames[static_cast<int>(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).name;
    });

// ---- What views other than the window follow ----

QString StatusName(PlaybackController::Status status)
{
    // Stopped leaves the switch and returns "Stopped" after it, so any value not named here also
    // reads as Stopped.
    switch (status) {
    case PlaybackController::Status::Playing:
        return "Playing";
    case PlaybackController::Status::Paused:
        return "Paused";
    case PlaybackController::Status::Stopped:
        break;
    }
    return "Stopped";
}

// The player as a view sees it: status, file playing and the number of its start.
QString ViewOf(const PlaybackController &player)
{
    // Produces strings such as "Playing a.mp3 #1". With no current file, the name is empty, which
    // gives the two spaces in "Stopped  #0".
    return QStringLiteral("%1 %2 #%3")
        .arg(StatusName(player.PlaybackStatus()), FileNameOf(player.CurrentFile()))
        .arg(player.FileStarts());
}

TEST(PlaybackController, ViewsHearOfEveryChangeOfTheStatusAndOfTheFilePlaying)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    QStringList heard;
    // Records what a view would read at each OnChange, so each step's last recorded string can be
    // compared with the view afterwards.
    rig.player.OnChange = [&] { heard << ViewOf(rig.player); };
    EXPECT_EQ(ViewOf(rig.player), "Stopped  #0");

    // Each step, and what a view reads when it last heard of a change.
    std::vector<std::pair<std::function<void()>, QString>> steps{
        {[&] { rig.player.btnPlayClick(); }, "Playing a.mp3 #1"},
        {[&] { rig.player.btnPauseClick(); }, "Paused a.mp3 #1"},
        {[&] { rig.player.btnPlayClick(); }, "Playing a.mp3 #1"},
        {[&] { rig.player.btnNextClick(); }, "Playing b.mp3 #2"},
        {[&] { rig.player.btnPreviousClick(); }, "Playing a.mp3 #3"},
        {[&] { rig.decoderPlaysToEnd(); }, "Playing b.mp3 #4"},
        {[&] { rig.player.btnStopClick(); }, "Stopped  #4"},
        // The row played last stays selected, so Play starts there again.
        {[&] { rig.player.btnPlayClick(); }, "Playing b.mp3 #5"},
        {[&] { rig.player.btnNextClick(); }, "Playing a.mp3 #6"},
        {[&] { rig.player.btnNextClick(); }, "Playing b.mp3 #7"},
        {[&] { rig.decoderPlaysToEnd(); }, "Stopped  #7"},
    };
    // FileStarts counts every file start and is not reset by Stop: it reads #4 before the Stop and
    // #5 at the next Play. That Play starts at b because b stayed the selected row. The last step
    // expects playback to stop at the end of b, so the rig's options do not cycle.
    for (auto &[step, view] : steps) {
        SCOPED_TRACE(view.toStdString());
        heard.clear();
        step();
        ASSERT_FALSE(heard.isEmpty());
        EXPECT_EQ(heard.last(), view);
        EXPECT_EQ(ViewOf(rig.player), view);
    }
    // Commands that change nothing say nothing.
    heard.clear();
    // Pause, Stop and Next while idle change nothing, so OnChange never runs for them.
    rig.player.btnPauseClick();
    rig.player.btnStopClick();
    rig.player.btnNextClick();
    EXPECT_TRUE(heard.isEmpty());
}

TEST(PlaybackController, TheLengthAndTimeOfAFileComeFromItsEngineAndStartAnewWithTheNext)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    int changes = 0;
    rig.player.OnChange = [&] { ++changes; };
    rig.player.btnPlayClick();
    rig.answerPings();
    // Until the decoder reports them, the length and the position are both 0.
    EXPECT_EQ(rig.player.LengthMs(), 0);
    EXPECT_EQ(rig.player.PositionMs(), 0);

    changes = 0;
    rig.mp3Player.mp3PlayerNotifyStreamDuration(3);
    // A duration of 3 s becomes 3000 ms and raises one OnChange. Reporting the same length again
    // raises none.
    EXPECT_EQ(rig.player.LengthMs(), 3000);
    EXPECT_EQ(changes, 1);
    rig.mp3Player.mp3PlayerNotifyStreamDuration(3);
    EXPECT_EQ(changes, 1) << "the same length again is no change";
    rig.mp3Player.mp3PlayerNotifyInputTimecode(0, 0, 1, 50);
    // Timecode (0, 0, 1, 50) becomes 1500 ms. Position updates never raise OnChange.
    EXPECT_EQ(rig.player.PositionMs(), 1500);
    EXPECT_EQ(changes, 1) << "the time moves on without telling";

    rig.player.btnNextClick();
    // Next resets the length and the position to 0 before the new file reports its own.
    EXPECT_EQ(rig.player.LengthMs(), 0);
    EXPECT_EQ(rig.player.PositionMs(), 0);
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyStreamDuration(2);
    rig.mp3Player.mp3PlayerNotifyInputTimecode(0, 0, 1, 0);
    rig.player.btnStopClick();
    EXPECT_EQ(rig.player.LengthMs(), 0);
    EXPECT_EQ(rig.player.PositionMs(), 0);
    // News while idle is not taken for the next file.
    rig.mp3Player.mp3PlayerNotifyInputTimecode(0, 0, 4, 0);
    EXPECT_EQ(rig.player.PositionMs(), 0);
}

class SeekToATime : public ::testing::TestWithParam<SeekCase> {};

TEST_P(SeekToATime, SeeksTheEngineToThatPartOfTheLengthMovesTheSliderAndTellsTheViews)
{
    const SeekCase &c = GetParam();
    Rig rig;
    playWith(rig, c);
    QList<int64_t> sought;
    rig.player.OnSeeked = [&](int64_t ms) { sought << ms; };
    // Before the length is known there is nothing to seek in.
    rig.log.clear();
    // Before the length is known, SeekTo calls no engine and does not run OnSeeked.
    rig.player.SeekTo(1000);
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_TRUE(sought.isEmpty());

    // Ten seconds, as the engine playing reports them.
    rig.system.length = 10000;
    // The ten-second length reaches the controller from whichever engine is playing: a system tick
    // with length 10000, a wave tick on the 441000-frame file, or a decoder duration of 10 s.
    if (!c.ourPlayer)
        rig.sysPlayer.sysTimerTimer();
    else if (c.doWhat == dwWavToMp3)
        rig.wavPlayer.wavTimerTimer();
    else
        rig.mp3Player.mp3PlayerNotifyStreamDuration(10);
    ASSERT_EQ(rig.player.LengthMs(), 10000);
    rig.log.clear();
    rig.player.SeekTo(2500);
    // With a length of 10000 ms, a seek to 2500 goes to the decoder as 2500 out of 10000, to the
    // wave player as 2500, and to the system player as a start position. The slider shows 25.
    EXPECT_EQ(rig.log.calls.join(" "), c.calls);
    EXPECT_EQ(rig.window.prgPlay.value, 25);
    EXPECT_EQ(rig.player.PositionMs(), 2500);
    EXPECT_EQ(sought, QList<int64_t>{2500});

    // A time beyond either end is the end.
    rig.player.SeekTo(-300);
    rig.player.SeekTo(12000);
    EXPECT_EQ(sought, (QList<int64_t>{2500, 0, 10000}));
    EXPECT_EQ(rig.window.prgPlay.value, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeekToATime,
    ::testing::Values(SeekCase{"Decoder", 0, true, "decoder.InputSeek(2500,10000)"},
                      SeekCase{"Wave", 1, true, "wave.SetPosition(2500)"},
                      SeekCase{"System", 0, false, "system.Stop system.SetStartPosition(2500) system.Play"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaybackController, SeekToDoesNothingWhileIdleAndLeavesAHeldSliderAlone)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    int seeks = 0;
    rig.player.OnSeeked = [&](int64_t) { ++seeks; };
    // While idle, SeekTo calls nothing and does not run OnSeeked.
    rig.player.SeekTo(1000);
    EXPECT_TRUE(rig.log.calls.isEmpty());
    EXPECT_EQ(seeks, 0);

    rig.player.btnPlayClick();
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyStreamDuration(10);
    rig.player.prgPlayMouseDown();
    rig.window.prgPlay.value = 70;
    // While the user holds the slider, SeekTo still runs OnSeeked but leaves the slider at 70.
    rig.player.SeekTo(1000);
    EXPECT_EQ(rig.window.prgPlay.value, 70) << "the user holds the slider";
    EXPECT_EQ(seeks, 1);
}

TEST(PlaybackController, TheSlidersSeekTellsTheViewsTheTimeItReached)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.player.btnPlayClick();
    rig.answerPings();
    rig.mp3Player.mp3PlayerNotifyStreamDuration(10);
    QList<int64_t> sought;
    rig.player.OnSeeked = [&](int64_t ms) { sought << ms; };
    rig.player.prgPlayMouseDown();
    rig.window.prgPlay.value = 70;
    rig.player.prgPlayMouseUp();
    // Releasing the slider at 70 in a 10 s file runs OnSeeked with 7000 ms and sets the position
    // to that same time.
    EXPECT_EQ(sought, QList<int64_t>{7000});
    EXPECT_EQ(rig.player.PositionMs(), 7000);
}

TEST(PlaybackController, PlayHandsItsRefusalsToTheCallerInsteadOfShowingThem)
{
    struct {
        int doWhat;
        bool converting;
        const char *refusal;
    } cases[] = {
        {0, true, "Please stop converting at first!"},
        {0, false, "At least check one item!"},
        {1, false, "At least check one item !"},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.refusal);
        Rig rig;
        rig.state.DoWhat = static_cast<DoWhatValues>(c.doWhat);
        // The converting flag also decides whether the row is checked. The converting case has a
        // checked row, so the only reason to refuse is the conversion. The other two cases have
        // nothing checked.
        rig.add(c.doWhat, c.doWhat ? rig.wav("a.wav") : rig.mp3("a.mp3"), c.converting);
        if (c.converting)
            rig.state.ActivityState = asConverting;
        QStringList refusals;
        // Play with a callback passes each refusal to the callback and opens no dialog.
        rig.player.Play([&](const QString &text) { refusals << text; });
        EXPECT_EQ(refusals, QStringList{c.refusal});
        EXPECT_TRUE(rig.dialogs.messages().isEmpty());
        EXPECT_TRUE(rig.log.calls.isEmpty());
        EXPECT_TRUE(rig.list(c.doWhat).allCheckBoxes(true));
        EXPECT_EQ(rig.state.ActivityState, c.converting ? asConverting : asIdle);
    }
}

TEST(PlaybackController, ChangingOurPlayerOptionDuringPlaybackActsAtTheNextPlay)
{
    Rig rig;
    rig.add(0, rig.mp3("a.mp3"));
    rig.add(0, rig.mp3("b.mp3"));
    rig.options.IsOurMp3Player = true;
    rig.player.btnPlayClick();
    // Changing the option during playback takes effect only at the next Play. Next and the end of
    // a file keep using the decoder and never start the system player's timer.
    rig.options.IsOurMp3Player = false;
    rig.player.btnNextClick();
    rig.decoderPlaysToEnd();
    EXPECT_EQ(rig.engine(), Rig::Engine::Decoder);
    EXPECT_TRUE(rig.player.UseOwnPlayer());
    EXPECT_TRUE(rig.log.of("system.").isEmpty());
    EXPECT_FALSE(rig.sysTimer.active);
    rig.player.btnStopClick();
    // After Stop, Play reads the option again and chooses the system player.
    rig.player.btnPlayClick();
    EXPECT_EQ(rig.engine(), Rig::Engine::System);
    EXPECT_TRUE(rig.sysTimer.active);
}

} // namespace
