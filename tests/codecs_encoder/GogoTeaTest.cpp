// TGogoTea with the real encoder library: properties, the worker's protocol, bad input,
// _MEMORY input and priorities.
#include "EncoderTestSupport.h"
#include "codecs/EncoderLibrary.h"
#include "encoderlib/Mp3Check.h"
#include "support/WavWriter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tb;
using namespace tb::test;

namespace {

// Expected error texts are compared as whole strings, so any change to the messages TGogoTea
// throws must be matched here. Busy is the text that every refused call below throws while an
// encoding runs.
const QString Busy = QString::fromUtf8("エンコード中に設定は変更できません");
const QString BadSettings = QString::fromUtf8("設定に誤りがあります.");
const QString FrequencyText = QString::fromUtf8("Furequencyは1以上です.");
const QString VbrLevelText = QString::fromUtf8("VBRLevelは0～9の範囲です.");

// Runs fn and returns the message of an EGogoTeaError it throws, or an empty string when it
// returns normally, so an empty result means the call was accepted. Any other exception type
// passes through to the test.
template <typename Fn> QString errorText(Fn &&fn)
{
    try {
        fn();
    } catch (const EGogoTeaError &e) {
        return e.message();
    }
    return {};
}

// Tests that encode give the worker normal priority: under the idle scheduler a machine busy
// with the rest of the suite could starve it.
class GogoTea : public ::testing::Test {
protected:
    void SetUp() override { coreApplication(); }

    // Writes a generated tone of the given length and channel count into the test's temporary
    // folder and returns its path. A failed write is only a non-fatal expectation, so the path is
    // returned even then and the encoding that follows is what fails.
    QString writeTone(double seconds, const char *name = "in.wav", int channels = 2)
    {
        ToneWave w;
        w.seconds = seconds;
        w.channels = channels;
        const QString p = dir.file(name);
        EXPECT_TRUE(writeBytes(p.toStdString(), toneWaveImage(w)));
        return p;
    }
    // A source long enough that the test acts while it is still being encoded.
    QString longTone() { return writeTone(60, "long.wav"); }

    // Source and destination must be set before StartEncode, because once the encoding runs every
    // setter but SetPriority throws Busy.
    void startFile(TGogoTea &encoder, const QString &source, const QString &destination)
    {
        encoder.SetSourceFile(source);
        encoder.SetDestinationFile(destination);
        encoder.StartEncode();
    }

