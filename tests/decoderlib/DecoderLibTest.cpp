/*
 * Drives the decoder library end to end through a DecoderSession: commands go to one player, the
 * notifications it posts back are kept as Notes, and each test waits on those notes before
 * checking what reached the disk. Written WAV files are compared sample for sample with a
 * reference decode of the same fixture, so any change in format, length or data shows. The cases
 * cover each MPEG kind, progress reports, seeking, the equalizer, refused inputs and outputs,
 * failures part way through that must leave the destination as it was, real-time playback, and the
 * library's query and refusal answers.
 */
#include "DecoderSession.h"
#include "MpegFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/HeldThreads.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tb::test;

namespace {

// Each test gets a fresh instance, so every test has its own temporary folder and its own player
// session; nothing carries over between tests.
class DecoderLib : public ::testing::Test {
protected:
    // Holds the fixtures and outputs of one test; names() lists it to catch leftover temporaries.
    TempDir dir;
    // One player for the whole test; several tests send to it again after a failure to show that
    // it still converts the next file.
    DecoderSession session;

    // OutputOpen wav:<out>, InputOpen <in>, Play, then waits for the end of the input.
    bool convert(const QString &in, const QString &out)
    {
        // Cleared first so that the checks after a conversion see only this conversion's
        // notifications, not the end of an earlier one.
        session.clearNotes();
        session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + out.toStdString());
        session.send(XA_MSG_COMMAND_INPUT_OPEN, in.toStdString());
        session.send(XA_MSG_COMMAND_PLAY);
        // The result is what waitForState gives for the EOF state, so a conversion that stops on
        // an error or is never finished does not count as a success.
        return session.waitForState(XA_PLAYER_STATE_EOF);
    }

    // Opens both ends and holds the player paused with its output begun, before it can finish
    // (Pause follows Play before the player takes either).
    void startHeld(const QString &in, const QString &out)
    {
        session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + out.toStdString());
        session.send(XA_MSG_COMMAND_INPUT_OPEN, in.toStdString());
        session.send(XA_MSG_COMMAND_PLAY);
        // Pause is queued right behind Play, so the player is held long before it could finish
        // even a long file; the PAUSED state confirms the hold took.
        session.send(XA_MSG_COMMAND_PAUSE);
        ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_PAUSED));
    }

    // Every name in the folder, hidden ones included: nothing half-written may be left behind.
    QStringList names() const
    {
        // Hidden entries are included because an unfinished output lives under a name beginning
        // with a dot, as StopWhileDecodingRemovesWhatWasWritten shows.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }

    // Checks both the header and the data of a written WAV against the reference decode of the
    // MPEG file it came from.
    void expectWavEqualsReference(const QString &wavPath, const QString &mpegPath)
    {
        Pcm expected = referenceDecode(mpegPath);
        // An empty reference would let an empty WAV pass the comparisons below, so it is ruled out
        // first.
        ASSERT_FALSE(expected.samples.empty());
        WavFile wav = readWav(wavPath);
        ASSERT_TRUE(wav.valid);
        // Format tag 1 is plain PCM, with 16 bits per sample.
        EXPECT_EQ(wav.formatTag, 1);
        EXPECT_EQ(wav.bits, 16u);
        EXPECT_EQ(wav.rate, expected.rate);
        EXPECT_EQ(wav.channels, expected.channels);
        // Two bytes per 16-bit sample: a reference of 132300 samples must give a data chunk of
        // 264600 bytes.
        EXPECT_EQ(wav.dataSize, expected.samples.size() * 2);
        // The RIFF size counts everything after the 'RIFF' tag and the size field itself, 8 bytes
        // in all; a 264644-byte file must say 264636.
        EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
        EXPECT_EQ(wav.samples, expected.samples);
    }
};

// --- Decoding into WAV files -------------------------------------------------------------------

class DecodesEveryKind : public DecoderLib, public ::testing::WithParamInterface<const char *> {};

// Each kind in the instantiation below is made 1.5 s long, converted, and checked against the
// reference and against the stream notifications.
TEST_P(DecodesEveryKind, WavHoldsExactlyWhatLibmpg123Decodes)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind(GetParam()), 1.5);
    // The fixture tool can fail, for example when an encoder does not support a kind; the message
    // then names that kind.
    ASSERT_FALSE(mp3.isEmpty()) << "fixture tool failed for " << GetParam();
    QString out = dir.file("out.wav");
    ASSERT_TRUE(convert(mp3, out));
    expectWavEqualsReference(out, mp3);

    Pcm expected = referenceDecode(mp3);
    auto durations = session.notesWithCode(XA_MSG_NOTIFY_STREAM_DURATION);
    ASSERT_EQ(durations.size(), 1u);
    // Duration is reported in whole seconds: samples over channels gives frames, over the rate
    // gives seconds, with integer division, so a 1.5 s fixture expects 1.
    EXPECT_EQ(durations[0].message.duration.duration, expected.samples.size() / expected.channels / expected.rate);
    // Exactly one parameters notification, with the rate and channel count of the decoded stream.
    auto params = session.notesWithCode(XA_MSG_NOTIFY_STREAM_PARAMETERS);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].message.stream_parameters.frequency, expected.rate);
    EXPECT_EQ(params[0].message.stream_parameters.nb_channels, expected.channels);
    // All three commands are acknowledged, and no error notification arrives at all.
    EXPECT_TRUE(session.hasAck(XA_MSG_COMMAND_OUTPUT_OPEN));
    EXPECT_TRUE(session.hasAck(XA_MSG_COMMAND_INPUT_OPEN));
    EXPECT_TRUE(session.hasAck(XA_MSG_COMMAND_PLAY));
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_ERROR), 0);
}

// One test per kind; mpegKind turns each name into the fixture settings.
INSTANTIATE_TEST_SUITE_P(Kinds, DecodesEveryKind,
                         ::testing::Values("stereo", "mono", "mpeg2", "mpeg25", "vbr", "freeformat", "layer2"));

// A 30 s file decodes far faster than real time, so this checks both the ordering of progress
// reports and that they are rationed.
TEST_F(DecoderLib, TimecodesAndPositionsRiseToTheEndAtARateADisplayFollows)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 30.0);
    // Sent before any input is opened, so it applies to the whole conversion that follows.
    session.sendI(XA_MSG_SET_INPUT_TIMECODE_GRANULARITY, 100);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(convert(mp3, dir.file("out.wav")));
    // Wall time of the conversion in seconds, the basis for the limit on the number of progress
    // notes.
    const double seconds = clock.nsecsElapsed() / 1e9;
    auto timecodes = session.notesWithCode(XA_MSG_NOTIFY_INPUT_TIMECODE);
    auto positions = session.notesWithCode(XA_MSG_NOTIFY_INPUT_POSITION);
    // Decoding runs far ahead of real time, yet progress comes at most 15 times a second (a
    // timecode and a position each time), with the reports at the opening, the start and the end
    // on top.
    EXPECT_LE(timecodes.size() + positions.size(), 2 * (15 * seconds + 3)) << seconds << " s";
    ASSERT_GE(timecodes.size(), 2u);
    int last = -1;
    for (const Note &n : timecodes) {
        // Timecode fields to milliseconds, with f read as hundredths: 0:00:30.00 gives 30000, the
        // last value expected for a 30 s fixture.
        int ms = (n.message.timecode.h * 3600 + n.message.timecode.m * 60 + n.message.timecode.s) * 1000 +
                 n.message.timecode.f * 10;
        // Timecodes may repeat but must never go backwards.
        EXPECT_GE(ms, last);
        last = ms;
    }
    EXPECT_EQ(last, 30000);
    ASSERT_FALSE(positions.empty());
    // The last position has reached the whole range, that is, the end of the input.
    EXPECT_EQ(positions.back().message.position.offset, positions.back().message.position.range);
    // The end of the input comes after the last timecode.
    EXPECT_EQ(session.notes().back().code(), XA_MSG_NOTIFY_PLAYER_STATE);
}

