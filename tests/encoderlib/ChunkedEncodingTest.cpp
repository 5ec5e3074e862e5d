// A long WAV file encoded in chunks on several threads (MC_PROCESSORS above 1): how the input is
// cut, the Info/Xing frame written for the joined stream, and the joined file itself - exact
// length through a gapless decoder, no worse than one encoder's, no seam at the joins, a valid
// stream by mp3val - in every rate mode, at the rates of all three MPEG versions, mono and
// stereo; an abort or a failure leaves nothing behind, and encodings side by side give the
// same bytes as one at a time.
#include "../../codeclibs/encoder/ChunkPlan.h"
#include "../../codeclibs/encoder/StreamTag.h"
#include "Mp3Check.h"
#include "support/MusicLike.h"
#include "support/ReferenceTools.h"
#include "support/TempDir.h"

#include <tonebridge/gogo.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <memory>
#include <thread>

using namespace tb::test;
using tb::encoder::ChunkLimits;
using tb::encoder::ChunkPlan;
using tb::encoder::planChunks;

namespace {

constexpr int EncoderDelay = 576; // LAME's
constexpr int DecoderDelay = 529; // of the Layer III synthesis

// --- The test signal ----------------------------------------------------------------------

// Interleaved 16-bit samples of `seconds` in turns of two seconds each: a logarithmic sweep
// (upwards on the left, downwards on the right), pink noise under swelling tones, silence, and
// a tone burst with sharp attacks, so that the joins meet every kind of material.
std::vector<int16_t> testSignal(int rate, int channels, double seconds)
{
    const int64_t frames = std::llround(seconds * rate);
    MusicLike music;
    music.rate = rate;
    music.channels = channels;
    music.frames = frames;
    const std::vector<int16_t> noise = musicLikeSamples(music);
    std::vector<int16_t> out(static_cast<size_t>(frames * channels));
    const double pi = 3.14159265358979323846, low = 40, high = std::min(16000.0, rate * 0.45);
    for (int64_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const int part = static_cast<int>(t / 2) % 4;
        const double u = std::fmod(t, 2.0) / 2.0; // 0..1 within the part
        for (int c = 0; c < channels; ++c) {
            double x = 0;
            if (part == 0) {
                // Phase of a sweep from `low` to `high` over two seconds.
                const double k = std::log(high / low), from = c == 0 ? low : high, dir = c == 0 ? 1 : -1;
                x = 0.5 * std::sin(2 * pi * from * 2.0 / (dir * k) * (std::exp(dir * k * u) - 1));
            } else if (part == 1) {
                x = noise[static_cast<size_t>(i * channels + c)] / 32768.0;
            } else if (part == 3) {
                const double beat = std::fmod(t, 0.25);
                x = 0.6 * std::exp(-beat * 30) * std::sin(2 * pi * (c == 0 ? 880 : 1320) * t);
            }
            out[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(std::lround(std::clamp(x, -1.0, 1.0) * 32767));
        }
    }
    return out;
}

// A WAV image of the samples with a title in a LIST/INFO chunk (so the MP3 gets tags too).
QByteArray wavOf(const std::vector<int16_t> &samples, int rate, int channels)
{
    QByteArray pcm;
    pcm.reserve(static_cast<qsizetype>(samples.size() * 2));
    for (int16_t s : samples)
        appendLE(pcm, static_cast<uint16_t>(s), 2);
    Tone format;
    format.sampleRate = rate;
    format.channels = channels;
    format.bits = 16;
    QByteArray info("INFO");
    info.append("INAM");
    appendLE(info, 6, 4);
    info.append("Joins", 6);
    return RiffBuilder().chunk("fmt ", formatChunk(format)).chunk("LIST", info).chunk("data", pcm).build();
}

// --- Encoding through the C interface -----------------------------------------------------

struct Settings {
    int bitrate = 128; // constant bitrate
    int vbr = -1;      // 0..9, or -1
    int abr = 0;       // average kbit/s, or 0
    int mode = MC_MODE_JOINT;
    int processors = 1;
};

struct WorkDeleter {
    void operator()(MPGE_WORK *w) const { MPGE_deleteWork(w); }
};
using Work = std::unique_ptr<MPGE_WORK, WorkDeleter>;

int32_t prepare(MPGE_WORK *work, const std::string &in, const std::string &out, const Settings &s)
{
    MPGE_initializeWorkEx(work);
    MPGE_setConfigureEx(work, MC_INPUTFILE, MC_INPDEV_FILE, in.c_str());
    MPGE_setConfigureEx(work, MC_OUTPUTFILE, 0, out.c_str());
    MPGE_setConfigureEx(work, MC_BITRATE, s.bitrate, nullptr);
    if (s.vbr >= 0)
        MPGE_setConfigureEx(work, MC_VBR, s.vbr, nullptr);
    if (s.abr > 0)
        MPGE_setConfigureEx(work, MC_ABR, s.abr, nullptr);
    MPGE_setConfigureEx(work, MC_ENCODEMODE, s.mode, nullptr);
    MPGE_setConfigureEx(work, MC_PROCESSORS, s.processors, nullptr);
    return MPGE_detectConfigureEx(work);
}

struct Encoded {
    int32_t last = -1;
    int32_t steps = 0;       // MG_FRAMES
    int32_t okSteps = 0;     // MPGE_OK returns before the last
    std::vector<uint8_t> bytes;
};

Encoded encode(const std::string &in, const std::string &out, const Settings &s)
{
    Work work(MPGE_createWork());
    Encoded e;
    if (prepare(work.get(), in, out, s) == MPGE_OK) {
        MPGE_getConfigureEx(work.get(), MG_FRAMES, &e.steps);
        while ((e.last = MPGE_processFrameEx(work.get())) == MPGE_OK)
            ++e.okSteps;
    }
    MPGE_closeCoderEx(work.get());
    MPGE_endCoderEx(work.get());
    e.bytes = readBytes(out);
    return e;
}

// The plan the library follows for a WAV of `samples` at an MPEG rate.
ChunkPlan planFor(int64_t samples, int rate, int processors)
{
    return planChunks(samples, rate >= 32000 ? 1152 : 576, EncoderDelay, processors, ChunkLimits::forRate(rate));
}

// --- Reading the Info/Xing frame ------------------------------------------------------------

uint32_t bigEndian(const uint8_t *p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// CRC-16 with the polynomial x^16 + x^15 + x^2 + 1, bit-reversed, as the LAME tag uses it;
// written out bit by bit here to check the library's table-driven one.
uint16_t crc16(const uint8_t *bytes, size_t size, uint16_t crc = 0)
{
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

struct LameTag {
    bool found = false;
    std::string word;
    size_t frameLength = 0;
    uint32_t frames = 0, bytes = 0;
    std::vector<uint8_t> toc;
    int delay = 0, padding = 0;
    uint32_t musicLength = 0;
    uint16_t musicCrc = 0, tagCrc = 0;
    uint16_t tagCrcComputed = 0;
};

LameTag readLameTag(const std::vector<uint8_t> &file, const Mp3Frames &frames)
{
    LameTag t;
    const uint8_t *f = file.data() + frames.firstFrame;
    const bool mpeg1 = ((f[1] >> 3) & 3) == 3, mono = (f[3] >> 6) == 3;
    const size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    t.frameLength = frameLength(f, file.size() - frames.firstFrame);
    if (t.frameLength < at + 156)
        return t;
    const uint8_t *x = f + at;
    t.word.assign(reinterpret_cast<const char *>(x), 4);
    t.found = (t.word == "Xing" || t.word == "Info") && std::memcmp(x + 120, "LAME", 4) == 0;
    t.frames = bigEndian(x + 8, 4);
    t.bytes = bigEndian(x + 12, 4);
    t.toc.assign(x + 16, x + 116);
    const uint32_t delayPadding = bigEndian(x + 141, 3);
    t.delay = static_cast<int>(delayPadding >> 12);
    t.padding = static_cast<int>(delayPadding & 0xFFF);
    t.musicLength = bigEndian(x + 148, 4);
    t.musicCrc = static_cast<uint16_t>(bigEndian(x + 152, 2));
    t.tagCrc = static_cast<uint16_t>(bigEndian(x + 154, 2));
    t.tagCrcComputed = crc16(f, at + 154);
    return t;
}

// The audio frames after the Info/Xing frame: their offsets in the file and the bytes they span.
struct AudioFrames {
    std::vector<size_t> offsets;
    size_t begin = 0, end = 0;
};

AudioFrames audioFrames(const std::vector<uint8_t> &file, const Mp3Frames &frames)
{
    AudioFrames a;
    size_t at = frames.firstFrame + frameLength(file.data() + frames.firstFrame, file.size() - frames.firstFrame);
    a.begin = at;
    for (size_t length; at < file.size() && (length = frameLength(file.data() + at, file.size() - at)) > 0;
         at += length)
        a.offsets.push_back(at);
    a.end = at;
    return a;
}

// Every figure of the Info/Xing frame describes the stream that follows it.
void expectTagDescribesStream(const std::vector<uint8_t> &file, int64_t sourceSamples, const char *what)
{
    const Mp3Frames frames = parseFrames(file);
    ASSERT_TRUE(frames.endsCleanly) << what;
    const LameTag tag = readLameTag(file, frames);
    ASSERT_TRUE(tag.found) << what;
    const AudioFrames audio = audioFrames(file, frames);
    EXPECT_EQ(tag.frames, audio.offsets.size()) << what;
    EXPECT_EQ(tag.frames, frames.kbps.size()) << what;
    const uint32_t streamBytes = static_cast<uint32_t>(audio.end - frames.firstFrame);
    EXPECT_EQ(tag.bytes, streamBytes) << what;
    EXPECT_EQ(tag.musicLength, streamBytes) << what;
    EXPECT_EQ(tag.delay, EncoderDelay) << what;
    EXPECT_EQ(int64_t(tag.frames) * frames.samplesPerFrame - tag.delay - tag.padding, sourceSamples) << what;
    EXPECT_EQ(tag.musicCrc, crc16(file.data() + audio.begin, audio.end - audio.begin)) << what;
    EXPECT_EQ(tag.tagCrc, tag.tagCrcComputed) << what;
    // The seek table: entry i is where i % of the frames begin, as a 256th of the stream.
    ASSERT_EQ(tag.toc.size(), 100u);
    EXPECT_EQ(tag.toc[0], 0) << what;
    size_t largest = 0;
    for (size_t i = 0; i + 1 < audio.offsets.size(); ++i)
        largest = std::max(largest, audio.offsets[i + 1] - audio.offsets[i]);
    for (size_t i = 1; i < 100; ++i) {
        EXPECT_GE(tag.toc[i], tag.toc[i - 1]) << what << " entry " << i;
        const size_t frame = i * audio.offsets.size() / 100;
        const double actual = double(audio.offsets[frame] - frames.firstFrame);
        EXPECT_NEAR(tag.toc[i] / 256.0 * streamBytes, actual, streamBytes / 256.0 + 2.0 * largest) << what << " entry " << i;
    }
}

double snrDb(const std::vector<int16_t> &source, int channels, const DecodedMp3 &d)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < d.left.size(); ++i)
        for (int c = 0; c < channels; ++c) {
            const double s = source[i * channels + c] / 32768.0;
            const double e = s - (c == 0 ? d.left[i] : d.right[i]);
            signal += s * s;
            noise += e * e;
        }
    return 10 * std::log10(signal / std::max(noise, 1e-30));
}

// --- How the input is cut -----------------------------------------------------------------

TEST(ChunkPlans, ASixtySecondInputIsCutIntoEightOrMoreChunksOfFiveSecondsAtLeast)
{
    for (int processors : {2, 3, 4, 8, 64}) {
        const int64_t samples = 60 * 44100;
        const ChunkPlan plan = planFor(samples, 44100, processors);
        ASSERT_GE(plan.chunks(), 8u) << processors;
        EXPECT_EQ(plan.totalFrames, (samples + 576 + 576 + 1151) / 1152) << processors;
        EXPECT_EQ(plan.first[0], 0);
        for (size_t i = 0; i < plan.chunks(); ++i) {
            EXPECT_GE(plan.end(i) - plan.first[i], 5 * 44100 / 1152) << i;
            EXPECT_LE(plan.end(i) - plan.first[i], 30 * 44100 / 1152 + 1) << i;
            // The pre-roll: the encoder delay rounded up to frames and four granules more.
            EXPECT_EQ(plan.inputBegin(i), i == 0 ? 0 : (plan.first[i] - 3) * 1152) << i;
            EXPECT_LE(plan.inputEnd(i), samples) << i;
            if (i + 1 < plan.chunks()) { // one frame of post-roll
                EXPECT_EQ(plan.postRollFrames, 1);
                EXPECT_EQ(plan.inputEnd(i), (plan.end(i) + 1) * 1152 - EncoderDelay) << i;
            } else {
                EXPECT_EQ(plan.inputEnd(i), samples);
            }
        }
    }
}

TEST(ChunkPlans, ShortInputsAndOneProcessorAreNotCut)
{
    EXPECT_EQ(planFor(30 * 44100 - 1, 44100, 8).chunks(), 1u);
    EXPECT_EQ(planFor(3600 * 44100, 44100, 1).chunks(), 1u);
    EXPECT_GE(planFor(30 * 44100, 44100, 2).chunks(), 2u);
}

TEST(ChunkPlans, AnHourForTwoProcessorsIsCutIntoChunksOfAtMostThirtySeconds)
{
    const ChunkPlan plan = planFor(int64_t(3600) * 44100, 44100, 2);
    EXPECT_GE(plan.chunks(), 120u);
    for (size_t i = 0; i < plan.chunks(); ++i)
        EXPECT_LE(plan.end(i) - plan.first[i], 30 * 44100 / 1152 + 1);
}

TEST(ChunkPlans, MpegTwoFramesHaveLongerPreAndPostRollsInFrames)
{
    const ChunkPlan plan = planFor(40 * 22050, 22050, 2);
    ASSERT_GE(plan.chunks(), 2u);
    EXPECT_EQ(plan.samplesPerFrame, 576);
    EXPECT_EQ(plan.preRollFrames, 5); // 576 + 2304 samples
    EXPECT_EQ(plan.inputBegin(1), (plan.first[1] - 5) * 576);
    // LAME's look-ahead of 752 samples past a frame comes from the input, not the final flush.
    EXPECT_EQ(plan.postRollFrames, 2);
    EXPECT_EQ(plan.inputEnd(0), (plan.end(0) + 2) * 576 - EncoderDelay);
}

// --- The Info/Xing frame of a joined stream -------------------------------------------------

// The figures StreamTag counts are LAME's own: given the frames of a stream one LAME encoder
// wrote, it gives back that encoder's frame byte for byte.
TEST(StreamTags, TheFramesOfOneEncoderGiveBackItsOwnInfoFrame)
{
    TempDir dir;
    struct Case {
        const char *name;
        Settings settings;
        int rate, channels;
        double seconds;
    };
    const Case cases[] = {{"cbr128", {}, 44100, 2, 20.3},
                          {"vbr2", {128, 2, 0, MC_MODE_JOINT, 1}, 44100, 2, 26},
                          {"abr96Mono22k", {128, -1, 96, MC_MODE_MONO, 1}, 22050, 1, 9.1},
                          {"vbr6Mono8k", {128, 6, 0, MC_MODE_MONO, 1}, 8000, 1, 7}};
    for (const Case &c : cases) {
        const QString in = dir.file("in.wav"), out = dir.file(QString(c.name) + ".mp3");
        ASSERT_TRUE(writeFile(in, wavOf(testSignal(c.rate, c.channels, c.seconds), c.rate, c.channels)));
        const Encoded e = encode(in.toStdString(), out.toStdString(), c.settings);
        ASSERT_EQ(e.last, MPGE_FINISHED) << c.name;
        const Mp3Frames frames = parseFrames(e.bytes);
        const AudioFrames audio = audioFrames(e.bytes, frames);
        const LameTag lame = readLameTag(e.bytes, frames);
        ASSERT_TRUE(lame.found) << c.name;

        tb::encoder::StreamTag tag;
        for (size_t i = 0; i < audio.offsets.size(); ++i) {
            const size_t end = i + 1 < audio.offsets.size() ? audio.offsets[i + 1] : audio.end;
            tag.sawFrame(e.bytes.data() + audio.offsets[i], end - audio.offsets[i]);
        }
        const std::vector<uint8_t> original(e.bytes.begin() + static_cast<long>(frames.firstFrame),
                                            e.bytes.begin() + static_cast<long>(audio.begin));
        // Blank every figure the tag rewrites, so that none survives from the original.
        std::vector<uint8_t> frame = original;
        ASSERT_EQ(original.size(), lame.frameLength);
        const size_t at = 4 + size_t(c.channels == 1 ? (c.rate >= 32000 ? 17 : 9) : (c.rate >= 32000 ? 32 : 17));
        std::fill(frame.begin() + static_cast<long>(at + 8), frame.begin() + static_cast<long>(at + 116), 0);
        std::fill(frame.begin() + static_cast<long>(at + 141), frame.begin() + static_cast<long>(at + 144), 0);
        std::fill(frame.begin() + static_cast<long>(at + 148), frame.begin() + static_cast<long>(at + 156), 0);
        ASSERT_TRUE(tag.rewrite(frame, lame.delay, lame.padding)) << c.name;
        EXPECT_EQ(frame, original) << c.name;
        EXPECT_EQ(tb::encoder::lameCrc16(e.bytes.data() + audio.begin, audio.end - audio.begin),
                  crc16(e.bytes.data() + audio.begin, audio.end - audio.begin));
    }
}

TEST(StreamTags, AFrameThatIsNoLameTagIsLeftAlone)
{
    tb::encoder::StreamTag tag;
    std::vector<uint8_t> notAFrame(417, 0);
    EXPECT_FALSE(tag.rewrite(notAFrame, 576, 1000));
    std::vector<uint8_t> audioFrame(417, 0);
    audioFrame[0] = 0xFF;
    audioFrame[1] = 0xFB;
    audioFrame[2] = 0x92; // 128 kbit/s, 44.1 kHz, padded: 418 bytes
    EXPECT_FALSE(tag.rewrite(audioFrame, 576, 1000));
    audioFrame.resize(418);
    EXPECT_FALSE(tag.rewrite(audioFrame, 576, 1000)) << "no Info/Xing word";
}

// --- Joined files ---------------------------------------------------------------------------

// mp3val finds nothing to report about the file (only what it tells of every file); false when
// mp3val is missing.
bool mp3valFindsNothing(const std::string &path, const char *what)
{
    if (!missingTool({"mp3val"}).isEmpty())
        return false;
    const ToolRun check = runTool("mp3val", {QString::fromStdString(path)});
    EXPECT_EQ(check.exitCode, 0) << what;
    for (const QString &line : check.output.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("INFO:") || line.startsWith("Analyzing") || line.startsWith("Done"))
            << what << ": " << line.toStdString();
    return true;
}

class Chunked : public ::testing::Test {
protected:
    TempDir dir;
};

// The 60-second signal at 128 kbit/s: one encoder against chunks on several threads.
TEST_F(Chunked, SixtySecondsInEightOrMoreChunksDecodeLikeOneEncoderWithoutASeam)
{
    const int rate = 44100, channels = 2;
    const std::vector<int16_t> source = testSignal(rate, channels, 60);
    const int64_t samples = static_cast<int64_t>(source.size() / channels);
    const QString in = dir.file("sixty.wav");
    ASSERT_TRUE(writeFile(in, wavOf(source, rate, channels)));
    const std::string serialPath = dir.file("serial.mp3").toStdString(), chunkedPath = dir.file("chunked.mp3").toStdString();
    Settings one;
    Settings several = one;
    several.processors = 2;
    const ChunkPlan plan = planFor(samples, rate, several.processors);
    ASSERT_GE(plan.chunks(), 8u);

    const Encoded serial = encode(in.toStdString(), serialPath, one);
    const Encoded chunked = encode(in.toStdString(), chunkedPath, several);
    ASSERT_EQ(serial.last, MPGE_FINISHED);
    ASSERT_EQ(chunked.last, MPGE_FINISHED);
    EXPECT_NE(serial.bytes, chunked.bytes) << "the chunks were encoded apart";
    // MG_FRAMES is the number of steps, frame by frame, as with one encoder.
    EXPECT_EQ(chunked.steps, serial.steps);
    EXPECT_EQ(chunked.okSteps + 1, chunked.steps);

    // The constant bitrate file is as large as one encoder's, to a few bytes of padding per chunk.
    EXPECT_NEAR(double(chunked.bytes.size()), double(serial.bytes.size()), serial.bytes.size() * 0.005);
    expectTagDescribesStream(chunked.bytes, samples, "chunked");
    EXPECT_EQ(parseFrames(chunked.bytes).kbps.size(), size_t(plan.totalFrames));

    // libmpg123 decodes exactly the source's samples, gaplessly.
    const DecodedMp3 a = decodeMp3(serialPath), b = decodeMp3(chunkedPath);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    ASSERT_EQ(a.samples(), samples);
    ASSERT_EQ(b.samples(), samples);
    const double serialSnr = snrDb(source, channels, a), chunkedSnr = snrDb(source, channels, b);
    EXPECT_GT(serialSnr, 10.0);
    EXPECT_NEAR(chunkedSnr, serialSnr, 0.5);

    // No seam: the largest error within 128 samples of a join is no larger than elsewhere. A join
    // between frames f - 1 and f decodes at sample f * 1152 less the encoder's and the decoder's delay.
    std::vector<bool> nearJoin(static_cast<size_t>(samples), false);
    for (size_t k = 1; k < plan.chunks(); ++k) {
        const int64_t join = plan.first[k] * 1152 - EncoderDelay - DecoderDelay;
        for (int64_t i = std::max<int64_t>(0, join - 128); i <= std::min(samples - 1, join + 128); ++i)
            nearJoin[static_cast<size_t>(i)] = true;
    }
    double atJoins = 0, elsewhere = 0;
    for (int64_t i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c) {
            const double e = std::abs(source[static_cast<size_t>(i * channels + c)] / 32768.0 -
                                      (c == 0 ? b.left : b.right)[static_cast<size_t>(i)]);
            (nearJoin[static_cast<size_t>(i)] ? atJoins : elsewhere) = std::max(nearJoin[static_cast<size_t>(i)] ? atJoins : elsewhere, e);
        }
    EXPECT_GT(elsewhere, 0.0);
    EXPECT_LE(atJoins, 1.05 * elsewhere);
    // And at each join the error is that of one encoder at the same place (the peak elsewhere
    // is the loudest passage's; this compares like with like).
    auto peakError = [&](const DecodedMp3 &d, int64_t from, int64_t to) {
        double peak = 0;
        for (int64_t i = std::max<int64_t>(0, from); i <= std::min(samples - 1, to); ++i)
            for (int c = 0; c < channels; ++c)
                peak = std::max(peak, std::abs(source[static_cast<size_t>(i * channels + c)] / 32768.0 -
                                               (c == 0 ? d.left : d.right)[static_cast<size_t>(i)]));
        return peak;
    };
    double worstRatio = 0;
    for (size_t k = 1; k < plan.chunks(); ++k) {
        const int64_t join = plan.first[k] * 1152 - EncoderDelay - DecoderDelay;
        const double one = peakError(a, join - 128, join + 128), joined = peakError(b, join - 128, join + 128);
        worstRatio = std::max(worstRatio, joined / std::max(one, 1.0 / 32768));
    }
    EXPECT_LE(worstRatio, 1.05);
    std::printf("%zu chunks; SNR one encoder %.2f dB, chunks %.2f dB; peak error at the joins %.4f, elsewhere %.4f, "
                "at most %.3fx one encoder's at a join; bytes one encoder %zu, chunks %zu\n",
                plan.chunks(), serialSnr, chunkedSnr, atJoins, elsewhere, worstRatio, serial.bytes.size(),
                chunked.bytes.size());

    if (!mp3valFindsNothing(chunkedPath, "chunked"))
        GTEST_SKIP() << "mp3val is missing";
}

struct ModeCase {
    const char *name;
    Settings settings;
    int rate;
    int sourceChannels;
};

class ChunkedModes : public ::testing::TestWithParam<ModeCase> {
protected:
    TempDir dir;
};

// Every rate mode, MPEG-1, 2 and 2.5 rates, mono and stereo: the joined file decodes to exactly
// the source's samples, its Info/Xing frame (with its seek table) describes it, and its
// quality is that of one encoder.
TEST_P(ChunkedModes, JoinedFilesHaveTheExactLengthAndAValidInfoFrame)
{
    const ModeCase &c = GetParam();
    const std::vector<int16_t> source = testSignal(c.rate, c.sourceChannels, 33.3);
    const int64_t samples = static_cast<int64_t>(source.size()) / c.sourceChannels;
    const QString in = dir.file("in.wav");
    ASSERT_TRUE(writeFile(in, wavOf(source, c.rate, c.sourceChannels)));
    Settings one = c.settings;
    one.processors = 1;
    ASSERT_GE(planFor(samples, c.rate, c.settings.processors).chunks(), 2u);
    const Encoded serial = encode(in.toStdString(), dir.file("serial.mp3").toStdString(), one);
    const Encoded chunked = encode(in.toStdString(), dir.file("chunked.mp3").toStdString(), c.settings);
    ASSERT_EQ(serial.last, MPGE_FINISHED);
    ASSERT_EQ(chunked.last, MPGE_FINISHED);
    EXPECT_NE(serial.bytes, chunked.bytes);
    EXPECT_EQ(chunked.okSteps + 1, chunked.steps);

    const Mp3Frames frames = parseFrames(chunked.bytes);
    EXPECT_EQ(frames.infoWord, c.settings.vbr < 0 && c.settings.abr == 0 ? "Info" : "Xing");
    if (c.settings.vbr >= 0 || c.settings.abr > 0) {
        const std::set<int> distinct(frames.kbps.begin(), frames.kbps.end());
        EXPECT_GT(distinct.size(), 2u);
    }
    expectTagDescribesStream(chunked.bytes, samples, c.name);
    mp3valFindsNothing(dir.file("chunked.mp3").toStdString(), c.name);

    const DecodedMp3 a = decodeMp3(dir.file("serial.mp3").toStdString());
    const DecodedMp3 b = decodeMp3(dir.file("chunked.mp3").toStdString());
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.samples(), samples);
    EXPECT_EQ(b.rate, c.rate);
    EXPECT_EQ(b.channels, a.channels);
    if (c.sourceChannels == b.channels) {
        EXPECT_NEAR(snrDb(source, c.sourceChannels, b), snrDb(source, c.sourceChannels, a), 0.5) << c.name;
    }
    // What the joins cost: the reservoir left over at the end of every chunk but the last, and
    // the first frame of every chunk but the first, which cannot draw on the reservoir.
    if (c.sourceChannels == b.channels)
        std::printf("%s: SNR one encoder %.2f dB, chunks %.2f dB; size ratio %.4f\n", c.name,
                    snrDb(source, c.sourceChannels, a), snrDb(source, c.sourceChannels, b),
                    double(chunked.bytes.size()) / double(serial.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedModes,
    ::testing::Values(ModeCase{"cbr128Joint44k", {128, -1, 0, MC_MODE_JOINT, 2}, 44100, 2},
                      ModeCase{"cbr320Stereo48k", {320, -1, 0, MC_MODE_STEREO, 3}, 48000, 2},
                      ModeCase{"cbr64Mono32k", {64, -1, 0, MC_MODE_MONO, 4}, 32000, 1},
                      ModeCase{"cbr64Joint22k", {64, -1, 0, MC_MODE_JOINT, 2}, 22050, 2},
                      ModeCase{"cbr32Mono8k", {32, -1, 0, MC_MODE_MONO, 2}, 8000, 1},
                      ModeCase{"vbr2Joint44k", {128, 2, 0, MC_MODE_JOINT, 2}, 44100, 2},
                      ModeCase{"vbr5MonoOfStereo48k", {128, 5, 0, MC_MODE_MONO, 2}, 48000, 2},
                      ModeCase{"vbr4Stereo16k", {128, 4, 0, MC_MODE_STEREO, 2}, 16000, 2},
                      ModeCase{"vbr7Mono11k", {128, 7, 0, MC_MODE_MONO, 8}, 11025, 1},
                      ModeCase{"abr160Joint44k", {128, -1, 160, MC_MODE_JOINT, 2}, 44100, 2},
                      ModeCase{"abr96Dual32k", {128, -1, 96, MC_MODE_DUALCHANNEL, 2}, 32000, 2},
                      ModeCase{"abr48Mono24k", {128, -1, 48, MC_MODE_MONO, 2}, 24000, 1},
                      ModeCase{"abr32Joint12k", {128, -1, 32, MC_MODE_JOINT, 2}, 12000, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// One processor, a short input or one that LAME resamples: one encoder, byte for byte.
TEST_F(Chunked, ShortOrResampledInputsAreEncodedInOnePiece)
{
    struct Case {
        const char *name;
        int rate;
        double seconds;
        Settings settings;
    };
    for (const Case &c : {Case{"short", 44100, 29.9, {128, -1, 0, MC_MODE_JOINT, 4}},
                          Case{"resampled", 96000, 31, {128, -1, 0, MC_MODE_JOINT, 2}},
                          Case{"lowBitrateResampled", 44100, 31, {8, -1, 0, MC_MODE_MONO, 2}}}) {
        const QString in = dir.file(QString(c.name) + ".wav");
        ASSERT_TRUE(writeFile(in, wavOf(testSignal(c.rate, 2, c.seconds), c.rate, 2)));
        Settings one = c.settings;
        one.processors = 1;
        const Encoded a = encode(in.toStdString(), dir.file("one.mp3").toStdString(), one);
        const Encoded b = encode(in.toStdString(), dir.file("several.mp3").toStdString(), c.settings);
        ASSERT_EQ(a.last, MPGE_FINISHED) << c.name;
        EXPECT_EQ(b.last, MPGE_FINISHED) << c.name;
        EXPECT_EQ(a.bytes, b.bytes) << c.name;
    }
}

// Two chunked encodings in two work areas at once give the bytes of each alone.
TEST_F(Chunked, EncodingsSideBySideEqualOneAtATime)
{
    const QString in1 = dir.file("a.wav"), in2 = dir.file("b.wav");
    ASSERT_TRUE(writeFile(in1, wavOf(testSignal(44100, 2, 40), 44100, 2)));
    ASSERT_TRUE(writeFile(in2, wavOf(testSignal(32000, 1, 35), 32000, 1)));
    const Settings s1{128, -1, 0, MC_MODE_JOINT, 2}, s2{128, 3, 0, MC_MODE_MONO, 3};
    const Encoded alone1 = encode(in1.toStdString(), dir.file("a1.mp3").toStdString(), s1);
    const Encoded alone2 = encode(in2.toStdString(), dir.file("b1.mp3").toStdString(), s2);
    ASSERT_EQ(alone1.last, MPGE_FINISHED);
    ASSERT_EQ(alone2.last, MPGE_FINISHED);
    Encoded together1, together2;
    std::thread t1([&] { together1 = encode(in1.toStdString(), dir.file("a2.mp3").toStdString(), s1); });
    std::thread t2([&] { together2 = encode(in2.toStdString(), dir.file("b2.mp3").toStdString(), s2); });
    t1.join();
    t2.join();
    EXPECT_EQ(together1.last, MPGE_FINISHED);
    EXPECT_EQ(together2.last, MPGE_FINISHED);
    EXPECT_EQ(together1.bytes, alone1.bytes);
    EXPECT_EQ(together2.bytes, alone2.bytes);
    // And an encoding made again is the same too: the chunks do not depend on which thread took them.
    EXPECT_EQ(encode(in1.toStdString(), dir.file("a3.mp3").toStdString(), s1).bytes, alone1.bytes);
}

QStringList filesIn(const TempDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Closing in the middle (the user's Stop), deleting the work area, or a source that vanishes:
// nothing is left under the MP3's name, and no temporary file either.
TEST_F(Chunked, AnAbortOrAFailureMidwayLeavesNoFile)
{
    const QString in = dir.file("in.wav");
    ASSERT_TRUE(writeFile(in, wavOf(testSignal(44100, 2, 45), 44100, 2)));
    const std::string out = dir.file("out.mp3").toStdString();
    const Settings s{128, 2, 0, MC_MODE_JOINT, 2};

    for (int steps : {0, 1, 300, 1500}) {
        Work work(MPGE_createWork());
        ASSERT_EQ(prepare(work.get(), in.toStdString(), out, s), MPGE_OK);
        for (int i = 0; i < steps; ++i)
            ASSERT_EQ(MPGE_processFrameEx(work.get()), MPGE_OK) << i;
        EXPECT_EQ(MPGE_closeCoderEx(work.get()), MPGE_OK);
        EXPECT_EQ(MPGE_processFrameEx(work.get()), MPGE_ERR_STATE);
        EXPECT_EQ(filesIn(dir), QStringList{"in.wav"}) << steps;
    }
    {
        Work work(MPGE_createWork());
        ASSERT_EQ(prepare(work.get(), in.toStdString(), out, s), MPGE_OK);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(MPGE_processFrameEx(work.get()), MPGE_OK);
    } // deleted while its threads encode
    EXPECT_EQ(filesIn(dir), QStringList{"in.wav"});

    // The WAV file loses its samples while the chunks are read.
    const QString copy = dir.file("copy.wav");
    ASSERT_TRUE(QFile::copy(in, copy));
    Work work(MPGE_createWork());
    ASSERT_EQ(prepare(work.get(), copy.toStdString(), out, s), MPGE_OK);
    ASSERT_EQ(MPGE_processFrameEx(work.get()), MPGE_OK);
    ASSERT_TRUE(QFile::resize(copy, 100000));
    int32_t r;
    while ((r = MPGE_processFrameEx(work.get())) == MPGE_OK) {
    }
    EXPECT_EQ(r, MPGE_ERR_READ);
    char why[256] = {};
    ASSERT_EQ(MPGE_getLastErrorEx(work.get(), why, sizeof why), MPGE_OK);
    EXPECT_EQ(std::string(why).rfind("cannot read the WAV file", 0), 0u) << why;
    EXPECT_EQ(MPGE_processFrameEx(work.get()), MPGE_ERR_STATE);
    MPGE_closeCoderEx(work.get());
    EXPECT_EQ(filesIn(dir), (QStringList{"copy.wav", "in.wav"}));
}

} // namespace