    // A fresh TempDir per test keeps the files of one test out of the next.
    TempDir dir;
};

TEST_F(GogoTea, ConstructionAppliesTheDefaults)
{
    // These are the values read back straight after construction; ApplyDefaults is expected to
    // restore exactly these.
    TGogoTea encoder;
    EXPECT_EQ(encoder.BitRate(), 128);
    EXPECT_EQ(encoder.EncodeType(), _JOINT);
    EXPECT_EQ(encoder.Optimization(), (TSetOfUseUnit{_USE_MMX, _USE_3DNOW, _USE_KNI, _USE_EX_3DNOW}));
    EXPECT_EQ(encoder.Optimization().Bits(), 0x0F);
    EXPECT_EQ(encoder.Emphasis(), _NO_EMPH);
    EXPECT_EQ(encoder.Processors(), 1);
    EXPECT_FALSE(encoder.UsePsyAnalize());
    EXPECT_FALSE(encoder.UseLPF());
    EXPECT_FALSE(encoder.UseVBR());
    EXPECT_FALSE(encoder.UseABR());
    EXPECT_EQ(encoder.VBRLevel(), 5);
    EXPECT_TRUE(encoder.OwnsWorkArea());
    EXPECT_TRUE(encoder.SourceFile().isEmpty());
    EXPECT_TRUE(encoder.DestinationFile().isEmpty());
    EXPECT_EQ(encoder.Priority(), tpIdle);
    EXPECT_EQ(encoder.Frequency(), 100);
    EXPECT_EQ(encoder.EncodeMode(), _FILE);
    EXPECT_EQ(encoder.AllFrames(), 0);
    EXPECT_EQ(encoder.EncodeResult(), 0);
    EXPECT_FALSE(encoder.IsEncoding());
}

TEST_F(GogoTea, ApplyDefaultsResetsChangedSettings)
{
    TGogoTea encoder;
    encoder.SetBitRate(320);
    encoder.SetEncodeType(_MONO);
    encoder.SetOptimization({});
    encoder.SetEmphasis(_CCITT_EMPH);
    encoder.SetProcessors(4);
    encoder.SetUsePsyAnalize(true);
    encoder.SetUseLPF(true);
    encoder.SetUseVBR(true);
    encoder.SetUseABR(true);
    encoder.SetVBRLevel(0);
    encoder.SetSourceFile("a.wav");
    encoder.SetDestinationFile("a.mp3");
    encoder.SetPriority(tpHigher);
    encoder.SetFrequency(7);
    encoder.SetEncodeMode(_MEMORY);
    // Every setting changed above differs from its default, so each assertion below shows that
    // ApplyDefaults resets that one field.
    encoder.ApplyDefaults();
    EXPECT_EQ(encoder.BitRate(), 128);
    EXPECT_EQ(encoder.EncodeType(), _JOINT);
    EXPECT_EQ(encoder.Optimization().Bits(), 0x0F);
    EXPECT_EQ(encoder.Emphasis(), _NO_EMPH);
    EXPECT_EQ(encoder.Processors(), 1);
    EXPECT_FALSE(encoder.UsePsyAnalize() || encoder.UseLPF() || encoder.UseVBR() || encoder.UseABR());
    EXPECT_EQ(encoder.VBRLevel(), 5);
    EXPECT_TRUE(encoder.SourceFile().isEmpty() && encoder.DestinationFile().isEmpty());
    EXPECT_EQ(encoder.Priority(), tpIdle);
    EXPECT_EQ(encoder.Frequency(), 100);
    EXPECT_EQ(encoder.EncodeMode(), _FILE);
}

TEST_F(GogoTea, RangeCheckedSettersKeepTheOldValueAndSayWhy)
{
    // One encoder is shared by all cases, so a refused value must leave the last accepted one in
    // place.
    TGogoTea encoder;
    struct Case {
        std::function<void()> set;
        QString text;
    };
    const Case cases[] = {
        {[&] { encoder.SetFrequency(0); }, FrequencyText},  {[&] { encoder.SetFrequency(-5); }, FrequencyText},
        {[&] { encoder.SetVBRLevel(-1); }, VbrLevelText},   {[&] { encoder.SetVBRLevel(10); }, VbrLevelText},
        {[&] { encoder.SetFrequency(1); }, QString()},      {[&] { encoder.SetVBRLevel(0); }, QString()},
        {[&] { encoder.SetVBRLevel(9); }, QString()},
    };
    // An out-of-range value throws the range text, and an in-range one returns without error,
    // which gives an empty text.
    for (const Case &c : cases)
        EXPECT_EQ(errorText(c.set), c.text);
    // Only the in-range calls stored their value: frequency ends at 1 and VBR level at 9, the
    // bounds that were accepted.
    EXPECT_EQ(encoder.Frequency(), 1);
    EXPECT_EQ(encoder.VBRLevel(), 9);
}

TEST_F(GogoTea, NormalEncodingReportsEveryIntervalThenTheEndThenOneFinish)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    // Frequency 10 asks for a progress report every tenth frame.
    encoder.SetFrequency(10);
    encoder.SetBitRate(192);
    encoder.SetEncodeType(_STEREO);
    const QString out = dir.file("out.mp3");
    startFile(encoder, writeTone(3), out);
    EXPECT_TRUE(encoder.IsEncoding());
    // AllFrames is known as soon as StartEncode returns, before the worker has encoded anything.
    const int all = encoder.AllFrames();
    // The frame count is the samples per channel divided by 1152 and rounded up. Three seconds at
    // 44100 Hz is 132300 samples, and (132300 + 1151) / 1152 = 115 frames.
    EXPECT_EQ(all, (3 * 44100 + 1151) / 1152);

    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    // Keeps the event loop running after the finish, so a late or duplicate event would still be
    // recorded and fail the checks below.
    processFor(200);
    // Reports come at frame 0, then at each multiple of the frequency below the total, then once
    // at the total. For 115 frames that is 0, 10, 20, ..., 110, 115, thirteen reports.
    std::vector<EncoderEvents::Progress> expected{{0, all}};
    for (int n = 10; n < all; n += 10)
        expected.push_back({n, all});
    expected.push_back({all, all});
    EXPECT_EQ(events.progress, expected);
    // A single finish carrying false, the value for an encoding that was not aborted.
    EXPECT_EQ(events.finishes, std::vector<bool>{false});
    EXPECT_TRUE(events.errors.empty());
    EXPECT_EQ(events.order.back(), "finish");
    EXPECT_FALSE(events.senderWrong);
    EXPECT_FALSE(encoder.IsEncoding());
    EXPECT_EQ(encoder.EncodeResult(), 0);