// Two conversions on one player with the output module chosen once; each new OUTPUT_OPEN must
// finish the previous WAV and the final OUTPUT_CLOSE the last one, so both compare equal
// afterwards.
TEST_F(DecoderLib, NewOutputCompletesThePreviousFileAndCloseCompletesTheLast)
{
    QString first = makeMpeg(dir.path(), mpegKind("stereo"), 1.0, "first");
    QString second = makeMpeg(dir.path(), mpegKind("mono"), 1.0, "second");
    session.sendI(XA_MSG_SET_OUTPUT_MODULE, 0);
    ASSERT_TRUE(convert(first, dir.file("first.wav")));
    ASSERT_TRUE(convert(second, dir.file("second.wav")));
    session.send(XA_MSG_COMMAND_STOP);
    session.send(XA_MSG_COMMAND_OUTPUT_CLOSE);
    session.send(XA_MSG_COMMAND_INPUT_CLOSE);
    // The files are only checked once INPUT_CLOSE, the last command sent, has been acknowledged.
    ASSERT_TRUE(session.waitFor([&] { return session.hasAck(XA_MSG_COMMAND_INPUT_CLOSE); }));
    expectWavEqualsReference(dir.file("first.wav"), first);
    expectWavEqualsReference(dir.file("second.wav"), second);
}

// A seek before Play moves both the reported time and the decoded output to the requested
// fraction.
TEST_F(DecoderLib, SeekMovesToTheFractionOfTheStream)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 2.0);
    session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + dir.file("out.wav").toStdString());
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    // Seeks to 1 of a range of 2, the half-way point; on a 2 s file that is the 1 s mark, which
    // the timecode below confirms.
    session.sendII(XA_MSG_COMMAND_INPUT_SEEK, 1, 2);
    ASSERT_TRUE(session.waitFor([&] { return session.hasAck(XA_MSG_COMMAND_INPUT_SEEK); }));
    Note timecode = session.notesWithCode(XA_MSG_NOTIFY_INPUT_TIMECODE).back();
    EXPECT_EQ(timecode.message.timecode.s, 1);
    EXPECT_EQ(timecode.message.timecode.f, 0);
    Note position = session.notesWithCode(XA_MSG_NOTIFY_INPUT_POSITION).back();
    // The offset is half the reported range, whatever that range is.
    EXPECT_EQ(position.message.position.offset * 2, position.message.position.range);

    session.send(XA_MSG_COMMAND_PLAY);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_EOF));
    Pcm whole = referenceDecode(mp3);
    WavFile wav = readWav(dir.file("out.wav"));
    // The output holds exactly the second half of the reference: with 176400 reference samples,
    // half is 88200 and the WAV must be the remaining 88200, equal to the reference from that
    // index on.
    size_t half = whole.samples.size() / 2;
    ASSERT_EQ(wav.samples.size(), whole.samples.size() - half);
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.end(), whole.samples.begin() + static_cast<long>(half)));
}

// Three refused seeks: the first comes before any input is open, 3 of 2 lies beyond the end, and a
// range of 0 is invalid.
TEST_F(DecoderLib, SeekRefusesBadRangesAndMissingInput)
{
    session.sendII(XA_MSG_COMMAND_INPUT_SEEK, 1, 2);
    QString mp3 = makeMpeg(dir.path(), mpegKind("mono"), 0.5);
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    session.sendII(XA_MSG_COMMAND_INPUT_SEEK, 3, 2);
    session.sendII(XA_MSG_COMMAND_INPUT_SEEK, 0, 0);
    // Counts only the NACKs for INPUT_SEEK, so refusals of other commands cannot satisfy the wait.
    ASSERT_TRUE(session.waitFor([&] {
        int nacks = 0;
        for (const Note &n : session.notesWithCode(XA_MSG_NOTIFY_NACK))
            nacks += n.message.nack.command == XA_MSG_COMMAND_INPUT_SEEK;
        return nacks == 3;
    }));
    auto nacks = session.notesWithCode(XA_MSG_NOTIFY_NACK);
    // The first refusal is for the missing input and the second for the bad fraction; the third is
    // only counted.
    EXPECT_EQ(nacks[0].message.nack.error, XA_ERROR_NO_INPUT);
    EXPECT_EQ(nacks[1].message.nack.error, XA_ERROR_INVALID_PARAMETERS);
}

// --- The equalizer -----------------------------------------------------------------------------

TEST_F(DecoderLib, EqualizerBandsAreTenthsOfADecibelAndNullTurnsItOff)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 1.0);
    // Zero-initialised, so every band not set in the loop is at 0.
    XA_EqualizerInfo headroom{};
    for (int b = 0; b < 32; ++b)
        headroom.left[b] = headroom.right[b] = -50; // the default level 50: -5 dB
    // Passed by pointer through send_P and sent before the conversion, so the setting shapes the
    // whole file.
    session.lib().send_P(session.player(), XA_MSG_SET_CODEC_EQUALIZER, &headroom);
    ASSERT_TRUE(convert(mp3, dir.file("eq.wav")));
    session.clearNotes();
    session.send(XA_MSG_GET_CODEC_EQUALIZER);
    ASSERT_TRUE(session.waitFor([&] { return session.count(XA_MSG_NOTIFY_CODEC_EQUALIZER) == 1; }));
    // The query returns the same 64 bytes that were set, covering both 32-band arrays.
    EXPECT_EQ(std::memcmp(&session.notesWithCode(XA_MSG_NOTIFY_CODEC_EQUALIZER)[0].equalizer, &headroom, 64), 0);

    Pcm reference = referenceDecode(mp3);
    WavFile shaped = readWav(dir.file("eq.wav"));
    ASSERT_EQ(shaped.samples.size(), reference.samples.size());
    double ratio = rms(shaped.samples) / rms(reference.samples);
    // Every band at -50 tenths is -5 dB, so 20·log10 of the RMS ratio to the reference should be
    // -5 dB, a ratio of about 0.56, within 0.3 dB.
    EXPECT_NEAR(20 * std::log10(ratio), -5.0, 0.3);

    // A null equalizer switches shaping off: the next file matches the reference exactly, and the
    // query then returns bands all at 0.
    session.lib().send_P(session.player(), XA_MSG_SET_CODEC_EQUALIZER, nullptr);
    ASSERT_TRUE(convert(mp3, dir.file("flat.wav")));
    expectWavEqualsReference(dir.file("flat.wav"), mp3);
    session.clearNotes();
    session.send(XA_MSG_GET_CODEC_EQUALIZER);
    ASSERT_TRUE(session.waitFor([&] { return session.count(XA_MSG_NOTIFY_CODEC_EQUALIZER) == 1; }));
    XA_EqualizerInfo flat{};
    EXPECT_EQ(std::memcmp(&session.notesWithCode(XA_MSG_NOTIFY_CODEC_EQUALIZER)[0].equalizer, &flat, 64), 0);
}

