// Batches through the real decoder and encoder libraries, with the window doubled.
#include "support/InfoTexts.h"
#include "platform/TestDoubles.h"
#include "ConvertFakes.h"
#include "audioinfo/AudioInfo.h"
#include "codecs/GogoTea.h"
#include "codecs/XaudioPlayer.h"
#include "convert/BatchDriver.h"
#include "codecs/DecoderPort.h"
#include "codecs/EncoderPort.h"
#include "convert/CodecEvents.h"
#include "convert/Mp3ToWav.h"
#include "convert/WavToMp3.h"
#include "decoderlib/MpegFixtures.h"
#include "support/AppFixture.h"
#include "support/EventWait.h"
#include "support/WavWriter.h"
#include "wavepipe/MMWave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

// The application object must exist before the codec bindings create their windows.
struct WithApplication {
    WithApplication() { application(); }
};

// Base classes are built before members, so the application exists before the player and encoder
// members.
class LibraryBatch : public ::testing::Test, private WithApplication {
protected:
    LibraryBatch()
    {
        QDir().mkpath(dir.file("src"));
        options = ProgramOptions::Defaults(dir.path());
        options.WavDir = dir.file("wav/");
        options.Mp3Dir = dir.file("mp3/");
        // Overwrite mode asks no overwrite question, which also lets a test run the batch again
        // onto the same output.
        options.OutputMode = omOverwrite;
        // Unlike JobsRig, the driver gets a single conversion per direction, by address.
        driver.Attach(&mp3ToWav, &wavToMp3);
        // Links the real codecs' events to the two conversions, in place of the hand calls the
        // fake jobs get in BatchJobsTest.
        ConnectDecoderEvents(codecEvents, decoder, mp3ToWav);
        ConnectEncoderEvents(codecEvents, encoder, wavToMp3);
        // The idle-priority worker could starve behind the other tests running beside this one.
        encoder.SetPriority(tpNormal);
    }

    // Runs the batch to its end; the guard only keeps a broken build from hanging the suite.
    void runBatch()
    {
        dialogs.confirmAnswers.push_back(true);
        driver.btnConvertClick();
        // The batch advances on the codecs' own events, so the test waits for the state to leave
        // converting; anything but idle then fails.
        waitUntil([&] { return state.ActivityState != asConverting; });
        ASSERT_EQ(state.ActivityState, asIdle);
    }

    void equalizer(int8_t band)
    {
        // Zero-initialized, then all 32 bands of both channels get the same value.
        XA_EqualizerInfo table{};
        for (int i = 0; i < 32; ++i)
            table.left[i] = table.right[i] = band;
        decoder.SetCodecEqualizer(&table);
    }

    TempDir dir;
    AppState state;
    ProgramOptions options;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    LocalFileSystem fileSystem;
    FakeWindow window;
    InfoTexts info;
    TAudioInfo musicInfo;
    TMMWave wavInfo;
    TXaudioPlayer decoder;
    TGogoTea encoder;
    XaudioDecoderPort decoderPort{decoder};
    GogoEncoderPort encoderPort{encoder};
    StateActivity activity{state};
    // Members are built in declaration order: each port wraps the codec declared above it, and the
    // conversions use those ports.
    BatchDriver driver{state, activity, options, dialogs, shell, fileSystem, window, info};
    Mp3ToWavConversion mp3ToWav{options, decoderPort, info, musicInfo};
    WavToMp3Conversion wavToMp3{options, encoderPort, info, wavInfo, fileSystem};
    EventLink codecEvents;
};

TEST_F(LibraryBatch, ThreeMpegKindsBecomeTheirPlainDecodeWithTheEqualizerOff)
{
    // A mono MPEG-2 kind at 22050 Hz, beside the two kinds taken from the fixtures.
    const MpegKind monoMpeg2{"mono_mpeg2", 22050, 1, "lame --quiet -m m -b 32 {in} {out}"};
    QStringList sources = {makeMpeg(dir.file("src/"), mpegKind("stereo"), 2.0),
                           makeMpeg(dir.file("src/"), mpegKind("layer2"), 1.5),
                           makeMpeg(dir.file("src/"), monoMpeg2, 1.0)};
    for (const QString &s : sources) {
        ASSERT_FALSE(s.isEmpty());
        window.lists[0].rows.push_back({s, true});
    }
    // nullptr turns the equalizer off, so each output must match the reference decode sample for
    // sample.
    decoder.SetCodecEqualizer(nullptr);
    runBatch();
    EXPECT_EQ(dialogs.messages(), QStringList{"All checked MP3 files have been converted to WAV files!"});
    for (const QString &s : sources) {
        // DestinationFor puts the source's name into the WAV folder with the new extension, where
        // the driver writes.
        WavFile out = readWav(BatchDriver::DestinationFor(options.WavDir, s, ".wav"));
        Pcm reference = referenceDecode(s);
        ASSERT_TRUE(out.valid) << s.toStdString();
        EXPECT_EQ(out.rate, reference.rate);
        EXPECT_EQ(out.channels, reference.channels);
        EXPECT_EQ(out.samples, reference.samples) << s.toStdString();
    }
}