    // The output is decoded back to check that bitrate, channel mode and tone survived the
    // settings.
    const DecodedMp3 d = decodeMp3(out.toStdString());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.bitrates, std::set<int>{192});
    EXPECT_EQ(d.modes, std::set<int>{MPG123_M_STEREO});
    EXPECT_NEAR(toneFrequency(d.left, d.rate), 1000.0, 10.0);
}

TEST_F(GogoTea, SettingsReachTheOutputAsTheBatchSetsThem)
{
    struct Case {
        int bitRate;
        TEncodeType type;
        int mode;
    };
    const Case cases[] = {{320, _STEREO, MPG123_M_STEREO}, {32, _MONO, MPG123_M_MONO},
                          {128, _DUALCHANNEL, MPG123_M_DUAL}, {112, _JOINT, MPG123_M_JOINT}};
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    const QString in = writeTone(1);
    // The same encoder runs the cases one after another. Each case waits for one more finish than
    // it had seen before starting, and writes to its own file named by its bitrate.
    for (const Case &c : cases) {
        const size_t before = events.finishes.size();
        encoder.SetBitRate(c.bitRate);
        encoder.SetEncodeType(c.type);
        const QString out = dir.file(QString("out%1.mp3").arg(c.bitRate));
        startFile(encoder, in, out);
        ASSERT_TRUE(processUntil([&] { return events.finishes.size() > before; }));
        const DecodedMp3 d = decodeMp3(out.toStdString());
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.bitrates, std::set<int>{c.bitRate});
        EXPECT_EQ(d.modes, std::set<int>{c.mode});
    }
    EXPECT_EQ(events.finishes, std::vector<bool>(std::size(cases), false));
}

TEST_F(GogoTea, AbortWhileEncodingFinishesAbortedWithoutError)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    // Frequency 1 reports every frame, so the first report comes early and the abort lands while
    // the long source is still being encoded.
    encoder.SetFrequency(1);
    startFile(encoder, longTone(), dir.file("out.mp3"));
    ASSERT_TRUE(processUntil([&] { return !events.progress.empty(); }));
    // AbortEncode only asks the worker to stop; the encoder stays busy until the worker's finish
    // arrives.
    encoder.AbortEncode();
    EXPECT_TRUE(encoder.IsEncoding()) << "until the worker reports";
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    processFor(300);
    EXPECT_EQ(events.finishes, std::vector<bool>{true});
    EXPECT_TRUE(events.errors.empty());
    // The last reported frame is below the total, which shows the encoding stopped early.
    EXPECT_LT(events.progress.back().now, encoder.AllFrames());
    EXPECT_FALSE(encoder.IsEncoding());

    // The encoder is ready for the next file.
    const size_t before = events.count();
    // After an abort, a new StartEncode is accepted and produces a full, decodable file.
    startFile(encoder, writeTone(1), dir.file("next.mp3"));
    ASSERT_TRUE(processUntil([&] { return events.finishes.size() == 2; }));
    EXPECT_EQ(events.finishes.back(), false);
    EXPECT_GT(events.count(), before);
    EXPECT_TRUE(decodeMp3(dir.file("next.mp3").toStdString()).ok);
}

TEST_F(GogoTea, AbortWhileIdleDoesNothing)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    // With no encoding ever started, an abort sends no events.
    encoder.AbortEncode();
    processFor(300);
    EXPECT_EQ(events.count(), 0u);
    // Nor after an encoding has ended.
    startFile(encoder, writeTone(0.5), dir.file("out.mp3"));
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    const size_t after = events.count();
    // An abort after the finish also sends nothing more; the count stays where the finish left it.
    encoder.AbortEncode();
    processFor(300);
    EXPECT_EQ(events.count(), after);
}

TEST_F(GogoTea, SecondStartWhileEncodingRaisesAndChangesNothing)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    encoder.SetFrequency(50);
    startFile(encoder, longTone(), dir.file("out.mp3"));
    // StartEncode and PrepareEncode both throw Busy during an encoding and leave the running one
    // alone, so only its single finish follows.
    EXPECT_EQ(errorText([&] { encoder.StartEncode(); }), Busy);
    EXPECT_EQ(errorText([&] { encoder.PrepareEncode(); }), Busy);
    EXPECT_TRUE(encoder.IsEncoding());
    encoder.AbortEncode();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    processFor(200);
    EXPECT_EQ(events.finishes.size(), 1u);
}