TEST_F(DecoderLib, EqualizerShapesOnlyTheBandsItLowers)
{
    // A 440 Hz tone lies in band 0 (0 to 689 Hz at 44.1 kHz); lowering the top bands leaves it.
    QString mp3 = makeMpeg(dir.path(), mpegKind("mono"), 1.0);
    XA_EqualizerInfo top{};
    // Bands 16 to 31 are cut by 12 dB (-120 tenths); the tone's band stays at 0, so the RMS ratio
    // must stay within 5 % of 1.
    for (int b = 16; b < 32; ++b)
        top.left[b] = top.right[b] = -120;
    session.lib().send_P(session.player(), XA_MSG_SET_CODEC_EQUALIZER, &top);
    ASSERT_TRUE(convert(mp3, dir.file("top.wav")));
    Pcm reference = referenceDecode(mp3);
    WavFile shaped = readWav(dir.file("top.wav"));
    EXPECT_NEAR(rms(shaped.samples) / rms(reference.samples), 1.0, 0.05);
}

// --- Bad input ---------------------------------------------------------------------------------

struct BadInput {
    // Shown as the case's name by PrintTo and by the name generator of the instantiation.
    const char *name;
    // Makes the bad file in the folder and returns its path.
    QString (*make)(const TempDir &dir);
};

// A zero-length file with an .mp3 name.
QString emptyFile(const TempDir &dir) { return dir.write("empty.mp3", {}); }
// 200000 bytes from a linear congruential generator with a fixed seed, so every run sees the same
// noise; the top byte of each state is kept because the low bits of such a generator repeat in
// short cycles.
QString randomBytes(const TempDir &dir)
{
    QByteArray bytes(200000, '\0');
    uint32_t state = 12345;
    for (char &c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return dir.write("random.mp3", bytes);
}
// A valid WAV made by sox under an .mp3 name, so the name alone must not get it decoded.
QString renamedWav(const TempDir &dir)
{
    QString wav = dir.file("tone.wav");
    runCommand("sox -n -r 44100 -c 2 -b 16 " + wav.toStdString() + " synth 1 sine 440");
    QString renamed = dir.file("renamed.mp3");
    QFile::rename(wav, renamed);
    return renamed;
}
// A path with no file behind it.
QString missingPath(const TempDir &dir) { return dir.file("no-such-file.mp3"); }
// The temporary folder itself, a directory in place of a file.
QString folderPath(const TempDir &dir) { return dir.path(); }
// A named pipe that no program ever writes to.
QString namedPipe(const TempDir &dir)
{
    QString fifo = dir.file("pipe.mp3");
    // Opening a FIFO for reading blocks until a writer opens it, and none ever does here.
    mkfifo(QFile::encodeName(fifo).constData(), 0644);
    return fifo;
}

// Lets gtest print the case by its name instead of the raw bytes of the struct.
void PrintTo(const BadInput &input, std::ostream *out) { *out << input.name; }

class RefusesBadInput : public DecoderLib, public ::testing::WithParamInterface<BadInput> {};

// For each kind of bad input, the failure is reported against the input, nothing plays, an earlier
// file at the destination stays, and the same player converts a good file afterwards.
TEST_P(RefusesBadInput, ReportsItAndDecodesTheNextGoodFile)
{
    QString bad = GetParam().make(dir);
    // A good file already at the destination is not replaced by what a bad input gives.
    const QByteArray earlier("RIFF an earlier, good conversion");
    // The earlier output already at bad.wav must come through byte for byte.
    dir.write("bad.wav", earlier);
    session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + dir.file("bad.wav").toStdString());
    session.send(XA_MSG_COMMAND_INPUT_OPEN, bad.toStdString());
    session.send(XA_MSG_COMMAND_PLAY);
    // PLAY is the last command sent, so its refusal is awaited before the others are looked at.
    ASSERT_TRUE(session.waitFor([&] { return session.hasNack(XA_MSG_COMMAND_PLAY); }));
    EXPECT_TRUE(session.hasNack(XA_MSG_COMMAND_INPUT_OPEN));
    auto errors = session.notesWithCode(XA_MSG_NOTIFY_ERROR);
    // Exactly one error, from the input side, whose text names the bad path; no player state is
    // reported because nothing played.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.error.source, XA_ERROR_SOURCE_INPUT);
    EXPECT_NE(errors[0].text1.find(bad.toStdString()), std::string::npos) << errors[0].text1;
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_PLAYER_STATE), 0);

    QString good = makeMpeg(dir.path(), mpegKind("stereo"), 1.0);
    // The same player then converts a good file as usual.
    ASSERT_TRUE(convert(good, dir.file("good.wav")));
    expectWavEqualsReference(dir.file("good.wav"), good);
    EXPECT_EQ(TempDir::read(dir.file("bad.wav")), earlier);
    // No dot-prefixed temporary of the failed output remains in the folder.
    for (const QString &name : names())
        EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();
}

// The open fails at once instead of hanging on the FIFO, and the error says why.
TEST_F(DecoderLib, ANamedPipeFailsAtOnceAsNotARegularFile)
{
    QString fifo = namedPipe(dir);
    session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + dir.file("pipe.wav").toStdString());
    session.send(XA_MSG_COMMAND_INPUT_OPEN, fifo.toStdString());
    ASSERT_TRUE(session.waitFor([&] { return session.hasNack(XA_MSG_COMMAND_INPUT_OPEN); }));
    auto errors = session.notesWithCode(XA_MSG_NOTIFY_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].text1.find("not a regular file"), std::string::npos) << errors[0].text1;
}

// The lambda names each generated test after its name field.
INSTANTIATE_TEST_SUITE_P(Inputs, RefusesBadInput,
                         ::testing::Values(BadInput{"empty", emptyFile}, BadInput{"random", randomBytes},
                                           BadInput{"renamedWav", renamedWav}, BadInput{"missing", missingPath},
                                           BadInput{"folder", folderPath}, BadInput{"namedPipe", namedPipe}),
                         [](const auto &info) { return std::string(info.param.name); });