TEST_F(LibraryBatch, TheEqualizerTableSetsTheLevelAndAFlatOneChangesNoSample)
{
    QString source = makeMpeg(dir.file("src/"), mpegKind("stereo"), 2.0);
    const Pcm reference = referenceDecode(source);
    window.lists[0].rows.push_back({source, true});
    options.OutputMode = omOverwrite;
    // Two runs onto the same output: -50 first, then 0, which overwrite mode allows without a
    // question.
    for (int8_t band : {-50, 0}) {
        equalizer(band);
        runBatch();
        WavFile out = readWav(options.WavDir + "stereo.wav");
        ASSERT_TRUE(out.valid);
        ASSERT_EQ(out.samples.size(), reference.samples.size());
        if (band == 0) {
            EXPECT_EQ(out.samples, reference.samples) << "bands that change nothing are not applied at all";
        } else {
            // Example: -50 expects -5 dB, an RMS ratio of about 0.56, within half a decibel.
            const double gainDb = 20 * std::log10(rms(out.samples) / rms(reference.samples));
            EXPECT_NEAR(gainDb, band / 10.0, 0.5) << "a band value is a tenth of a decibel";
        }
    }
}

TEST_F(LibraryBatch, DamagedFileFailsAndTheNextIsConverted)
{
    // One repeated byte, named as MP3 but holding no MPEG stream.
    QString bad = dir.write("src/noise.mp3", QByteArray(20000, '\x17'));
    QString good = makeMpeg(dir.file("src/"), mpegKind("mono"), 1.0);
    window.lists[0].rows.push_back({bad, true});
    window.lists[0].rows.push_back({good, true});
    runBatch();
    EXPECT_TRUE(readWav(options.WavDir + "mono.wav").valid);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0], "Converted to WAV: 1 of 2 checked MP3 files.\n"
                                     "1 of 2 checked MP3 files could not be converted:\n"
                                     "noise.mp3: input file is not an MPEG audio stream");
    EXPECT_FALSE(QFileInfo::exists(options.WavDir + "noise.wav")) << "a failed file leaves no stub";
}

TEST_F(LibraryBatch, PcmWavFilesBecomeMp3sAtTheChosenBitrateAndModeAndCompressedOnesArePassedOver)
{
    struct Source {
        const char *name;
        Tone tone;
    };
    Tone stereo16;
    stereo16.frames = 44100 * 2;
    Tone mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    mono8.sampleRate = 22050;
    mono8.frames = 22050;
    Tone stereo24;
    stereo24.bits = 24;
    stereo24.sampleRate = 48000;
    stereo24.frames = 48000;
    const Source sources[] = {{"a.wav", stereo16}, {"b.wav", mono8}, {"c.wav", stereo24}};
    for (const Source &s : sources) {
        writeSineWav(dir.file(QString("src/") + s.name), s.tone);
        window.lists[1].rows.push_back({dir.file(QString("src/") + s.name), true});
    }
    QString adpcm = dir.file("src/adpcm.wav");
    // A hand-built RIFF whose format chunk is not PCM, with 4096 data bytes.
    writeFile(adpcm, RiffBuilder()
                         .chunk("fmt ", formatChunk(2, 2, 44100, 44100, 1024, 4, 2, QByteArray(2, 0)))
                         .chunk("data", QByteArray(4096, 1))
                         .build());
    // Inserted second, so the passed-over file sits between PCM files in the list.
    window.lists[1].rows.insert(window.lists[1].rows.begin() + 1, FakeRow{adpcm, true});
    options.Mp3Bitrate = 6; // 96 kbit/s
    options.Mp3Stereo = 2;  // joint stereo
    state.DoWhat = dwWavToMp3;
    runBatch();
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to MP3: 3 of 4 checked WAV files.\n"
                                              "1 file was not PCM WAV and was passed over"});
    EXPECT_FALSE(QFileInfo::exists(options.Mp3Dir + "adpcm.mp3"));
    for (const Source &s : sources) {
        QString mp3 = BatchDriver::DestinationFor(options.Mp3Dir, s.name, ".mp3");
        TAudioInfo probe;
        probe.LoadFromFile(mp3);
        ASSERT_GE(probe.FirstFrame, 0) << s.name;
        EXPECT_EQ(probe.FrameHdr.Bitrate, 96) << s.name;
        // Joint stereo is checked only for two-channel sources.
        if (s.tone.channels == 2) {
            EXPECT_EQ(probe.FrameHdr.ChannelMode(), 1) << s.name << " is joint stereo";
        }
        Pcm decoded = referenceDecode(mp3);
        // The decoded length may differ by up to one MPEG frame: 1152 samples per channel at 32
        // kHz and above, 576 below, so the 22050-Hz mono file gets the smaller allowance.
        const int64_t frameSamples = s.tone.sampleRate >= 32000 ? 1152 : 576;
        // Dividing by channels gives frames per channel; e.g. the two-second stereo tone expects
        // 88200 within 1152.
        EXPECT_NEAR(double(decoded.samples.size() / decoded.channels), double(s.tone.frames), double(frameSamples))
            << s.name;
    }
}

} // namespace