TEST_F(GogoTea, SettersRefuseChangesWhileEncodingExceptPriority)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    startFile(encoder, longTone(), dir.file("out.mp3"));
    // Each setter is refused with Busy, even those given out-of-range values such as frequency 0
    // or VBR level 11. The busy check therefore comes before the range check.
    const std::function<void()> setters[] = {
        [&] { encoder.SetSourceFile("x.wav"); },      [&] { encoder.SetDestinationFile("x.mp3"); },
        [&] { encoder.SetProcessors(2); },            [&] { encoder.SetEmphasis(_5015MS_EMPH); },
        [&] { encoder.SetOptimization({}); },         [&] { encoder.SetEncodeType(_MONO); },
        [&] { encoder.SetBitRate(64); },              [&] { encoder.SetFrequency(0); },
        [&] { encoder.SetUsePsyAnalize(true); },      [&] { encoder.SetUseLPF(true); },
        [&] { encoder.SetUseVBR(true); },             [&] { encoder.SetVBRLevel(11); },
        [&] { encoder.SetUseABR(true); },
        [&] { encoder.SetEncodeMode(_MEMORY); },
    };
    for (const auto &set : setters)
        EXPECT_EQ(errorText(set), Busy);
    // The refused SetBitRate(64) left the default of 128.
    EXPECT_EQ(encoder.BitRate(), 128);
    // Priority is the only property that may change during an encoding.
    EXPECT_EQ(errorText([&] { encoder.SetPriority(tpLower); }), QString());
    EXPECT_EQ(encoder.Priority(), tpLower);
    encoder.AbortEncode();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    // Once the finish has arrived, setters are accepted again.
    EXPECT_EQ(errorText([&] { encoder.SetBitRate(64); }), QString());
}

TEST_F(GogoTea, NothingIsReportedWhileSuspendedAndTheEncodingHoldsItsPlace)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    encoder.SetFrequency(1);
    const QString out = dir.file("out.mp3");
    startFile(encoder, longTone(), out);
    // Waits for three reports so the suspension falls in the middle of the encoding.
    ASSERT_TRUE(processUntil([&] { return events.progress.size() >= 3; }));
    encoder.SuspendEncode();
    // No event may arrive during the next 500 ms while suspended, yet the encoder still counts as
    // encoding.
    const size_t atSuspend = events.count();
    processFor(500);
    EXPECT_EQ(events.count(), atSuspend);
    EXPECT_TRUE(encoder.IsEncoding());
    // A second suspension and a resume of a running encoding change nothing.
    encoder.SuspendEncode();
    encoder.ResumeEncode();
    encoder.ResumeEncode();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    processFor(200);

    // Every frame was reported once, in order, across the pause.
    const int all = encoder.AllFrames();
    // Frequency 1 gives one report per frame plus the first at frame 0, so all + 1 reports, the
    // i-th carrying frame i.
    ASSERT_EQ(events.progress.size(), static_cast<size_t>(all) + 1);
    for (int i = 0; i <= all; ++i)
        EXPECT_EQ(events.progress[i], (EncoderEvents::Progress{i, all})) << i;
    EXPECT_EQ(events.finishes, std::vector<bool>{false});
    const DecodedMp3 d = decodeMp3(out.toStdString());
    ASSERT_TRUE(d.ok);
    // Sixty seconds at 44100 Hz is 2646000 samples; the decoded length may differ from that by at
    // most 1152 + 1105 samples.
    EXPECT_LE(std::abs(d.samples() - 60 * 44100), 1152 + 1105);
}

TEST_F(GogoTea, TheBatchEndsAResumedIdleEncoderQuietly)
{
    // At the end of a batch the program resumes and aborts an encoder that has finished.
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    startFile(encoder, writeTone(0.5), dir.file("out.mp3"));
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    const size_t after = events.count();
    // Resume and abort on a finished encoder must both be silent, as the unchanged event count
    // shows.
    encoder.ResumeEncode();
    encoder.AbortEncode();
    processFor(300);
    EXPECT_EQ(events.count(), after);
}

