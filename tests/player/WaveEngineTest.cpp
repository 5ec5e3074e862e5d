// The playback controller with the real wave player, heard through the capture device.
#include "support/StateActivity.h"
#include "support/InfoTexts.h"
#include "platform/TestDoubles.h"
#include "PlayerDoubles.h"

#include "audioinfo/AudioInfo.h"
#include "appstate/EventLink.h"
#include "decoderlib/MpegFixtures.h"
#include "player/PlaybackController.h"
#include "player/QtPollTimer.h"
#include "player/DecoderPlayback.h"
#include "player/SystemPlayback.h"
#include "player/WavePlayback.h"
#include "player/WavePlayerComponentPort.h"
#include "support/AppFixture.h"
#include "support/EventWait.h"
#include "support/WavWriter.h"
#include "wavepipe/MainWavPlayer.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

// Reads the bytes as native 16-bit samples, dropping an odd last byte. The empty check skips
// memcpy when there is nothing to copy.
std::vector<int16_t> samplesOf(const QByteArray &bytes)
{
    std::vector<int16_t> samples(static_cast<size_t>(bytes.size()) / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// The playback controller wired to the real wave player, with recording doubles for everything
// else. Members are built in declaration order, and the constructor links them.
struct WaveRig {
    TempDir dir;
    // The variable's previous value, put back by the destructor after the constructor overwrites
    // it.
    QByteArray audioBefore = qgetenv("TONEBRIDGE_AUDIO");
    // The raw file the capture device writes the player's output to, read back by the tests.
    QString heard = dir.file("heard.raw");
    AppState state;
    StateActivity activity{state};
    ProgramOptions options;
    ScriptedDialogs dialogs;
    LocalFileSystem fileSystem;
    RecordingWindow window;
    InfoTexts info;
    TAudioInfo musicInfo;
    TMMWave wavInfo;
    CallLog log;
    RecordingDecoder decoder{log};
    RecordingSystemPlayer system{log};
    std::unique_ptr<TMMWavePlayer> wavPlayer;
    std::unique_ptr<WavePlayerComponentPort> engine;
    std::unique_ptr<QtPollTimer> sysTimer, wavTimer;
    std::unique_ptr<DecoderPlayback> decoderPlayback;
    std::unique_ptr<WavePlayback> wavePlayback;
    std::unique_ptr<SystemPlayback> systemPlayback;
    std::unique_ptr<PlaybackController> player;
    bool pollWave = true; // off: only the player's own stop report moves playback on
    QObject stopReports;
    EventLink events; // last: unbinds first

    WaveRig()
    {
        application();
        // Sends audio output to the capture device writing heard; it is set before the wave player
        // is made.
        qputenv("TONEBRIDGE_AUDIO", ("capture:" + heard).toUtf8());
        wavInfo.SetTimeFormat(tfMillisecond);
        wavPlayer = makeMainWavPlayer();
        engine = std::make_unique<WavePlayerComponentPort>(*wavPlayer);
        // The callbacks refer to playbacks created below, so the timers must not fire before the
        // constructor finishes.
        sysTimer = std::make_unique<QtPollTimer>([this] { systemPlayback->sysTimerTimer(); });
        wavTimer = std::make_unique<QtPollTimer>([this] {
            if (pollWave)
                wavePlayback->wavTimerTimer();
        });
        decoderPlayback = std::make_unique<DecoderPlayback>(decoder, musicInfo);
        wavePlayback = std::make_unique<WavePlayback>(*engine, wavInfo, *wavTimer);
        systemPlayback = std::make_unique<SystemPlayback>(system, wavInfo, *sysTimer);
        player = std::make_unique<PlaybackController>(
            state, activity, options, dialogs, fileSystem, window, info, musicInfo, engine->Wave(),
            PlaybackController::Engines{*decoderPlayback, *wavePlayback, *systemPlayback});
        // Stop reports from the wave player reach wavePlayback through events, which is what moves
        // playback on when pollWave is off.
        ConnectWavePlayerEvents(events, *wavPlayer, *wavePlayback, stopReports);
        state.DoWhat = dwWavToMp3;
    }
    ~WaveRig()
    {
        // Stops playback while all members still exist, then restores the variable.
        player->btnStopClick();
        qputenv("TONEBRIDGE_AUDIO", audioBefore);
    }
    // Appends a checked row to the window's lists[1], the list these tests play from.
    void add(const QString &path) { window.lists[1].rows.push_back({path, true}); }
};

TEST(WaveEngine, AListOfAPcmAndAnImaAdpcmFilePlaysBothAndStops)
{
    WaveRig rig;
    Tone tone;
    // One second at 44100 Hz.
    tone.frames = 44100;
    const Tone pcmTone = tone;
    QString pcm = rig.dir.write("pcm.wav", sineWav(tone));
    tone.frequency = 660;
    QString source = rig.dir.write("source.wav", sineWav(tone));
    QString adpcm = rig.dir.file("adpcm.wav");
    // sox encodes the 660 Hz copy as IMA ADPCM, then decodes that to raw signed 16-bit as the
    // reference for the second file.
    ASSERT_TRUE(runCommand(("sox " + source + " -e ima-adpcm " + adpcm).toStdString()));
    QString adpcmDecoded = rig.dir.file("adpcm-decoded.raw");
    ASSERT_TRUE(runCommand(("sox " + adpcm + " -t raw -e signed -b 16 " + adpcmDecoded).toStdString()));
    rig.add(pcm);
    rig.add(adpcm);

    rig.player->btnPlayClick();
    EXPECT_EQ(rig.info.info, "PCM, 44100Hz, 2Ch, 16Bit");
    // PlayIndex 1 means the player has moved on to the ADPCM file.
    ASSERT_TRUE(waitUntil([&] { return rig.player->PlayIndex() == 1; }, 60000));
    EXPECT_TRUE(rig.info.info.startsWith("IMA ADPCM") || rig.info.info.contains("ADPCM")) << rig.info.info.toStdString();
    ASSERT_TRUE(waitUntil([&] { return rig.state.ActivityState == asIdle; }, 60000));
    EXPECT_EQ(rig.info.status, "Ready... Show current status here.");
    EXPECT_EQ(rig.state.FileQueue.size(), 2);

    std::vector<int16_t> heard = samplesOf(TempDir::read(rig.heard));
    std::vector<int16_t> first = samplesOf(sinePcm(pcmTone));
    std::vector<int16_t> second = samplesOf(TempDir::read(adpcmDecoded));
    // Every sample heard belongs to one of the two files: first the PCM ones exactly, then the
    // ADPCM ones.
    ASSERT_EQ(heard.size(), first.size() + second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), heard.begin()));
    // IMA ADPCM decoders agree to within a step of the quantiser.
    double diff = 0;
    for (size_t i = 0; i < second.size(); ++i)
        diff += std::pow(double(heard[first.size() + i]) - second[i], 2);
    // The root mean square difference must stay below 64.
    EXPECT_LT(std::sqrt(diff / double(second.size())), 64.0);
}