// A file cut part way through a frame decodes what is there, reports the real length, and leaves
// the player ready for the next file.
TEST_F(DecoderLib, TruncatedFileDecodesWhatIsThereThenTheNextFile)
{
    QString whole = makeMpeg(dir.path(), mpegKind("stereo"), 2.0);
    QByteArray bytes = TempDir::read(whole);
    // Half the bytes plus 77, so the cut does not fall on a frame boundary.
    QString cut = dir.write("cut.mp3", bytes.left(bytes.size() / 2 + 77)); // ends inside a frame
    // A range of 1000 makes the last position easy to check: 1000 means the whole of the cut input
    // was read.
    session.sendI(XA_MSG_SET_INPUT_POSITION_RANGE, 1000);
    ASSERT_TRUE(convert(cut, dir.file("cut.wav")));
    // The reference decoder reads the same cut file, so both must agree on what the partial data
    // gives.
    expectWavEqualsReference(dir.file("cut.wav"), cut);
    const WavFile wav = readWav(dir.file("cut.wav"));
    EXPECT_GT(wav.samples.size(), 0u);
    // The Info tag promised 2 seconds; the length reported last is what was there.
    const auto durations = session.notesWithCode(XA_MSG_NOTIFY_STREAM_DURATION);
    ASSERT_FALSE(durations.empty());
    // Duration from the stereo WAV: samples / 2 channels / rate in whole seconds, so about 1 s of
    // audio gives 1, not the 2 the tag claimed.
    EXPECT_EQ(durations.back().message.duration.duration, wav.samples.size() / 2 / wav.rate);
    const auto positions = session.notesWithCode(XA_MSG_NOTIFY_INPUT_POSITION);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back().message.position.offset, 1000u) << "the position reaches the end";
    ASSERT_TRUE(convert(whole, dir.file("whole.wav")));
    expectWavEqualsReference(dir.file("whole.wav"), whole);
}

// Filler bytes after the last good frame end the stream quietly, with every good frame written.
TEST_F(DecoderLib, GarbageAfterGoodFramesEndsTheInputWithoutLosingThem)
{
    QString whole = makeMpeg(dir.path(), mpegKind("stereo"), 1.0);
    QByteArray bytes = TempDir::read(whole);
    // 100000 filler bytes appended after the complete file.
    QByteArray garbage(100000, '\x5a');
    QString damaged = dir.write("damaged.mp3", bytes + garbage);
    ASSERT_TRUE(convert(damaged, dir.file("damaged.wav")));
    // Junk behind the last frame is no damage to the audio: the stream simply ends.
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_ERROR), 0);
    Pcm good = referenceDecode(whole);
    WavFile wav = readWav(dir.file("damaged.wav"));
    ASSERT_TRUE(wav.valid);
    // Slack of 1152 × 2 × 2 = 4608 samples, two 1152-sample stereo frames, may be lost at the end.
    ASSERT_GE(wav.samples.size(), good.samples.size() - 1152 * 2 * 2);
    // The first 44100 samples, half a second of stereo, match the reference exactly.
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.begin() + 44100, good.samples.begin()));
}

// A source that breaks off part way: damage with more audio behind it, or a file cut short while
// it is read. Whether or not a file exists at the destination, the failure is reported with its
// reason, nothing takes the destination's name and no temporary stays behind.
enum class Breaks { GarbageMidStream, CutShortWhileRead };
// One failing source case: how the source breaks, and whether an earlier WAV already sits at the
// destination.
struct BrokenSource {
    const char *name;
    Breaks breaks;
    bool outputExists;
};
void PrintTo(const BrokenSource &source, std::ostream *out) { *out << source.name; }

class BrokenSourceReplacesNothing : public DecoderLib, public ::testing::WithParamInterface<BrokenSource> {};

// In each case an error arrives, the player stops without an end of input, the destination keeps
// its earlier state, and the player then converts the next file.
TEST_P(BrokenSourceReplacesNothing, ReportsTheFailureAndLeavesTheDestinationAsItWas)
{
    const BrokenSource &param = GetParam();
    const QString out = dir.file("song.wav");
    const QByteArray earlier("RIFF an earlier, good conversion");
    if (param.outputExists)
        dir.write("song.wav", earlier);
    QString source;
    // Both branches send the same three commands; only how the source breaks differs.
    if (param.breaks == Breaks::GarbageMidStream) {
        const QByteArray good = TempDir::read(makeMpeg(dir.path(), mpegKind("stereo"), 4.0, "good"));
        // Far more junk than a decoder looks through for the next frame, and good frames after it.
        source = dir.write("song.mp3", good.left(good.size() / 2) + QByteArray(100000, '\x5a') + good.mid(good.size() / 2));
        session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + out.toStdString());
        session.send(XA_MSG_COMMAND_INPUT_OPEN, source.toStdString());
        session.send(XA_MSG_COMMAND_PLAY);
    } else {
        // 120 s, so the player is still far from the end when the file is shrunk.
        source = makeMpeg(dir.path(), mpegKind("stereo"), 120.0, "song");
        // Opened and being read, then the file loses its second half, then decoding goes on.
        startHeld(source, out);
        // The file loses its second half while the player holds it open and paused, so later reads
        // run out early.
        ASSERT_TRUE(QFile::resize(source, QFileInfo(source).size() / 2));
        session.send(XA_MSG_COMMAND_PLAY);
    }
    // Waits for the error, then for STOPPED, then 200 ms more, so that a late second error or a
    // stray EOF would be counted.
    ASSERT_TRUE(session.waitFor([&] { return session.count(XA_MSG_NOTIFY_ERROR) > 0; }));
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_STOPPED));
    session.deliverFor(200);
    auto errors = session.notesWithCode(XA_MSG_NOTIFY_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    // rfind from index 0 tests for a prefix: the text must start with the quoted source path and a
    // colon.
    EXPECT_EQ(errors[0].text1.rfind("cannot decode \"" + source.toStdString() + "\": ", 0), 0u) << errors[0].text1;
    if (param.breaks == Breaks::CutShortWhileRead) {
        EXPECT_NE(errors[0].text1.find("cut short"), std::string::npos) << errors[0].text1;
    }
    // A broken stream is no end of the input.
    for (const Note &n : session.notesWithCode(XA_MSG_NOTIFY_PLAYER_STATE))
        EXPECT_NE(n.message.state.state, XA_PLAYER_STATE_EOF);
    // Over an existing file the earlier bytes remain; with none, the destination name still does
    // not exist.
    if (param.outputExists) {
        EXPECT_EQ(TempDir::read(out), earlier);
    } else {
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    for (const QString &name : names())
        EXPECT_FALSE(name.startsWith('.')) << "left behind: " << name.toStdString();

    // The player goes on with the next file as usual.
    QString next = makeMpeg(dir.path(), mpegKind("mono"), 1.0, "next");
    ASSERT_TRUE(convert(next, dir.file("next.wav")));
    expectWavEqualsReference(dir.file("next.wav"), next);
}

// Each way of breaking is tried with and without an earlier file at the destination.
INSTANTIATE_TEST_SUITE_P(
    Sources, BrokenSourceReplacesNothing,
    ::testing::Values(BrokenSource{"garbageMidStreamOverExisting", Breaks::GarbageMidStream, true},
                      BrokenSource{"garbageMidStreamNoOutput", Breaks::GarbageMidStream, false},
                      BrokenSource{"cutShortWhileReadOverExisting", Breaks::CutShortWhileRead, true},
                      BrokenSource{"cutShortWhileReadNoOutput", Breaks::CutShortWhileRead, false}),
    [](const auto &info) { return std::string(info.param.name); });

// A link at the destination: the user's own is followed (the file it names gets the WAV), one
// another user made is replaced by the WAV and its target left alone.
TEST_F(DecoderLib, ALinkAtTheDestinationIsFollowedOnlyWhenTheUserMadeIt)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("mono"), 1.0, "song");
    const QString kept = dir.write("kept.wav", "RIFF mine");
    // own.wav is a link the running user made, pointing at kept.wav.
    ASSERT_TRUE(QFile::link(kept, dir.file("own.wav")));
    ASSERT_TRUE(convert(mp3, dir.file("own.wav")));
    EXPECT_TRUE(QFileInfo(dir.file("own.wav")).isSymLink());
    // The WAV went into the link's target while the link itself stayed a link.
    expectWavEqualsReference(kept, mp3);
    // Giving a link another owner needs root, so without it only the first half runs.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can only be made as root";
    const QString precious = dir.write("precious.txt", "precious");
    ASSERT_TRUE(QFile::link(precious, dir.file("foreign.wav")));
    // lchown changes the owner of the link itself, not of the file it points at.
    ASSERT_EQ(::lchown(QFile::encodeName(dir.file("foreign.wav")).constData(), 65534, 65534), 0);
    ASSERT_TRUE(convert(mp3, dir.file("foreign.wav")));
    // The foreign link is replaced by a regular WAV, and the file it named keeps its text.
    EXPECT_FALSE(QFileInfo(dir.file("foreign.wav")).isSymLink());
    expectWavEqualsReference(dir.file("foreign.wav"), mp3);
    EXPECT_EQ(TempDir::read(precious), "precious");
}

