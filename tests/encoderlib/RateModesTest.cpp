// Constant, variable and average bitrate on music-like input: the Info/Xing frame that opens
// every file, the frame bitrates each mode gives, and the exact length that the frame lets a
// gapless decoder (libmpg123, ffmpeg) and ffprobe find.
#include "Mp3Check.h"
#include "support/MusicLike.h"
#include "support/ReferenceTools.h"
#include "support/TempDir.h"

#include <tonebridge/gogo.h>

#include <gtest/gtest.h>

#include <QString>

using namespace tb::test;

namespace {

enum class Mode { Cbr, Vbr, Abr };

struct RateCase {
    const char *name;
    Mode mode;
    int value; // kbit/s for CBR and ABR, the quality 0..9 for VBR
    int rate;
    int sourceChannels;
    int channelMode; // MC_MODE_*
};

struct Encoded {
    int32_t last = -1;
    std::vector<uint8_t> bytes;
};

Encoded encode(const std::string &in, const std::string &out, const RateCase &c)
{
    MPGE_initializeWork();
    MPGE_setConfigure(MC_INPUTFILE, MC_INPDEV_FILE, in.c_str());
    MPGE_setConfigure(MC_OUTPUTFILE, 0, out.c_str());
    MPGE_setConfigure(MC_BITRATE, c.mode == Mode::Vbr ? 128 : c.value, nullptr);
    if (c.mode == Mode::Vbr)
        MPGE_setConfigure(MC_VBR, c.value, nullptr);
    if (c.mode == Mode::Abr)
        MPGE_setConfigure(MC_ABR, c.value, nullptr);
    MPGE_setConfigure(MC_ENCODEMODE, c.channelMode, nullptr);
    Encoded e;
    if (MPGE_detectConfigure() == MPGE_OK)
        while ((e.last = MPGE_processFrame()) == MPGE_OK) {
        }
    MPGE_closeCoder();
    MPGE_endCoder();
    e.bytes = readBytes(out);
    return e;
}

int expectedMpg123Mode(int channelMode)
{
    switch (channelMode) {
    case MC_MODE_MONO: return MPG123_M_MONO;
    case MC_MODE_STEREO: return MPG123_M_STEREO;
    case MC_MODE_DUALCHANNEL: return MPG123_M_DUAL;
    default: return MPG123_M_JOINT;
    }
}

class RateModes : public ::testing::TestWithParam<RateCase> {
protected:
    TempDir dir;
};

TEST_P(RateModes, InfoFrameBitratesAndExactLength)
{
    const RateCase &c = GetParam();
    MusicLike m;
    m.rate = c.rate;
    m.channels = c.sourceChannels;
    m.frames = c.rate * 4 + 777; // not a whole number of frames
    const std::string in = dir.file("in.wav").toStdString(), out = dir.file("out.mp3").toStdString();
    ASSERT_TRUE(writeFile(QString::fromStdString(in), musicLikeWav(m)));
    const Encoded e = encode(in, out, c);
    ASSERT_EQ(e.last, MPGE_FINISHED);

    const Mp3Frames frames = parseFrames(e.bytes);
    EXPECT_TRUE(frames.endsCleanly);
    EXPECT_EQ(frames.firstFrame, 0u);
    EXPECT_EQ(frames.infoWord, c.mode == Mode::Cbr ? "Info" : "Xing");
    const std::set<int> distinct(frames.kbps.begin(), frames.kbps.end());
    if (c.mode == Mode::Cbr) {
        EXPECT_EQ(distinct, std::set<int>{c.value});
    } else {
        EXPECT_GT(distinct.size(), 2u) << "the bitrate follows the material";
    }
    if (c.mode == Mode::Abr) {
        EXPECT_NEAR(frames.meanKbps(), c.value, c.value * 0.10);
    }

    // The gapless decode has exactly the source's samples, in the channel mode asked for.
    const DecodedMp3 d = decodeMp3(out);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.samples(), m.frames);
    EXPECT_EQ(d.modes, std::set<int>{expectedMpg123Mode(c.channelMode)});
    EXPECT_EQ(d.channels, c.channelMode == MC_MODE_MONO ? 1 : 2);
}