TEST(WaveEngine, TheEndOfAFileIsTakenInWhenThePlayerStopsNotAtTheNextPoll)
{
    WaveRig rig;
    // With polling off, the move to the second file and the final stop depend on the player's own
    // stop report.
    rig.pollWave = false;
    Tone tone;
    tone.frames = 4410;
    rig.add(rig.dir.write("one.wav", sineWav(tone)));
    rig.add(rig.dir.write("two.wav", sineWav(tone)));
    rig.player->btnPlayClick();
    ASSERT_TRUE(waitUntil([&] { return rig.state.ActivityState == asIdle; }, 60000))
        << "playback stayed at file " << rig.player->PlayIndex();
    // Both 4410-frame files are heard in full.
    EXPECT_EQ(samplesOf(TempDir::read(rig.heard)).size(), 2 * samplesOf(sinePcm(tone)).size());
    EXPECT_EQ(rig.info.status, "Ready... Show current status here.");
}

TEST(WaveEngine, ASeekOnReleaseLandsWhereTheSliderSays)
{
    WaveRig rig;
    Tone tone;
    // Twenty seconds, so a slider at 60 is 12000 ms.
    tone.frames = 44100 * 20;
    rig.add(rig.dir.write("long.wav", sineWav(tone)));
    rig.player->btnPlayClick();
    // The test waits until playback is past 200 ms, so the seek happens while playing.
    ASSERT_TRUE(waitUntil([&] { return rig.engine->PositionMs() > 200; }, 60000));
    // Press, move to 60 and release; the seek is made on release.
    rig.player->prgPlayMouseDown();
    rig.window.prgPlay.value = 60;
    rig.player->prgPlayMouseUp();
    const int64_t at = rig.engine->PositionMs();
    EXPECT_GE(at, 12000 - 200);
    EXPECT_LE(at, 12000 + 200);
    // The time display and the slider follow the seek to within a second.
    ASSERT_TRUE(waitUntil([&] { return rig.info.current == "00:00:12" || rig.info.current == "00:00:13"; }, 60000));
    EXPECT_GE(rig.window.prgPlay.value, 59);
    EXPECT_LE(rig.window.prgPlay.value, 61);
}

} // namespace