// --- Bad output --------------------------------------------------------------------------------

struct BadOutput {
    const char *name;
    QString (*path)(const TempDir &dir);
};

// Parent folders that do not exist.
QString missingFolder(const TempDir &dir) { return dir.file("no/such/folder/out.wav"); }
// A path that uses a plain file as a folder.
QString fileAsFolder(const TempDir &dir) { return dir.write("plain.txt", "x") + "/out.wav"; }
// A new file under /proc, where no such file can be created.
QString procFile(const TempDir &) { return "/proc/tonebridge-cannot-write.wav"; }
// A device is never replaced by a file, whoever runs the program.
QString device(const TempDir &) { return "/dev/full"; }

void PrintTo(const BadOutput &output, std::ostream *out) { *out << output.name; }

class RefusesBadOutput : public DecoderLib, public ::testing::WithParamInterface<BadOutput> {};

// For each bad output, OUTPUT_OPEN and PLAY are refused, the first error comes from the output
// side and names the path, nothing plays, and the next conversion to a writable path works on the
// same player.
TEST_P(RefusesBadOutput, ReportsItPlaysNothingAndWritesTheNextOutput)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 1.0);
    std::string bad = GetParam().path(dir).toStdString();
    session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + bad);
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    session.send(XA_MSG_COMMAND_PLAY);
    ASSERT_TRUE(session.waitFor([&] { return session.hasNack(XA_MSG_COMMAND_PLAY); }));
    EXPECT_TRUE(session.hasNack(XA_MSG_COMMAND_OUTPUT_OPEN));
    auto errors = session.notesWithCode(XA_MSG_NOTIFY_ERROR);
    // At least one error; only the first is checked.
    ASSERT_GE(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.error.source, XA_ERROR_SOURCE_OUTPUT);
    EXPECT_NE(errors[0].text1.find(bad), std::string::npos) << errors[0].text1;
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_PLAYER_STATE), 0);

    ASSERT_TRUE(convert(mp3, dir.file("good.wav")));
    expectWavEqualsReference(dir.file("good.wav"), mp3);
}

INSTANTIATE_TEST_SUITE_P(Outputs, RefusesBadOutput,
                         ::testing::Values(BadOutput{"missingFolder", missingFolder},
                                           BadOutput{"fileAsFolder", fileAsFolder}, BadOutput{"proc", procFile},
                                           BadOutput{"device", device}),
                         [](const auto &info) { return std::string(info.param.name); });

// A write failure part way through is reported once, stops the player without an end of input, and
// leaves the earlier complete file and nothing else.
TEST_F(DecoderLib, FullDiskIsReportedStopsTheDecodingAndKeepsTheEarlierFile)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 4.0);
    QString out = dir.file("long.wav");
    // A complete earlier conversion of the same 4 s file, about 705600 bytes of stereo data, is
    // what the failed run must leave in place.
    ASSERT_TRUE(convert(mp3, out));
    const QByteArray earlier = TempDir::read(out);
    ASSERT_GT(earlier.size(), 600000);
    session.clearNotes();
    {
        // The disk fills up after 200 KB of the new file.
        FileSizeLimit full(200000);
        session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + out.toStdString());
        session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
        session.send(XA_MSG_COMMAND_PLAY);
        ASSERT_TRUE(session.waitFor([&] { return session.count(XA_MSG_NOTIFY_ERROR) > 0; }));
        ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_STOPPED));
    }
    auto errors = session.notesWithCode(XA_MSG_NOTIFY_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.error.source, XA_ERROR_SOURCE_OUTPUT);
    EXPECT_NE(errors[0].text1.find(out.toStdString()), std::string::npos) << errors[0].text1;
    // The text carries strerror(EFBIG), the errno of a write past the file size limit.
    EXPECT_NE(errors[0].text1.find(std::strerror(EFBIG)), std::string::npos) << errors[0].text1;
    // A failed output is no successful end of the input.
    session.deliverFor(200);
    // After 200 ms more, no EOF among the player states.
    for (const Note &n : session.notesWithCode(XA_MSG_NOTIFY_PLAYER_STATE))
        EXPECT_NE(n.message.state.state, XA_PLAYER_STATE_EOF);
    EXPECT_EQ(TempDir::read(out), earlier);
    // Only the earlier WAV and the source are left; the partial output and any temporary are gone.
    EXPECT_EQ(names(), QStringList({"long.wav", QFileInfo(mp3).fileName()}));
}