// Rates of all three MPEG versions, mono and stereo sources, every channel mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, RateModes,
    ::testing::Values(RateCase{"cbr128Joint44k", Mode::Cbr, 128, 44100, 2, MC_MODE_JOINT},
                      RateCase{"cbr320Stereo48k", Mode::Cbr, 320, 48000, 2, MC_MODE_STEREO},
                      RateCase{"cbr64Mono32k", Mode::Cbr, 64, 32000, 1, MC_MODE_MONO},
                      RateCase{"cbr96Dual44k", Mode::Cbr, 96, 44100, 2, MC_MODE_DUALCHANNEL},
                      RateCase{"cbr64Joint22k", Mode::Cbr, 64, 22050, 2, MC_MODE_JOINT},
                      RateCase{"cbr48Mono16k", Mode::Cbr, 48, 16000, 1, MC_MODE_MONO},
                      RateCase{"cbr24Mono8k", Mode::Cbr, 24, 8000, 1, MC_MODE_MONO},
                      RateCase{"vbr0Joint44k", Mode::Vbr, 0, 44100, 2, MC_MODE_JOINT},
                      RateCase{"vbr2Joint44k", Mode::Vbr, 2, 44100, 2, MC_MODE_JOINT},
                      RateCase{"vbr5Stereo48k", Mode::Vbr, 5, 48000, 2, MC_MODE_STEREO},
                      RateCase{"vbr9Mono44k", Mode::Vbr, 9, 44100, 1, MC_MODE_MONO},
                      RateCase{"vbr4MonoSourceAsStereo32k", Mode::Vbr, 4, 32000, 1, MC_MODE_JOINT},
                      RateCase{"vbr2Stereo22k", Mode::Vbr, 2, 22050, 2, MC_MODE_STEREO},
                      RateCase{"vbr6Mono11k", Mode::Vbr, 6, 11025, 1, MC_MODE_MONO},
                      RateCase{"abr128Joint44k", Mode::Abr, 128, 44100, 2, MC_MODE_JOINT},
                      RateCase{"abr192Stereo48k", Mode::Abr, 192, 48000, 2, MC_MODE_STEREO},
                      RateCase{"abr64Mono44k", Mode::Abr, 64, 44100, 1, MC_MODE_MONO},
                      RateCase{"abr96Dual32k", Mode::Abr, 96, 32000, 2, MC_MODE_DUALCHANNEL},
                      RateCase{"abr64Joint24k", Mode::Abr, 64, 24000, 2, MC_MODE_JOINT}),
    [](const auto &info) { return std::string(info.param.name); });

// ffmpeg takes the length from the Info/Xing frame, and decodes exactly the source's samples.
TEST(RateModesWithFfmpeg, VariableBitrateFilesHaveTheirExactLength)
{
    const QString missing = missingTool({"ffprobe", "ffmpeg"});
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is missing";
    TempDir dir;
    for (const RateCase &c : {RateCase{"vbr2", Mode::Vbr, 2, 44100, 2, MC_MODE_JOINT},
                              RateCase{"vbr7", Mode::Vbr, 7, 48000, 1, MC_MODE_MONO},
                              RateCase{"abr160", Mode::Abr, 160, 44100, 2, MC_MODE_STEREO}}) {
        MusicLike m;
        m.rate = c.rate;
        m.channels = c.sourceChannels;
        m.frames = c.rate * 7 + 123;
        const QString in = dir.file("in.wav"), out = dir.file(QString(c.name) + ".mp3");
        ASSERT_TRUE(writeFile(in, musicLikeWav(m)));
        ASSERT_EQ(encode(in.toStdString(), out.toStdString(), c).last, MPGE_FINISHED) << c.name;
        const Mp3Frames frames = parseFrames(readBytes(out.toStdString()));

        // ffprobe's duration is the Info/Xing frame's frame count, not a guess from the first
        // frame's bitrate (which is all it has for a VBR file without that frame).
        const double duration = ffprobeEntries(out, "format=duration").value("duration").toDouble();
        const double fromInfoFrame = double(frames.kbps.size()) * frames.samplesPerFrame / c.rate;
        EXPECT_NEAR(duration, fromInfoFrame, 0.000001) << c.name;
        EXPECT_NEAR(duration, double(m.frames) / c.rate, double(2 * frames.samplesPerFrame) / c.rate) << c.name;

        // ffmpeg skips the encoder delay and the padding the frame names.
        const ToolRun decoded = runTool("sh", {"-c", "ffmpeg -v error -i '" + out + "' -f s16le - | wc -c"});
        const int channels = c.channelMode == MC_MODE_MONO ? 1 : 2;
        EXPECT_EQ(decoded.output.trimmed().toLongLong(), m.frames * 2 * channels) << c.name;
    }
}

} // namespace