TEST_F(GogoTea, ASecondInstanceSharesTheLoadedLibrary)
{
    // LoadCount is shared by all instances, so this test needs every earlier encoder to have been
    // destroyed.
    ASSERT_EQ(EncoderLibrary::LoadCount(), 0);
    auto first = std::make_unique<TGogoTea>();
    EXPECT_EQ(EncoderLibrary::LoadCount(), 1);
    {
        // The path is not looked at again: the loaded library is shared.
        TGogoTea second(nullptr, dir.file("no-such-library.so"));
        // The second instance loads even though its path does not exist, and the count rises to
        // two instances on the one library.
        EXPECT_EQ(EncoderLibrary::LoadCount(), 2);
        EXPECT_EQ(second.VersionCode(), first->VersionCode());
    }
    // Destroying one instance lowers the count without unloading the library the first still uses,
    // as the encoding below shows.
    EXPECT_EQ(EncoderLibrary::LoadCount(), 1);
    EncoderEvents events;
    events.attach(*first);
    first->SetPriority(tpNormal);
    startFile(*first, writeTone(1), dir.file("out.mp3"));
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    EXPECT_EQ(events.finishes, std::vector<bool>{false});
    first.reset();
    EXPECT_EQ(EncoderLibrary::LoadCount(), 0);
}

TEST_F(GogoTea, VersionAndUnitStatesComeFromTheLibrary)
{
    TGogoTea encoder;
    EXPECT_EQ(encoder.VersionCode(), 0x00030600u);
    EXPECT_TRUE(encoder.VersionString().startsWith("Tonebridge encoder 3.6 (LAME ")) << encoder.VersionString().toStdString();
    uint32_t states = 0;
    // UnitStates must equal the states that the library's own getUnitStates reports.
    EncoderLibrary::Api().getUnitStates(&states);
    EXPECT_EQ(encoder.UnitStates(), states);
}

// --- Bad input ---------------------------------------------------------------------------

struct BadFile {
    // Used as the suffix of the parameterized test's name.
    const char *name;
    // Builds the bytes that are written as the source file.
    std::vector<uint8_t> (*image)();
    // When true, the source is a good wave and the failure comes from a destination inside a
    // folder that does not exist.
    bool destinationInMissingFolder;
};