// A stop before the end removes the unfinished output and never takes the destination's name.
TEST_F(DecoderLib, StopWhileDecodingRemovesWhatWasWritten)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 120.0, "long");
    // Held, so the stop surely meets an unfinished file.
    startHeld(mp3, dir.file("long.wav"));
    // Two player states so far, PLAYING then PAUSED.
    ASSERT_EQ(session.count(XA_MSG_NOTIFY_PLAYER_STATE), 2) << "playing, then paused: no end of the input";
    const QStringList whileWriting = names();
    // The source and the output under a temporary name; the WAV's own name is not taken yet.
    ASSERT_EQ(whileWriting.size(), 2);
    EXPECT_TRUE(whileWriting[0].startsWith(".long.wav.")) << "only a temporary name while unfinished";
    session.send(XA_MSG_COMMAND_STOP);
    session.send(XA_MSG_COMMAND_OUTPUT_CLOSE);
    session.send(XA_MSG_COMMAND_INPUT_CLOSE);
    ASSERT_TRUE(session.waitFor([&] { return session.hasAck(XA_MSG_COMMAND_INPUT_CLOSE); }));
    // After stop and close the temporary is gone and no long.wav was made.
    EXPECT_EQ(names(), QStringList({"long.mp3"}));
}

TEST_F(DecoderLib, AStreamThatChangesFormatIsWrittenWholeInItsFirstFormat)
{
    // 44.1 kHz stereo followed by 22.05 kHz mono, as when two files are joined end to end.
    const std::string first = dir.file("first.wav").toStdString(), second = dir.file("second.wav").toStdString();
    const std::string a = dir.file("a.mp3").toStdString(), b = dir.file("b.mp3").toStdString();
    ASSERT_TRUE(runCommand("sox -n -r 44100 -c 2 -b 16 " + first + " synth 3 sine 440"));
    ASSERT_TRUE(runCommand("sox -n -r 22050 -c 1 -b 16 " + second + " synth 2 sine 660"));
    ASSERT_TRUE(runCommand("lame -t --quiet -b 128 " + first + " " + a));
    ASSERT_TRUE(runCommand("lame -t --quiet -m m -b 64 " + second + " " + b));
    // Two MP3 files joined byte for byte make one stream whose format changes after about 3 s.
    QString spliced = dir.write("spliced.mp3", TempDir::read(QString::fromStdString(a)) +
                                                   TempDir::read(QString::fromStdString(b)));
    // ffmpeg decodes the whole stream; mpg123 -w rewrites its file at the change and keeps only
    // the last part, so it cannot serve as the reference here.
    const QString reference = dir.file("reference.raw");
    ASSERT_TRUE(runCommand("ffmpeg -v error -y -i " + spliced.toStdString() + " -ar 44100 -ac 2 -f s16le " +
                           reference.toStdString()));

    ASSERT_TRUE(convert(spliced, dir.file("out.wav")));
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_ERROR), 0);
    WavFile wav = readWav(dir.file("out.wav"));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 44100u);
    EXPECT_EQ(wav.channels, 2u);
    // A frame is one stereo sample pair; the raw reference has 4 bytes per frame, 2 channels × 16
    // bits.
    const long frames = static_cast<long>(wav.samples.size() / 2);
    const long expectedFrames = static_cast<long>(TempDir::read(reference).size() / 4);
    // More than 5 s of frames shows that both parts are in the reference.
    ASSERT_GT(expectedFrames, 44100 * 5);
    // Within 1152 frames, one MPEG frame, of ffmpeg's length.
    EXPECT_NEAR(frames, expectedFrames, 1152) << "frames written against ffmpeg's";
    // The second part is there and audible on both channels.
    std::vector<int16_t> lastSecond(wav.samples.end() - 44100 * 2 - 4410, wav.samples.end() - 4410);
    // An RMS above 1000 means real signal there, not silence.
    EXPECT_GT(rms(lastSecond), 1000.0);
}

TEST_F(DecoderLib, UnknownOutputNameIsRefused)
{
    // A name before the colon that is not a known output module.
    session.send(XA_MSG_COMMAND_OUTPUT_OPEN, "mystery:thing");
    ASSERT_TRUE(session.waitFor([&] { return session.hasNack(XA_MSG_COMMAND_OUTPUT_OPEN); }));
    // The refusal comes with exactly one error notification.
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_ERROR), 1);
}

// --- Playing through the default audio output (the null device in tests) -------------------------

TEST_F(DecoderLib, NullDevicePlaysInRealTimeAndReportsTheEndOnce)
{
    // With no OUTPUT_OPEN the player goes to the default device, which takes real time to play.
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 2.0);
    QElapsedTimer clock;
    clock.start();
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    session.send(XA_MSG_COMMAND_PLAY);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_EOF));
    qint64 elapsed = clock.elapsed();
    // 1900 ms leaves 100 ms of slack on a 2 s file.
    EXPECT_GE(elapsed, 1900) << "a 2-second file played in " << elapsed << " ms";
    // 400 ms more to catch a second EOF, which must not come.
    session.deliverFor(400);
    int ends = 0;
    for (const Note &n : session.notesWithCode(XA_MSG_NOTIFY_PLAYER_STATE))
        ends += n.message.state.state == XA_PLAYER_STATE_EOF;
    EXPECT_EQ(ends, 1);
}

TEST_F(DecoderLib, PlayingTimecodesFollowWhatHasBeenHeard)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 1.5);
    session.sendI(XA_MSG_SET_INPUT_TIMECODE_GRANULARITY, 100);
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    // The input is opened and acknowledged before the clock starts, so the time measured is that
    // of playing alone.
    ASSERT_TRUE(session.waitFor([&] { return session.hasAck(XA_MSG_COMMAND_INPUT_OPEN); }));
    session.clearNotes();
    auto start = std::chrono::steady_clock::now();
    session.send(XA_MSG_COMMAND_PLAY);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_EOF));
    auto timecodes = session.notesWithCode(XA_MSG_NOTIFY_INPUT_TIMECODE);
    // At least 10 timecodes over 1.5 s of playback.
    ASSERT_GE(timecodes.size(), 10u);
    for (const Note &n : timecodes) {
        // Timecode in milliseconds, with f as hundredths.
        long long reported = n.message.timecode.s * 1000LL + n.message.timecode.f * 10;
        // From the moment Play was sent to the moment this note was received.
        auto sincePlay = std::chrono::duration_cast<std::chrono::milliseconds>(n.received - start).count();
        // The null device plays in real time, so nothing can have been heard ahead of the clock.
        EXPECT_LE(reported, sincePlay + 20) << "timecode " << reported << " ms at " << sincePlay << " ms";
    }
}

TEST_F(DecoderLib, CaptureDoubleReceivesExactlyTheDecodedSamples)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("mono"), 1.0);
    QString capture = dir.file("captured.raw");
    QByteArray before = qgetenv("TONEBRIDGE_AUDIO");
    qputenv("TONEBRIDGE_AUDIO", ("capture:" + capture).toUtf8());
    // Puts the old value back on every way out of the test, including a failed ASSERT, which
    // returns early.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TONEBRIDGE_AUDIO", value); }
    } restore{before};
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    session.send(XA_MSG_COMMAND_PLAY);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_EOF));
    QByteArray bytes = TempDir::read(capture);
    Pcm expected = referenceDecode(mp3);
    // Two bytes per 16-bit sample, then a byte-for-byte comparison with the reference.
    ASSERT_EQ(static_cast<size_t>(bytes.size()), expected.samples.size() * 2);
    EXPECT_EQ(std::memcmp(bytes.constData(), expected.samples.data(), static_cast<size_t>(bytes.size())), 0);
}

TEST_F(DecoderLib, PauseHoldsThePositionAndPlayResumes)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 2.0);
    session.sendI(XA_MSG_SET_INPUT_TIMECODE_GRANULARITY, 100);
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    session.send(XA_MSG_COMMAND_PLAY);
    // At least four timecodes show playback is under way before the pause.
    ASSERT_TRUE(session.waitFor([&] { return session.count(XA_MSG_NOTIFY_INPUT_TIMECODE) >= 4; }));
    session.send(XA_MSG_COMMAND_PAUSE);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_PAUSED));
    // 100 ms for notes already on their way, then a count; 600 ms more must add none while paused.
    session.deliverFor(100);
    int timecodes = session.count(XA_MSG_NOTIFY_INPUT_TIMECODE);
    session.deliverFor(600);
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_INPUT_TIMECODE), timecodes);
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_PLAYER_STATE), 2); // playing, paused
    session.send(XA_MSG_COMMAND_PLAY);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_EOF));
    // Play resumes from the held point and runs to the end, with more timecodes.
    EXPECT_GT(session.count(XA_MSG_NOTIFY_INPUT_TIMECODE), timecodes);
}

TEST_F(DecoderLib, StopEndsPlayingWithoutAnEndOfInput)
{
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 2.0);
    session.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
    session.send(XA_MSG_COMMAND_PLAY);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_PLAYING));
    session.send(XA_MSG_COMMAND_STOP);
    ASSERT_TRUE(session.waitForState(XA_PLAYER_STATE_STOPPED));
    // 2.5 s outlasts the 2 s file, so a late EOF would show; only PLAYING and STOPPED arrive.
    session.deliverFor(2500);
    EXPECT_EQ(session.notesWithCode(XA_MSG_NOTIFY_PLAYER_STATE).size(), 2u);
    // Stop goes back to the start.
    Note last = session.notesWithCode(XA_MSG_NOTIFY_INPUT_TIMECODE).back();
    // s and f both 0: the last timecode is back at the start.
    EXPECT_EQ(last.message.timecode.s + last.message.timecode.f, 0);
}

TEST_F(DecoderLib, PlayWithoutInputAndPauseWhileStoppedAreRefused)
{
    // PLAY with no input open, then PAUSE while stopped; the two refusals arrive in the order
    // sent.
    session.send(XA_MSG_COMMAND_PLAY);
    session.send(XA_MSG_COMMAND_PAUSE);
    ASSERT_TRUE(session.waitFor([&] { return session.hasNack(XA_MSG_COMMAND_PAUSE); }));
    auto nacks = session.notesWithCode(XA_MSG_NOTIFY_NACK);
    ASSERT_EQ(nacks.size(), 2u);
    EXPECT_EQ(nacks[0].message.nack.error, XA_ERROR_NO_INPUT);
    EXPECT_EQ(nacks[1].message.nack.error, XA_ERROR_INVALID_STATE);
}

TEST_F(DecoderLib, DeletingWhileDecodingStopsAtOnceAndRemovesThePartialFile)
{
    // Long enough that decoding it to the end would complete the file before the player goes.
    QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 120.0, "long");
    const QByteArray earlier("RIFF an earlier, good conversion");
    // An earlier output the unfinished run must not replace.
    QString out = dir.write("long.wav", earlier);
    {
        // A second player that goes out of scope while still decoding; its removal must stop it
        // and drop its partial file.
        DecoderSession other;
        other.send(XA_MSG_COMMAND_OUTPUT_OPEN, "wav:" + out.toStdString());
        other.send(XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString());
        other.send(XA_MSG_COMMAND_PLAY);
        ASSERT_TRUE(other.waitForState(XA_PLAYER_STATE_PLAYING));
    }
    EXPECT_EQ(TempDir::read(out), earlier);
    // Only the source and the untouched earlier WAV remain.
    EXPECT_EQ(names(), QStringList({"long.mp3", "long.wav"}));
}

TEST_F(DecoderLib, DeletingAPlayerHeldInTheSystemReturnsAndLeavesItBehind)
{
    // The sound device writes into a named pipe that nobody reads: the player's first write to
    // it never comes back.
    const QString device = dir.file("device.pipe");
    // The pipe is then named as the capture device.
    ASSERT_EQ(mkfifo(QFile::encodeName(device).constData(), 0600), 0);
    const QString mp3 = makeMpeg(dir.path(), mpegKind("stereo"), 2.0);
    const QByteArray before = qgetenv("TONEBRIDGE_AUDIO");
    // Set only until the player has opened the device, then put back.
    qputenv("TONEBRIDGE_AUDIO", ("capture:" + device).toUtf8());
    const DecoderLibrary &lib = DecoderLibrary::get();
    // Messages wait here until deliverPending runs, so the test sees exactly what was posted and
    // when.
    tb::ManualMessageWindow window;
    tb_window *handle = window.handle();
    XA_Player *player = nullptr;
    ASSERT_EQ(lib.player_new(&player, &handle), XA_SUCCESS);
    lib.send_S(player, XA_MSG_COMMAND_INPUT_OPEN, mp3.toStdString().c_str());
    lib.send_N(player, XA_MSG_COMMAND_PLAY);
    // held becomes true once a thread is blocked opening the pipe.
    const bool held = waitForThreadsOpening(QFile::encodeName(device).toStdString());
    qputenv("TONEBRIDGE_AUDIO", before);
    ASSERT_TRUE(held);
    lib.player_delete(player);
    // It has returned while the player's thread is still held, and nothing more is posted.
    EXPECT_EQ(threadsOpening(QFile::encodeName(device).toStdString()), 1);
    // Messages posted before the delete are drained first; after the counting handler is set, none
    // remain.
    window.deliverPending();
    int posted = 0;
    window.setHandler([&](uint32_t, uintptr_t, intptr_t) { ++posted; });
    EXPECT_EQ(window.deliverPending(), 0);
    EXPECT_EQ(posted, 0);
}

// --- Commands with their natural meaning, and refusals -------------------------------------------

TEST_F(DecoderLib, AnswersVersionAndErrorTexts)
{
    // Version for argument 2, and the texts for a known and an unknown error code.
    EXPECT_EQ(session.lib().xaudio_get_version(2), 0x030800u);
    EXPECT_STREQ(session.lib().xaudio_error_string(XA_ERROR_NO_INPUT), "no input is open");
    EXPECT_STREQ(session.lib().xaudio_error_string(-999), "unknown error");
}