std::vector<uint8_t> textFile() { return {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'}; }
// Cut inside the format chunk (a file cut inside its samples is encoded up to its end).
std::vector<uint8_t> truncatedWave()
{
    auto b = toneWaveImage(ToneWave{});
    b.resize(30);
    return b;
}
// A wave header with an empty sample block.
std::vector<uint8_t> silentWave() { return waveImage(ToneWave{}, {}); }
std::vector<uint8_t> compressedWave()
{
    ToneWave w;
    w.formatTag = 0x11; // IMA ADPCM
    w.bits = 4;
    w.channels = 2;
    // 4096 bytes of filler samples behind a compressed format header.
    return waveImage(w, std::vector<uint8_t>(4096, 0x55));
}
std::vector<uint8_t> goodWave() { return toneWaveImage(ToneWave{}); }

class GogoTeaBadInput : public GogoTea, public ::testing::WithParamInterface<BadFile> {};

TEST_P(GogoTeaBadInput, RaisesTheSettingsErrorAndTheNextEncodingWorks)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    const QString in = dir.file("in.wav");
    ASSERT_TRUE(writeBytes(in.toStdString(), GetParam().image()));
    const QString out = GetParam().destinationInMissingFolder ? dir.file("missing/out.mp3") : dir.file("out.mp3");
    // Every bad input makes StartEncode throw the settings text at once. The encoder is not left
    // encoding, EncodeResult holds a nonzero code, no event is sent and no output file is created.
    EXPECT_EQ(errorText([&] { startFile(encoder, in, out); }), BadSettings);
    EXPECT_FALSE(encoder.IsEncoding());
    EXPECT_NE(encoder.EncodeResult(), 0);
    processFor(200);
    EXPECT_EQ(events.count(), 0u);
    EXPECT_FALSE(QFile::exists(out));

    // A failed start leaves the encoder usable for the next file.
    startFile(encoder, writeTone(0.5, "good.wav"), dir.file("good.mp3"));
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    EXPECT_EQ(events.finishes, std::vector<bool>{false});
    EXPECT_TRUE(decodeMp3(dir.file("good.mp3").toStdString()).ok);
}

INSTANTIATE_TEST_SUITE_P(Files, GogoTeaBadInput,
                         ::testing::Values(BadFile{"notWave", textFile, false}, BadFile{"truncated", truncatedWave, false},
                                           BadFile{"noSamples", silentWave, false},
                                           BadFile{"compressed", compressedWave, false},
                                           BadFile{"destinationInMissingFolder", goodWave, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GogoTea, AReadErrorWhileEncodingGivesOnErrorThenOnFinishAborted)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    encoder.SetFrequency(1);
    const QString in = longTone();
    startFile(encoder, in, dir.file("out.mp3"));
    ASSERT_TRUE(processUntil([&] { return !events.progress.empty(); }));
    // Suspends before shrinking the file, so the worker cannot get past the cut while the
    // truncation is under way.
    encoder.SuspendEncode();
    ASSERT_TRUE(QFile::resize(in, 100)); // the source loses its samples under the encoder
    encoder.ResumeEncode();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    processFor(200);
    // A read failure sends exactly one error with MPGE_ERR_READ, then the finish marked aborted.
    // The error comes just before the finish, and EncodeResult keeps the code.
    EXPECT_EQ(events.errors, std::vector<int>{MPGE_ERR_READ});
    EXPECT_EQ(events.finishes, std::vector<bool>{true});
    ASSERT_GE(events.order.size(), 2u);
    EXPECT_EQ(events.order[events.order.size() - 2], "error");
    EXPECT_EQ(events.order.back(), "finish");
    EXPECT_EQ(encoder.EncodeResult(), MPGE_ERR_READ);
    EXPECT_FALSE(encoder.IsEncoding());
}

TEST_F(GogoTea, DestroyingASuspendedEncoderEndsItsWorker)
{
    const QString out = dir.file("out.mp3");
    {
        TGogoTea encoder;
        EncoderEvents events;
        events.attach(encoder);
    encoder.SetPriority(tpNormal);
        encoder.SetFrequency(1);
        startFile(encoder, longTone(), out);
        ASSERT_TRUE(processUntil([&] { return !events.progress.empty(); }));
        // Leaving the block destroys the encoder while its worker is suspended.
        encoder.SuspendEncode();
    }
    // The suspended worker must have ended with the destructor, so no instance holds the library
    // any more.
    EXPECT_EQ(EncoderLibrary::LoadCount(), 0);
    TGogoTea next;
    EncoderEvents events;
    events.attach(next);
    next.SetPriority(tpNormal);
    // Reuses the same output path, which the ended worker must have let go of.
    startFile(next, writeTone(0.5), out);
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    EXPECT_EQ(events.finishes, std::vector<bool>{false});
}

// --- _MEMORY input ------------------------------------------------------------------------

TEST_F(GogoTea, MemoryInputEncodesWhatWasWritten)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    encoder.SetEncodeMode(_MEMORY);
    const QString out = dir.file("memory.mp3");
    encoder.SetDestinationFile(out);
    // In memory mode PrepareEncode comes first, with only a destination set, so that WriteInput
    // has a prepared encoder to feed.
    encoder.PrepareEncode();
    EXPECT_EQ(encoder.AllFrames(), 0) << "the length is not known";

    ToneWave w;
    const std::vector<uint8_t> pcm = toneSamples(w);
    // Takes half the samples, rounded down to a multiple of four bytes by the mask. A size of 10
    // bytes, for example, would give 5 & ~3 = 4.
    const int half = static_cast<int>(pcm.size() / 2) & ~3;
    // Input may be written before StartEncode, and the whole block is taken.
    EXPECT_EQ(encoder.WriteInput(pcm.data(), half), half);
    encoder.StartEncode();
    // Without more input and without EndInput the worker keeps waiting, so no finish appears.
    processFor(100);
    EXPECT_FALSE(events.finished()) << "waits for the rest of the input";
    EXPECT_EQ(encoder.WriteInput(pcm.data() + half, static_cast<int>(pcm.size()) - half),
              static_cast<int>(pcm.size()) - half);
    // EndInput tells the worker that no more input follows; only then can the encoding finish.
    encoder.EndInput();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    EXPECT_EQ(events.finishes, std::vector<bool>{false});

    const DecodedMp3 d = decodeMp3(out.toStdString());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.channels, 2);
    // The decoded length may differ from the written frames by at most 1152 + 1105 samples, and
    // the tone's frequency and level must match what was generated.
    EXPECT_LE(std::abs(d.samples() - w.frames()), 1152 + 1105);
    EXPECT_NEAR(toneFrequency(d.left, d.rate), w.frequency, 10.0);
    EXPECT_NEAR(rmsDb(d.left), sineDb(w.level), 1.0);
}

TEST_F(GogoTea, MemoryRingBufferTakesNoMoreThanItHolds)
{
    TGogoTea encoder;
    // No encoding runs, so nothing drains the ring buffer. A block 100 bytes short of
    // RingBufferSize fits whole, the next 1000-byte write is cut to the 100 bytes left, the one
    // after takes nothing, and a negative length takes nothing.
    std::vector<uint8_t> block(TGogoTea::RingBufferSize - 100, 1);
    EXPECT_EQ(encoder.WriteInput(block.data(), static_cast<int>(block.size())), static_cast<int>(block.size()));
    EXPECT_EQ(encoder.WriteInput(block.data(), 1000), 100);
    EXPECT_EQ(encoder.WriteInput(block.data(), 1000), 0);
    EXPECT_EQ(encoder.WriteInput(block.data(), -5), 0);
}