TEST_F(DecoderLib, PriorityIsKeptAndRangeChecked)
{
    // Priority starts at 3; 1 is accepted, 9 is out of range and leaves 1 in place, and a null
    // player is refused.
    EXPECT_EQ(session.lib().player_get_priority(session.player()), 3);
    EXPECT_EQ(session.lib().player_set_priority(session.player(), 1), XA_SUCCESS);
    EXPECT_EQ(session.lib().player_get_priority(session.player()), 1);
    EXPECT_NE(session.lib().player_set_priority(session.player(), 9), XA_SUCCESS);
    EXPECT_EQ(session.lib().player_get_priority(session.player()), 1);
    EXPECT_EQ(session.lib().player_set_priority(nullptr, 1), XA_ERROR_INVALID_PLAYER);
}

TEST_F(DecoderLib, AnswersQueriesWithTheirNotifications)
{
    const DecoderLibrary &lib = session.lib();
    XA_Player *p = session.player();
    // All queries are sent at once; DEBUG_LEVEL goes last, and the checks wait for its ACK.
    lib.send_I(p, XA_MSG_COMMAND_PING, 4242);
    lib.send_N(p, XA_MSG_COMMAND_SYNC);
    lib.send_N(p, XA_MSG_GET_INPUT_TIMECODE_GRANULARITY);
    lib.send_SI(p, XA_MSG_SET_PLAYER_ENVIRONMENT_INTEGER, "answer", 42);
    lib.send_S(p, XA_MSG_GET_PLAYER_ENVIRONMENT_INTEGER, "answer");
    lib.send_SS(p, XA_MSG_SET_PLAYER_ENVIRONMENT_STRING, "greeting", "hello");
    lib.send_S(p, XA_MSG_GET_PLAYER_ENVIRONMENT_STRING, "greeting");
    lib.send_I(p, XA_MSG_SET_INPUT_POSITION_RANGE, 400);
    lib.send_N(p, XA_MSG_GET_INPUT_POSITION_RANGE);
    lib.send_III(p, XA_MSG_SET_OUTPUT_VOLUME, 80, 70, 40);
    lib.send_N(p, XA_MSG_GET_OUTPUT_VOLUME);
    lib.send_N(p, XA_MSG_COMMAND_OUTPUT_MODULES_LIST);
    lib.send_N(p, XA_MSG_GET_DEBUG_LEVEL);
    ASSERT_TRUE(session.waitFor([&] { return session.hasAck(XA_MSG_GET_DEBUG_LEVEL); }));

    EXPECT_EQ(session.notesWithCode(XA_MSG_NOTIFY_PONG).at(0).message.pong.tag, 4242u);
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_READY), 1);
    EXPECT_EQ(session.notesWithCode(XA_MSG_NOTIFY_INPUT_TIMECODE_GRANULARITY).at(0).message.granularity.granularity,
              1000u);
    Note integer = session.notesWithCode(XA_MSG_NOTIFY_PLAYER_ENVIRONMENT_INTEGER).at(0);
    EXPECT_EQ(integer.text1, "answer");
    EXPECT_EQ(integer.message.env_integer.value, 42);
    Note text = session.notesWithCode(XA_MSG_NOTIFY_PLAYER_ENVIRONMENT_STRING).at(0);
    EXPECT_EQ(text.text1, "greeting");
    EXPECT_EQ(text.text2, "hello");
    EXPECT_EQ(session.notesWithCode(XA_MSG_NOTIFY_INPUT_POSITION_RANGE).at(0).message.position_range.range, 400);
    Note volume = session.notesWithCode(XA_MSG_NOTIFY_OUTPUT_VOLUME).at(0);
    EXPECT_EQ(volume.message.volume.master_level, 80);
    EXPECT_EQ(volume.message.volume.pcm_level, 70);
    EXPECT_EQ(volume.message.volume.balance, 40);
    auto modules = session.notesWithCode(XA_MSG_NOTIFY_OUTPUT_MODULE_INFO);
    // Two output modules are listed, the first named wav.
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].text1, "wav");
    // No query is refused.
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_NACK), 0);
}

TEST_F(DecoderLib, RefusesWhatItDoesNotOffer)
{
    const DecoderLibrary &lib = session.lib();
    XA_Player *p = session.player();
    // Seven requests, each refused once in the order sent: a filter, module registration, an
    // output message and codec quality are not supported, module 7 does not exist, 'unset' names
    // no environment value, and message code 99 is not one it knows.
    lib.send_SI(p, XA_MSG_COMMAND_INPUT_ADD_FILTER, "echo", 0);
    lib.send_S(p, XA_MSG_COMMAND_CODEC_MODULE_REGISTER, "other.so");
    lib.send_IPI(p, XA_MSG_COMMAND_OUTPUT_SEND_MESSAGE, 1, nullptr, 0);
    lib.send_I(p, XA_MSG_COMMAND_INPUT_MODULE_QUERY, 7);
    lib.send_I(p, XA_MSG_SET_CODEC_QUALITY, 2);
    lib.send_S(p, XA_MSG_GET_PLAYER_ENVIRONMENT_INTEGER, "unset");
    lib.send_IIII(p, 99, 1, 2, 3, 4);
    ASSERT_TRUE(session.waitFor([&] { return session.count(XA_MSG_NOTIFY_NACK) == 7; }));
    std::vector<int> errors;
    for (const Note &n : session.notesWithCode(XA_MSG_NOTIFY_NACK))
        errors.push_back(n.message.nack.error);
    EXPECT_EQ(errors, (std::vector<int>{XA_ERROR_NOT_SUPPORTED, XA_ERROR_NOT_SUPPORTED, XA_ERROR_NOT_SUPPORTED,
                                        XA_ERROR_NO_SUCH_MODULE, XA_ERROR_NOT_SUPPORTED, XA_ERROR_NO_SUCH_ENVIRONMENT,
                                        XA_ERROR_NOT_SUPPORTED}));
    // Refused requests are never also acknowledged.
    EXPECT_EQ(session.count(XA_MSG_NOTIFY_ACK), 0);
}

TEST_F(DecoderLib, MessageConversionRejectsOtherMessagesAndOtherPlayers)
{
    DecoderSession other;
    XA_Message message{};
    // A message code other than XA_NOTIFY_WINDOW_MESSAGE is rejected with a non-zero result.
    EXPECT_NE(session.lib().params_to_message(session.player(), &message, 0x0113, 0, 0), 0);
    other.sendI(XA_MSG_COMMAND_PING, 1);
    ASSERT_TRUE(other.waitFor([&] { return other.count(XA_MSG_NOTIFY_PONG) == 1; }));
    // A notification of `other` fed to `session`'s player is not recognised.
    other.sendI(XA_MSG_COMMAND_PING, 2);
    other.send(XA_MSG_COMMAND_SYNC);
    // Parameters posted for the other player, and a null player, both give a non-zero result.
    EXPECT_NE(session.lib().params_to_message(session.player(), &message, XA_NOTIFY_WINDOW_MESSAGE, 1, 1), 0);
    EXPECT_NE(session.lib().params_to_message(nullptr, &message, XA_NOTIFY_WINDOW_MESSAGE, 1, 1), 0);
}

} // namespace