TEST_F(GogoTea, MemoryInputWaitingForDataCanBeSuspendedAndAborted)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    encoder.SetEncodeMode(_MEMORY);
    encoder.SetDestinationFile(dir.file("memory.mp3"));
    encoder.PrepareEncode();
    encoder.StartEncode();
    // A progress report arrives even though no input was written, so the worker is waiting for
    // data when it is suspended.
    ASSERT_TRUE(processUntil([&] { return !events.progress.empty(); }));
    encoder.SuspendEncode(); // returns although the worker waits inside the library for input
    encoder.ResumeEncode();
    // The abort ends the waiting encoding, giving one aborted finish and no error.
    encoder.AbortEncode();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    EXPECT_EQ(events.finishes, std::vector<bool>{true});
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(GogoTea, MemoryInputNeedsAPreparation)
{
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetPriority(tpNormal);
    encoder.SetEncodeMode(_MEMORY);
    encoder.StartEncode(); // nothing prepared: the library refuses the first frame
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    // The failure reaches the test as MPGE_ERR_STATE through OnError, followed by an aborted
    // finish, and is not thrown from StartEncode.
    EXPECT_EQ(events.errors, std::vector<int>{MPGE_ERR_STATE});
    EXPECT_EQ(events.finishes, std::vector<bool>{true});
}

// --- Priorities ---------------------------------------------------------------------------

struct ThreadPolicies {
    int idle = 0;          // threads under SCHED_IDLE
    std::vector<int> nice; // nice values of the others
};

// Lists every thread of this process under /proc/self/task and sorts them by scheduler: threads
// under SCHED_IDLE are only counted, and the nice value of each other thread is collected. On
// Linux, getpriority with PRIO_PROCESS and a thread id reads that one thread's nice value.
ThreadPolicies threadPolicies()
{
    ThreadPolicies p;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const pid_t tid = task.toInt();
        // sched_getscheduler is given a thread id here, so each thread's own policy is read.
        if (sched_getscheduler(tid) == SCHED_IDLE)
            ++p.idle;
        else
            p.nice.push_back(getpriority(PRIO_PROCESS, static_cast<id_t>(tid)));
    }
    return p;
}

// Threads of this process at the given nice value (under the normal scheduler).
long threadsAtNice(int nice)
{
    // Callers compare counts before and after, since other threads of the process may already sit
    // at the same nice value.
    const std::vector<int> n = threadPolicies().nice;
    return std::count(n.begin(), n.end(), nice);
}

TEST_F(GogoTea, WorkerTakesThePriorityAtOnceAndNeverTheIdleScheduler)
{
    // Baselines are taken before the encoder exists, so each later count shows only the worker's
    // change.
    const long atTenBefore = threadsAtNice(10), atFiveBefore = threadsAtNice(5);
    TGogoTea encoder;
    // Gives the thread created with the encoder time to start; none may run under SCHED_IDLE.
    processFor(100);
    EXPECT_EQ(threadPolicies().idle, 0);
    // tpIdle, the stored value of the main window's encoder, is a mild nice: never the idle
    // scheduler, under which any busy program starves the encoding.
    encoder.SetPriority(tpIdle);
    EXPECT_EQ(threadPolicies().idle, 0);
    // Setting tpIdle without any encoding already moves one thread to nice 10, so the worker
    // exists and takes the priority at once.
    EXPECT_EQ(threadsAtNice(10), atTenBefore + 1);

    // While encoding the worker runs at Priority, and keeps it after the end.
    EncoderEvents events;
    events.attach(encoder);
    encoder.SetFrequency(1);
    encoder.SetPriority(tpLower);
    // tpLower moves that same thread from nice 10 to nice 5.
    EXPECT_EQ(threadsAtNice(5), atFiveBefore + 1);
    EXPECT_EQ(threadsAtNice(10), atTenBefore);
    startFile(encoder, longTone(), dir.file("out.mp3"));
    ASSERT_TRUE(processUntil([&] { return !events.progress.empty(); }));
    // The worker keeps nice 5 during the encoding and after its finish.
    EXPECT_EQ(threadsAtNice(5), atFiveBefore + 1);
    encoder.AbortEncode();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    EXPECT_EQ(threadPolicies().idle, 0);
    EXPECT_EQ(threadsAtNice(5), atFiveBefore + 1);
}

// Takes CAP_SYS_NICE out of the calling thread's effective set for its lifetime, so that the
// thread may lower priorities but not raise them, as an ordinary user.
class WithoutTheRightToRaise {
public:
    // Records whether the capability was actually taken away, so the destructor only gives back
    // what it removed.
    WithoutTheRightToRaise() { dropped_ = setNice(false); }
    ~WithoutTheRightToRaise()
    {
        if (dropped_)
            setNice(true);
    }
    bool dropped() const { return dropped_; }

private:
    static bool setNice(bool on)
    {
        // Version 3 of the capability interface uses two data structures. Pid 0 in the header
        // means the calling thread, and CAP_SYS_NICE lies within the first structure's 32 bits.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        // Gives up when capget fails or the capability is not in the permitted set.
        if (syscall(SYS_capget, &header, data) != 0 || !(data[0].permitted & (1u << CAP_SYS_NICE)))
            return false;
        if (on)
            data[0].effective |= 1u << CAP_SYS_NICE;
        else
            data[0].effective &= ~(1u << CAP_SYS_NICE);
        // Only the effective set changes; the permitted set is kept, so the destructor can raise
        // the capability again.
        return syscall(SYS_capset, &header, data) == 0;
    }
    bool dropped_ = false;
};

TEST_F(GogoTea, AWorkerThatCannotBeRaisedIsRenewedWhenTheNextEncodingStarts)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NICE, &limit), 0);
    // RLIMIT_NICE lets a thread lower its nice value down to 20 minus the soft limit. With a limit
    // of 20 or more it could reach nice 0 without the capability, so the refusal this test depends
    // on would not happen.
    if (limit.rlim_cur >= 20)
        GTEST_SKIP() << "this process may raise priorities without the capability";
    WithoutTheRightToRaise ordinaryUser;
    if (!ordinaryUser.dropped())
        GTEST_SKIP() << "cannot take the capability away";
    const long atZeroBefore = threadsAtNice(0), atTenBefore = threadsAtNice(10);
    TGogoTea encoder;
    EncoderEvents events;
    events.attach(encoder);
    // tpIdle puts the worker at nice 10 before any encoding.
    encoder.SetPriority(tpIdle); // the stored value, set when the program starts
    EXPECT_EQ(threadsAtNice(10), atTenBefore + 1);
    // Without CAP_SYS_NICE the worker cannot go back from nice 10 to 0, so it stays at 10.
    encoder.SetPriority(tpNormal); // refused for the running worker
    EXPECT_EQ(threadsAtNice(10), atTenBefore + 1);

    encoder.SetFrequency(1);
    startFile(encoder, longTone(), dir.file("out.mp3"));
    ASSERT_TRUE(processUntil([&] { return !events.progress.empty(); }));
    // At StartEncode the nice-10 worker is gone and one more thread runs at nice 0: a new worker
    // has replaced the one that could not be raised.
    EXPECT_EQ(threadsAtNice(10), atTenBefore) << "the worker at nice 10 was replaced";
    EXPECT_EQ(threadsAtNice(0), atZeroBefore + 1);
    encoder.AbortEncode();
    ASSERT_TRUE(processUntil([&] { return events.finished(); }));
    EXPECT_EQ(events.finishes, std::vector<bool>{true});

    // The new worker encodes as the old one did.
    startFile(encoder, writeTone(1), dir.file("next.mp3"));
    ASSERT_TRUE(processUntil([&] { return events.finishes.size() == 2; }));
    EXPECT_EQ(events.finishes.back(), false);
    EXPECT_TRUE(decodeMp3(dir.file("next.mp3").toStdString()).ok);
}

// --- Loading --------------------------------------------------------------------------------

TEST_F(GogoTea, AMissingLibraryIsLost)
{
    ASSERT_EQ(EncoderLibrary::LoadCount(), 0);
    // The constructor throws when the path does not exist, and the failed load leaves LoadCount at
    // zero.
    EXPECT_EQ(errorText([&] { TGogoTea encoder(nullptr, dir.file("encoder.so")); }), "Lost encoder.so!");
    EXPECT_EQ(EncoderLibrary::LoadCount(), 0);
    // A file that is no library at all.
    const QString junk = dir.write("junk.so", "not a shared object");
    // A file that exists but is not a shared object gives the same text, which names encoder.so
    // whatever path was given.
    EXPECT_EQ(errorText([&] { TGogoTea encoder(nullptr, junk); }), "Lost encoder.so!");
    EXPECT_EQ(EncoderLibrary::LoadCount(), 0);
}

} // namespace
