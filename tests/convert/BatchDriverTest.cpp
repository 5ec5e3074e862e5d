/*
 * Tests for BatchDriver, which runs batch conversion from the MP3 list (rows of list 0) to WAV and
 * from the WAV list (rows of list 1) to MP3. Every test works on a temporary folder through test
 * doubles. It starts a batch with btnConvertClick. It then plays the decoder's or encoder's part
 * by calling the conversions' notify, progress, finish and error methods directly. Afterwards it
 * checks what was recorded: decoder and encoder calls, dialog texts in order, the activity state,
 * list rows and marks, and the folders the shell opened. ScriptedDialogs hands out queued answers
 * in order, so each answer must be queued before the click that asks its question.
 */
#include "support/InfoTexts.h"
#include "platform/TestDoubles.h"
#include "ConvertFakes.h"
#include "audioinfo/AudioInfo.h"
#include "convert/BatchDriver.h"
#include "convert/Mp3ToWav.h"
#include "convert/WavToMp3.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "wavepipe/MMWave.h"

#include "platform/PathBytes.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tb;
using namespace tb::test;

namespace {

// Shared fixture: one driver wired to an MP3-to-WAV and a WAV-to-MP3 conversion, with every
// collaborator a double whose record the tests read back.
class BatchTest : public ::testing::Test {
protected:
    BatchTest()
    {
        // Sources go in src. other holds a second file with the same base name, for the name-clash
        // tests.
        QDir().mkpath(dir.file("src"));
        QDir().mkpath(dir.file("other"));
        // Output folders end in a slash because DestinationFor joins folder and file name with
        // nothing between them, as "/out/" + "a.wav" in its test shows.
        options = ProgramOptions::Defaults(dir.path());
        options.WavDir = dir.file("wav/");
        options.Mp3Dir = dir.file("mp3/");
        // With this set, a batch that wrote something ends by opening its output folder, which
        // shows up in shell.opened as "folder:<dir>".
        options.IsDoneOpenDir = true;
        // This is done in the body rather than where the members are declared: mp3ToWav and
        // wavToMp3 are declared after driver, so they are built only after it.
        driver.Attach(&mp3ToWav, &wavToMp3);
        // The fake decoder's pong hook feeds DecoderNotifyPong, the same entry the tests call by
        // hand when a Ping must be answered.
        decoder.pong = [this](uint32_t tag) { mp3ToWav.DecoderNotifyPong(tag); };
    }

    // Adds a checked or unchecked row to the MP3 list. The 400 bytes are not an MPEG stream, and
    // the fake decoder never reads them.
    QString mp3(const QString &name, bool checked = true)
    {
        QString path = dir.write("src/" + name, QByteArray(400, '\x55'));
        window.lists[0].rows.push_back({path, checked});
        return path;
    }
    // Tag 1 writes a real PCM sine file. Any other tag builds a small RIFF whose fmt chunk carries
    // that format tag, which the WAV batch passes over, as tag 2 shows below.
    QString wav(const QString &name, uint16_t tag = 1)
    {
        Tone tone;
        // 44100 × 61 + 22050 = 2712150 frames at 44100 Hz, which is 61500 ms. WavLengthMs reports
        // that length, and the duration text shows it as 00:01:01.
        tone.frames = 44100 * 61 + 22050; // 61.5 s
        QString path = dir.file("src/" + name);
        if (tag == 1)
            writeSineWav(path, tone);
        else
            writeFile(path, RiffBuilder()
                                .chunk("fmt ", formatChunk(tag, 2, 44100, 44100, 1024, 4, 2, QByteArray(2, 0)))
                                .chunk("data", QByteArray(4096, 1))
                                .build());
        window.lists[1].rows.push_back({path, true});
        return path;
    }
    // The content "old" lets tests prove a destination was left untouched.
    void existing(const QString &destination) { dir.write(destination, "old"); }

    // The answer is queued first, because btnConvertClick asks the start question before anything
    // is queued or started.
    void startBatch(bool answer = true)
    {
        dialogs.confirmAnswers.push_back(answer);
        driver.btnConvertClick();
    }

    TempDir dir;
    AppState state;
    ProgramOptions options;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    FaultyFileSystem fileSystem;
    FakeWindow window;
    InfoTexts info;
    TAudioInfo musicInfo;
    TMMWave wavInfo;
    FakeDecoder decoder;
    FakeEncoder encoder;
    StateActivity activity{state};
    // The driver is declared after every reference it takes, so each of them is already built when
    // it is.
    BatchDriver driver{state, activity, options, dialogs, shell, fileSystem, window, info};
    Mp3ToWavConversion mp3ToWav{options, decoder, info, musicInfo};
    WavToMp3Conversion wavToMp3{options, encoder, info, wavInfo, fileSystem};
};

TEST_F(BatchTest, EmptyListDoesNothing)
{
    // With no rows, the click shows no dialog at all, not even the start question.
    driver.btnConvertClick();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(state.ActivityState, asIdle);
}

TEST_F(BatchTest, NothingCheckedOrEveryCheckedFileMissingAsksToCheck)
{
    // Neither an unchecked row nor a checked row whose file is gone counts toward a batch.
    mp3("a.mp3", false);
    QString gone = mp3("b.mp3");
    QFile::remove(gone);
    driver.btnConvertClick();
    EXPECT_EQ(dialogs.messages(), QStringList{"At least check one item!"});
    EXPECT_TRUE(window.lists[0].allEnabled());
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_TRUE(decoder.calls.isEmpty());
}

TEST_F(BatchTest, NoToTheStartQuestionStaysIdle)
{
    mp3("a.mp3");
    // Answering No leaves everything as it was: no decoder call, and the rows stay enabled.
    startBatch(false);
    EXPECT_EQ(dialogs.questions(),
              QStringList{"Now, all checked MP3 files will be converted to WAV files,\n"
                          "click the button again to stop converting, continue?"});
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_TRUE(window.lists[0].allEnabled());
    EXPECT_TRUE(decoder.calls.isEmpty());
}

TEST_F(BatchTest, PlayingRefusesToConvert)
{
    mp3("a.mp3");
    // The play check comes before the checked-file check, so only the refusal message is shown.
    state.ActivityState = asPlaying;
    driver.btnConvertClick();
    EXPECT_EQ(dialogs.messages(), QStringList{"Please stop playing at first!"});
    EXPECT_TRUE(decoder.calls.isEmpty());
}

TEST_F(BatchTest, Mp3BatchRunsFileByFileAndEndsWithItsMessage)
{
    QString a = mp3("a.mp3");
    mp3("skipped.mp3", false);
    // Upper case MP2 is accepted as an MP3-list source. Its output still gets a lower case .wav.
    QString b = mp3("b.MP2");
    startBatch();
    EXPECT_EQ(state.ActivityState, asConverting);
    EXPECT_TRUE(window.convertingLook);
    EXPECT_TRUE(window.lists[0].noneEnabled());
    EXPECT_EQ(state.FileQueue, (QStringList{a, b}));
    // The first start sets the output module once, then opens the WAV output before the input.
    EXPECT_EQ(decoder.calls, (QStringList{"SetOutputModule(0)", "OutputOpen(wav:" + dir.file("wav/a.wav") + ")",
                                          "InputOpen(" + a + ")", "Play"}));
    // The batch creates the WAV folder itself, since the fixture made only src and other.
    EXPECT_TRUE(QFileInfo(dir.file("wav")).isDir());
    EXPECT_EQ(window.lists[0].currentRow, 0);
    EXPECT_EQ(info.status, "Converting to WAV: a.mp3");

    // 3725 s is 1 h 2 min 5 s, shown as 01:02:05.
    mp3ToWav.DecoderNotifyStreamDuration(3725);
    // The clock shows 00:04:09, so the fourth value never reaches the text.
    mp3ToWav.DecoderNotifyInputTimecode(0, 4, 9, 50);
    EXPECT_EQ(info.duration, "01:02:05");
    EXPECT_EQ(info.current, "00:04:09");

    decoder.calls.clear();
    mp3ToWav.DecoderNotifyPlayerState(1); // playing: nothing moves
    EXPECT_TRUE(decoder.calls.isEmpty());
    // State 3 is taken as a file's end. The next checked row is row 2, because row 1 is unchecked
    // and gets no start.
    mp3ToWav.DecoderNotifyPlayerState(3);
    EXPECT_EQ(decoder.calls,
              (QStringList{"OutputOpen(wav:" + dir.file("wav/b.wav") + ")", "InputOpen(" + b + ")", "Play"}));
    EXPECT_EQ(window.lists[0].currentRow, 2);
    EXPECT_EQ(info.status, "Converting to WAV: b.MP2");
    EXPECT_EQ(info.duration, "01:02:05") << "the clocks keep the last file's values until reported";

    decoder.calls.clear();
    // The last file's end closes the decoder, restores the window, resets the clocks and status,
    // and shows the done message.
    mp3ToWav.DecoderNotifyPlayerState(3);
    EXPECT_EQ(decoder.calls, (QStringList{"Stop", "OutputClose", "InputClose"}));
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_FALSE(window.convertingLook);
    EXPECT_TRUE(window.lists[0].allEnabled());
    EXPECT_TRUE(window.lists[0].autoPopup);
    EXPECT_EQ(window.sliderResets, 1);
    EXPECT_EQ(info.status, "Ready... Show current status here.");
    EXPECT_EQ(info.current, "00:00:00");
    EXPECT_EQ(dialogs.messages(), QStringList{"All checked MP3 files have been converted to WAV files!"});
    EXPECT_EQ(shell.opened, QStringList{"folder:" + dir.file("wav/")});

    decoder.calls.clear();
    // Once idle, a stray end report must not start anything.
    mp3ToWav.DecoderNotifyPlayerState(3);
    EXPECT_TRUE(decoder.calls.isEmpty()) << "state 3 while idle changes nothing";
}

// One overwrite case. outputMode is the raw option value, and questions counts the yes/no/abort
// prompts expected.
struct PolicyCase {
    const char *name;
    int outputMode;
    std::vector<Answer> answers;
    QStringList expectedStarts; // destinations opened, in order
    int questions;
};

class OverwritePolicy : public BatchTest, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(OverwritePolicy, PicksFilesByTheModeAndTheAnswers)
{
    const PolicyCase &c = GetParam();
    options.OutputMode = c.outputMode;
    mp3("a.mp3");
    mp3("b.mp3");
    mp3("c.mp3");
    // Sources a, b and c, with outputs already present for a and c only, so b never needs a
    // question.
    QDir().mkpath(dir.file("wav"));
    existing("wav/a.wav");
    existing("wav/c.wav");
    for (Answer a : c.answers)
        dialogs.yesNoAbortAnswers.push_back(a);
    startBatch();
    // At most five ends are reported, so a batch that never goes idle fails the test instead of
    // looping forever.
    for (int i = 0; i < 5 && state.ActivityState == asConverting; ++i)
        mp3ToWav.DecoderNotifyPlayerState(3);
    QStringList starts;
    // "OutputOpen(wav:" is 15 characters long, so mid(15, size - 16) keeps only the path. For
    // "OutputOpen(wav:/t/wav/a.wav)" that is "/t/wav/a.wav", and fileName gives a.wav.
    for (const QString &call : decoder.calls)
        if (call.startsWith("OutputOpen(wav:"))
            starts << QFileInfo(call.mid(15, call.size() - 16)).fileName();
    EXPECT_EQ(starts, c.expectedStarts);
    QStringList asked;
    for (const auto &s : dialogs.shown)
        if (s.kind == "yesnoabort")
            asked << s.text;
    EXPECT_EQ(asked.size(), c.questions);
    if (!asked.isEmpty()) {
        EXPECT_EQ(asked.front(), "The destionation file has existed, overwrite it?\n" + dir.file("wav/a.wav"));
    }
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_TRUE(window.lists[0].allEnabled());
    // Even in overwrite mode the old file is not deleted up front. It changes only if the decoder
    // writes it.
    EXPECT_EQ(TempDir::read(dir.file("wav/a.wav")), QByteArray("old")) << "the fake decoder writes nothing";
}

// Mode 1 overwrites, 2 skips and 0 asks, and an unknown value such as 7 asks too. An Abort answer
// ends the batch, yet a start made before the Abort stays among the starts.
INSTANTIATE_TEST_SUITE_P(
    Modes, OverwritePolicy,
    ::testing::Values(
        PolicyCase{"overwrite", 1, {}, {"a.wav", "b.wav", "c.wav"}, 0},
        PolicyCase{"skip", 2, {}, {"b.wav"}, 0},
        PolicyCase{"ask_yes_yes", 0, {Answer::Yes, Answer::Yes}, {"a.wav", "b.wav", "c.wav"}, 2},
        PolicyCase{"ask_no_no", 0, {Answer::No, Answer::No}, {"b.wav"}, 2},
        PolicyCase{"ask_abort_first", 0, {Answer::Abort}, {}, 1},
        PolicyCase{"ask_no_then_abort", 0, {Answer::No, Answer::Abort}, {"b.wav"}, 2},
        PolicyCase{"unknown_mode_asks", 7, {Answer::No, Answer::No}, {"b.wav"}, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BatchTest, SkipWithEveryDestinationPresentStartsNothingAndSaysSo)
{
    // Skipping every file starts nothing. The end message then counts the skips instead of
    // claiming success.
    options.OutputMode = omSkip;
    mp3("a.mp3");
    QDir().mkpath(dir.file("wav"));
    existing("wav/a.wav");
    startBatch();
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to WAV: 0 of 1 checked MP3 file.\n"
                                              "Skipped because the WAV file existed: 1."});
    EXPECT_TRUE(shell.opened.isEmpty()) << "nothing new to show in the folder";
    EXPECT_TRUE(window.lists[0].allEnabled());
    EXPECT_TRUE(decoder.calls.isEmpty());
}

struct SameNameCase {
    const char *name;
    int outputMode;
};

class SameName : public BatchTest, public ::testing::WithParamInterface<SameNameCase> {};

// The two sources share a base name but sit in different folders. The second output gets " (2)"
// before its extension in every mode.
TEST_P(SameName, TwoSourcesOfOneNameEachGetAnOutputAndNeitherReplacesTheOther)
{
    options.OutputMode = GetParam().outputMode;
    QString first = mp3("song.mp3");
    QString second = dir.write("other/song.mp3", "x");
    window.lists[0].rows.push_back({second, true});
    dialogs.yesNoAbortAnswers = {Answer::Yes, Answer::Yes};
    startBatch();
    existing("wav/song.wav"); // the decoder wrote the first one
    mp3ToWav.DecoderNotifyPlayerState(3);
    // song.wav exists by now, yet the second source does not replace it or ask about it. It moves
    // on to "song (2).wav".
    EXPECT_EQ(decoder.calls.filter("OutputOpen"),
              (QStringList{"OutputOpen(wav:" + dir.file("wav/song.wav") + ")",
                           "OutputOpen(wav:" + dir.file("wav/song (2).wav") + ")"}));
    EXPECT_TRUE(dialogs.questions().filter("overwrite").isEmpty()) << "what this batch wrote is never asked about";
    mp3ToWav.DecoderNotifyPlayerState(3);
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_EQ(dialogs.messages(), QStringList{"All checked MP3 files have been converted to WAV files!"});
}

INSTANTIATE_TEST_SUITE_P(Modes, SameName,
                         ::testing::Values(SameNameCase{"ask", omAskMe}, SameNameCase{"overwrite", omOverwrite},
                                           SameNameCase{"skip", omSkip}),
                         [](const auto &info) { return std::string(info.param.name); });

// This run uses the same two sources as the name-clash test, with both earlier outputs already on
// disk.
TEST_F(BatchTest, ASecondRunOverTheSameNamesTreatsBothOutputsByThePolicy)
{
    options.OutputMode = omSkip;
    mp3("song.mp3");
    QString second = dir.write("other/song.mp3", "x");
    window.lists[0].rows.push_back({second, true});
    QDir().mkpath(dir.file("wav"));
    existing("wav/song.wav");
    existing("wav/song (2).wav");
    startBatch();
    // The first is skipped, so the plain name is free for the second, whose output exists too.
    EXPECT_TRUE(decoder.calls.filter("OutputOpen").isEmpty());
    // The singular "file" is used for a count of one, as in the other messages, and "files" for
    // two.
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to WAV: 0 of 2 checked MP3 files.\n"
                                              "Skipped because the WAV file existed: 2."});
}

TEST_F(BatchTest, StopAnsweredNoResumesTheSameFileAndYesGoesIdle)
{
    mp3("a.mp3");
    startBatch();
    decoder.calls.clear();
    dialogs.confirmAnswers.push_back(false);
    // A stop question answered No pauses and then plays the same file again. Nothing is closed or
    // reopened.
    driver.btnConvertClick();
    EXPECT_EQ(decoder.calls, (QStringList{"Pause", "Play"}));
    EXPECT_EQ(dialogs.questions().last(), "Are you sure you want to stop converting?");
    EXPECT_EQ(state.ActivityState, asConverting);

    decoder.calls.clear();
    dialogs.confirmAnswers.push_back(true);
    driver.btnConvertClick();
    // Yes closes the decoder and pings it. The batch is idle at once, and only a later Pong lets
    // news count again.
    EXPECT_EQ(decoder.calls, (QStringList{"Pause", "Stop", "OutputClose", "InputClose", "Ping(1)"}))
        << "the stop waits for the decoder's answer";
    EXPECT_EQ(state.ActivityState, asIdle);
    // The file that was running is counted as not done, not as failed.
    EXPECT_EQ(dialogs.messages(), QStringList{"Converting was stopped.\n"
                                              "Converted to WAV: 0 of 1 checked MP3 file.\n"
                                              "Not done because converting was stopped: 1."});
    EXPECT_TRUE(shell.opened.isEmpty()) << "nothing was written, so there is nothing to show";
    decoder.calls.clear();
    // The end of the stopped file arrives too late to do anything.
    mp3ToWav.DecoderNotifyPlayerState(3);
    EXPECT_TRUE(decoder.calls.isEmpty());
}

TEST_F(BatchTest, RefusedStartCountsAsFailedAndTheBatchMovesOn)
{
    QString a = mp3("a.mp3");
    mp3("b.mp3");
    // Only a's InputOpen is refused, so b is started within the same click.
    decoder.refuse = "InputOpen(" + a;
    startBatch();
    EXPECT_EQ(state.ActivityState, asConverting);
    EXPECT_EQ(decoder.calls.filter("InputOpen").size(), 2) << "b started after a was refused";
    mp3ToWav.DecoderNotifyPlayerState(3);
    EXPECT_EQ(state.ActivityState, asIdle);
    // Not "All ... converted": the end message begins with what failed, and why.
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to WAV: 1 of 2 checked MP3 files.\n"
                                              "1 of 2 checked MP3 files could not be converted:\n"
                                              "a.mp3: refused"});
}

TEST_F(BatchTest, EveryStartRefusedEndsTheBatchWithTheFailures)
{
    mp3("a.mp3");
    mp3("b.mp3");
    // Every OutputOpen is refused, so the batch ends inside the click with one message listing
    // both files.
    decoder.refuse = "OutputOpen";
    startBatch();
    EXPECT_EQ(state.ActivityState, asIdle);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0], "Converted to WAV: 0 of 2 checked MP3 files.\n"
                                     "2 of 2 checked MP3 files could not be converted:\n"
                                     "a.mp3: refused\n"
                                     "b.mp3: refused");
}

TEST_F(BatchTest, DecoderErrorFailsTheFileAndStaleNewsIsIgnoredUntilThePong)
{
    QString a = mp3("a.mp3");
    QString b = mp3("b.mp3");
    startBatch();
    decoder.calls.clear();
    // An error moves the batch on at once: it pings the decoder, then starts b.
    mp3ToWav.DecoderNotifyError("cannot decode \"" + a + "\": damaged frame");
    EXPECT_EQ(decoder.calls.first(), "Ping(1)");
    EXPECT_EQ(decoder.calls.filter("InputOpen"), QStringList{"InputOpen(" + b + ")"});
    // Both reports still belong to a's run, so before Pong(1) neither ends b nor adds a second
    // failure.
    mp3ToWav.DecoderNotifyPlayerState(3); // the failed file's end, reported before the Pong
    mp3ToWav.DecoderNotifyError("late news about a");
    EXPECT_EQ(state.ActivityState, asConverting);
    EXPECT_EQ(driver.FailedFiles(), QStringList{a});
    // After the pong answers Ping(1), the next end report is taken as b's.
    mp3ToWav.DecoderNotifyPong(1);
    mp3ToWav.DecoderNotifyPlayerState(3); // b's end
    EXPECT_EQ(state.ActivityState, asIdle);
    // The decoder's text is the reason; the path it quotes is not repeated.
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to WAV: 1 of 2 checked MP3 files.\n"
                                              "1 of 2 checked MP3 files could not be converted:\n"
                                              "a.mp3: cannot decode: damaged frame"});
}

// With the WAV folder set to the source folder, the destination of x.wav is x.wav itself. Even
// overwrite mode refuses it, and the file keeps its content.
TEST_F(BatchTest, AFileIsNeverConvertedOntoItself)
{
    options.OutputMode = omOverwrite;
    options.WavDir = dir.file("src/");
    QString self = dir.write("src/x.wav", "precious");
    window.lists[0].rows.push_back({self, true});
    startBatch();
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_TRUE(decoder.calls.isEmpty());
    EXPECT_EQ(TempDir::read(self), QByteArray("precious"));
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to WAV: 0 of 1 checked MP3 file.\n"
                                              "1 of 1 checked MP3 file could not be converted:\n"
                                              "x.wav: the destination is the file itself"});
}

TEST_F(BatchTest, WavBatchPassesOverCompressedFilesAndSetsTheEncoder)
{
    // The indexes are turned into encoder settings through the tables tested in EncoderTables:
    // index 13 becomes 320 kbps.
    options.Mp3Bitrate = 13;
    options.Mp3Stereo = 3;
    QString pcm = wav("a.wav");
    // Row 1 is compressed and passed over, so it gets no question, no start and no failure entry.
    wav("adpcm.wav", 2);
    QString pcm2 = wav("c.WAV");
    state.DoWhat = dwWavToMp3;
    startBatch();
    EXPECT_EQ(dialogs.questions().first(),
              "Now, all checked WAV files will be converted to MP3 files,\n"
              "click the button again to stop converting, continue?");
    EXPECT_EQ(encoder.calls, (QStringList{"SetBitRate(320)", "SetEncodeType(4)", "SetSourceFile(" + pcm + ")",
                                          "SetDestinationFile(" + dir.file("mp3/a.mp3") + ")", "StartEncode"}));
    EXPECT_EQ(info.info, "PCM, 44100Hz, 2Ch, 16Bit");
    EXPECT_EQ(info.duration, "00:01:01");
    EXPECT_EQ(info.status, "Converting to MP3: a.wav");
    EXPECT_EQ(wavToMp3.WavLengthMs(), 61500);

    wavToMp3.EncoderProgress(0, 100);
    EXPECT_EQ(info.current, "00:00:00");
    // 50 of 100 done on a 61500 ms file gives 30750 ms, shown as 00:00:30.
    wavToMp3.EncoderProgress(50, 100);
    EXPECT_EQ(info.current, "00:00:30");

    encoder.calls.clear();
    // A finish without error starts the next eligible row, which is row 2.
    wavToMp3.EncoderFinish(false);
    EXPECT_EQ(encoder.calls.filter("SetSourceFile"), QStringList{"SetSourceFile(" + pcm2 + ")"});
    EXPECT_EQ(window.lists[1].currentRow, 2);
    encoder.calls.clear();
    wavToMp3.EncoderFinish(false);
    // The last finish resumes the encoder and then aborts it, and the batch goes idle.
    EXPECT_EQ(encoder.calls, (QStringList{"ResumeEncode", "AbortEncode"}));
    EXPECT_EQ(state.ActivityState, asIdle);
    // A WAV batch says how many files it converted and how many it passed over as not PCM.
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to MP3: 2 of 3 checked WAV files.\n"
                                              "1 file was not PCM WAV and was passed over"});
    EXPECT_EQ(shell.opened, QStringList{"folder:" + dir.file("mp3/")});
    // The two dialogs are the start question and the end message.
    EXPECT_TRUE(dialogs.shown.size() == 2) << "the compressed file was never asked about";
}

TEST_F(BatchTest, WavFilesOfUncompressedSamplesAreEligibleAndCompressedOnesAreNot)
{
    // Builds an extensible fmt chunk (format tag 0xFFFE) whose sub-format begins with the given
    // code and ends with fixed bytes.
    auto extensible = [](uint16_t subFormat, uint16_t bits) {
        return formatChunk(0xFFFE, 2, 48000, 48000 * 2 * bits / 8, uint16_t(2 * bits / 8), bits, 22,
                           le16(bits) + le32(3) + le16(subFormat) + QByteArray::fromHex("000000001000800000AA00389B71"));
    };
    struct Case {
        const char *name;
        QByteArray fmt;
        bool eligible;
    };
    // Integer PCM and float samples are eligible, plain or extensible and with any channel count.
    // Compressed tags, and an extensible chunk whose sub-format bytes are not recognised, are not.
    const Case cases[] = {
        {"pcm", formatChunk(1, 2, 44100, 176400, 4, 16, 0), true},
        {"float", formatChunk(3, 2, 44100, 352800, 8, 32, 0), true},
        {"extensiblePcm24", extensible(1, 24), true},
        {"extensibleFloat", extensible(3, 32), true},
        {"sixChannels", formatChunk(1, 6, 44100, 529200, 12, 16, 0), true},
        {"adpcm", formatChunk(2, 2, 44100, 44100, 1024, 4, 2, QByteArray(2, 0)), false},
        {"muLaw", formatChunk(7, 1, 8000, 8000, 1, 8, 0), false},
        {"gsm", formatChunk(0x31, 1, 8000, 1625, 65, 0, 2, le16(320)), false},
        {"extensibleMuLaw", extensible(7, 8), false},
        {"extensibleUnknownGuid", formatChunk(0xFFFE, 2, 48000, 192000, 4, 16, 22, le16(16) + le32(3) + QByteArray(16, 'g')), false},
    };
    for (const Case &c : cases) {
        const QString path = dir.write(QString("src/") + c.name + ".wav",
                                       RiffBuilder().chunk("fmt ", c.fmt).chunk("data", QByteArray(4800, 1)).build());
        EXPECT_EQ(wavToMp3.IsEligible(path), c.eligible) << c.name;
    }
    // Streamed and cut-off files are read to their end.
    const QByteArray fmt = formatChunk(1, 2, 44100, 176400, 4, 16, 0);
    // One file declares 0xFFFFFFFF for the RIFF and data sizes, as a stream that never knew its
    // length would. The other declares 1000000 data bytes but holds 4800. Both are accepted.
    EXPECT_TRUE(wavToMp3.IsEligible(dir.write("src/streamed.wav", RiffBuilder().chunk("fmt ", fmt)
                                                  .chunkDeclaring("data", 0xFFFFFFFF, QByteArray(4800, 1)).build(0xFFFFFFFF))));
    EXPECT_TRUE(wavToMp3.IsEligible(dir.write("src/cut.wav", RiffBuilder().chunk("fmt ", fmt)
                                              .chunkDeclaring("data", 1000000, QByteArray(4800, 1)).build())));
    // A file with no RIFF structure at all is rejected, not thrown on.
    EXPECT_FALSE(wavToMp3.IsEligible(dir.write("src/text.wav", "not a wave file")));
}

TEST_F(BatchTest, AskYesDeletesNothingTheEncoderReplacesTheFileWhenDone)
{
    wav("a.wav");
    wav("b.wav");
    QDir().mkpath(dir.file("mp3"));
    existing("mp3/a.mp3");
    existing("mp3/b.mp3");
    state.DoWhat = dwWavToMp3;
    // Yes to both overwrite questions. The first file is finished before the second starts.
    dialogs.yesNoAbortAnswers = {Answer::Yes, Answer::Yes};
    startBatch();
    EXPECT_EQ(encoder.calls.filter("StartEncode").size(), 1);
    wavToMp3.EncoderFinish(false);
    EXPECT_EQ(encoder.calls.filter("StartEncode").size(), 2);
    // A failed encoding must not cost the user the file that was there.
    EXPECT_TRUE(fileSystem.deleted.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir.file("mp3/a.mp3")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("mp3/b.mp3")));
}

TEST_F(BatchTest, EncoderErrorCountsTheFileAsFailedAndStopIgnoresTheLateFinish)
{
    QString a = wav("a.wav");
    wav("b.wav");
    state.DoWhat = dwWavToMp3;
    startBatch();
    // The error is recorded and the finish that follows moves on to b. The batch stays active.
    wavToMp3.EncoderError(-1);
    wavToMp3.EncoderFinish(true);
    EXPECT_EQ(driver.FailedFiles(), QStringList{a});
    EXPECT_EQ(state.ActivityState, asConverting);

    encoder.calls.clear();
    dialogs.confirmAnswers.push_back(true);
    driver.btnConvertClick();
    // The order matters: the abort is sent while the encoder is suspended, and only then is it
    // resumed.
    EXPECT_EQ(encoder.calls, (QStringList{"SuspendEncode", "AbortEncode", "ResumeEncode"}))
        << "aborted before it is let go, so it cannot save the file after the stop";
    EXPECT_EQ(state.ActivityState, asIdle);
    // The finish caused by the abort arrives after the batch is idle and changes nothing.
    wavToMp3.EncoderFinish(true); // the abort's own finish
    EXPECT_EQ(state.ActivityState, asIdle);
    // The running file b is not done, and a keeps its failure, whose reason is built from the
    // error code because the encoder gave no text.
    EXPECT_EQ(dialogs.messages(), QStringList{"Converting was stopped.\n"
                                              "Converted to MP3: 0 of 2 checked WAV files.\n"
                                              "Not done because converting was stopped: 1.\n"
                                              "1 of 2 checked WAV files could not be converted:\n"
                                              "a.wav: encoder error -1"});
}

TEST_F(BatchTest, WavBatchWithFailuresEndsWithTheirList)
{
    QString a = wav("a.wav");
    state.DoWhat = dwWavToMp3;
    startBatch();
    // When the encoder has error text, it becomes the reason instead of the code.
    encoder.lastError = "cannot write the MP3 file: No space left on device";
    wavToMp3.EncoderError(4);
    wavToMp3.EncoderFinish(true);
    EXPECT_EQ(state.ActivityState, asIdle);
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to MP3: 0 of 1 checked WAV file.\n"
                                              "1 of 1 checked WAV file could not be converted:\n"
                                              "a.wav: cannot write the MP3 file: No space left on device"});
}

TEST_F(BatchTest, WavFilesThatVanishedAreDamagedOrUnreadableFailWithTheirReason)
{
    QString gone = wav("gone.wav");
    // 16 bytes: a RIFF header and WAVE id followed by junk, with no fmt chunk.
    QString damaged = dir.write("damaged.wav", QByteArray("RIFF\x10\0\0\0WAVEjunk", 16));
    QString pipe = dir.file("pipe.wav");
    // A named pipe exists on disk but is not a regular file. It must be reported, not converted.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    window.lists[1].rows.push_back({damaged, true});
    window.lists[1].rows.push_back({pipe, true});
    wav("adpcm.wav", 2);
    wav("adpcm2.wav", 2);
    QString good = wav("good.wav");
    state.DoWhat = dwWavToMp3;
    dialogs.confirmAnswers.push_back(true);
    // The first file vanishes after the queue was made.
    window.onRepaint = [&] { QFile::remove(gone); };
    driver.btnConvertClick();
    window.onRepaint = nullptr;
    ASSERT_EQ(state.ActivityState, asConverting) << dialogs.messages().join("|").toStdString();
    EXPECT_EQ(encoder.calls.filter("SetSourceFile"), QStringList{"SetSourceFile(" + good + ")"});
    wavToMp3.EncoderFinish(false);
    ASSERT_EQ(dialogs.messages().size(), 1);
    // Six checked files: one converted, three failed, each with its own reason, and two passed
    // over as not PCM.
    EXPECT_EQ(dialogs.messages()[0], "Converted to MP3: 1 of 6 checked WAV files.\n"
                                     "3 of 6 checked WAV files could not be converted:\n"
                                     "gone.wav: No such file or directory\n"
                                     "damaged.wav: Invalid wave file...\n"
                                     "pipe.wav: not a regular file\n"
                                     "2 files were not PCM WAV and were passed over");
}

TEST_F(BatchTest, TheSummaryShowsANameThatIsNotUtf8WithReplacementCharacters)
{
    // The name holds bytes that are not valid UTF-8. Each bad byte comes out as U+FFFD, which is
    // EF BF BD in UTF-8.
    const QString name = pathFromBytes("bad\xff\xfe.mp3");
    const QList<BatchDriver::Failure> failures{{"/music/" + name, "not an MPEG audio stream"}};
    EXPECT_EQ(BatchDriver::FailureSummary(dwMp3ToWav, failures, 3, 0),
              QString::fromUtf8("1 of 3 checked MP3 files could not be converted:\n"
                                "bad\xef\xbf\xbd\xef\xbf\xbd.mp3: not an MPEG audio stream"));
    // With no failures the summary is an empty QString, so the caller can leave the section out.
    EXPECT_EQ(BatchDriver::FailureSummary(dwWavToMp3, {}, 3, 0), QString());
}

TEST(Destination, ReplacesTheExtensionOrAppendsOne)
{
    struct Case {
        const char *folder, *source, *ext, *expected;
    };
    // Only a dot in the file name counts. "/mu.sic/noext" gains ".mp3", while ".hidden" is treated
    // as all extension and becomes ".wav".
    const Case cases[] = {{"/out/", "/music/a.mp3", ".wav", "/out/a.wav"},
                          {"/out/", "/music/a.b.MP2", ".wav", "/out/a.b.wav"},
                          {"/out/", "/music/noext", ".mp3", "/out/noext.mp3"},
                          {"/out/", "/mu.sic/noext", ".mp3", "/out/noext.mp3"},
                          {"/out/", "/music/.hidden", ".wav", "/out/.wav"}};
    for (const Case &c : cases)
        EXPECT_EQ(BatchDriver::DestinationFor(c.folder, c.source, c.ext), QString(c.expected)) << c.source;
}

TEST(EncoderTables, BitrateAndChannelModeFollowTheOptions)
{
    // Indexes 0 to 13 map to bitrates. Any index outside that range, such as 14 or -1, gives 128
    // kbps.
    const std::pair<int, int> bitrates[] = {{0, 32}, {1, 40}, {7, 112}, {8, 128}, {9, 160}, {13, 320}, {14, 128}, {-1, 128}};
    for (auto [index, kbps] : bitrates)
        EXPECT_EQ(WavToMp3Conversion::BitRateFor(index), kbps) << index;
    const std::pair<int, EncodeChannelMode> modes[] = {
        {0, ecMono}, {1, ecStereo}, {2, ecJoint}, {3, ecDualChannel}, {4, ecStereo}, {-1, ecStereo}};
    for (auto [index, mode] : modes)
        EXPECT_EQ(WavToMp3Conversion::EncodeTypeFor(index), mode) << index;
}

TEST(EncoderProgress, ElapsedTimeRoundsHalvesToEvenAndSurvivesNoFrames)
{
    // ElapsedMs(done, total, length) scales the length by done/total: 61500 × 50 / 100 = 30750.
    EXPECT_EQ(WavToMp3Conversion::ElapsedMs(50, 100, 61500), 30750);
    EXPECT_EQ(WavToMp3Conversion::ElapsedMs(1, 2, 1), 0);  // 0.5 -> 0
    EXPECT_EQ(WavToMp3Conversion::ElapsedMs(3, 2, 1), 2);  // 1.5 -> 2
    EXPECT_EQ(WavToMp3Conversion::ElapsedMs(5, 2, 1), 2);  // 2.5 -> 2
    // A total of zero gives 0, with no division by zero.
    EXPECT_EQ(WavToMp3Conversion::ElapsedMs(7, 0, 1000), 0);
}

} // namespace

namespace {

// The window double delivers a completion while the stop question is open.
class CompletingWindow : public FakeWindow {
public:
    // Runs once, inside the next event pump.
    std::function<void()> duringQuestion;
    void ProcessPendingEvents() override
    {
        if (duringQuestion) {
            // The callback is moved out and cleared before it is called. If it leads to another
            // event pump, it does not run a second time.
            auto once = std::move(duringQuestion);
            duringQuestion = nullptr;
            once();
        }
    }
};

TEST(StopQuestion, AFileThatEndsWhileTheQuestionIsOpenIsNotRestartedByNo)
{
    TempDir dir;
    AppState state;
    ProgramOptions options = ProgramOptions::Defaults(dir.path());
    ScriptedDialogs dialogs;
    RecordingShell shell;
    // A real file system is used here, and the driver is built with the same arguments as in the
    // fixture.
    LocalFileSystem fileSystem;
    CompletingWindow window;
    InfoTexts info;
    TAudioInfo musicInfo;
    FakeDecoder decoder;
    StateActivity activity{state};
    BatchDriver driver{state, activity, options, dialogs, shell, fileSystem, window, info};
    Mp3ToWavConversion mp3ToWav{options, decoder, info, musicInfo};
    // Only the MP3 list is used, so the same conversion fills both slots.
    driver.Attach(&mp3ToWav, &mp3ToWav);
    for (const char *name : {"a.mp3", "b.mp3"})
        window.lists[0].rows.push_back({dir.write(name, "x"), true});
    // Yes starts the batch, and No answers the stop question.
    dialogs.confirmAnswers = {true, false};
    driver.btnConvertClick();
    decoder.calls.clear();
    // While the stop question is open, a's end is reported. The No answer must then go on to b
    // instead of playing a again.
    window.duringQuestion = [&] { mp3ToWav.DecoderNotifyPlayerState(3); };
    driver.btnConvertClick(); // the question, answered No
    EXPECT_EQ(decoder.calls, (QStringList{"Pause", "OutputOpen(wav:" + options.WavDir + "b.wav)",
                                          "InputOpen(" + dir.file("b.mp3") + ")", "Play"}))
        << "a is not played again; b starts";
    EXPECT_EQ(state.ActivityState, asConverting);
}

} // namespace

TEST_F(BatchTest, EveryRowTheBatchTouchedShowsItsResultAndANewBatchClearsTheMarks)
{
    options.OutputMode = omSkip;
    const QString a = mp3("a.mp3");
    mp3("b.mp3");
    mp3("c.mp3");
    mp3("d.mp3", false);
    // The output folder is made first, so b.wav can be placed in it.
    QDir().mkpath(options.WavDir);
    existing("wav/b.wav");
    // The batch below marks row 0 failed, row 1 skipped and row 2 converted. Row 3 is unchecked.
    decoder.refuse = "InputOpen(" + a;
    startBatch();
    mp3ToWav.DecoderNotifyPlayerState(3); // c ends
    ASSERT_EQ(state.ActivityState, asIdle);
    // This is a reference, so the checks after the second batch see the marks as they are then.
    const std::map<int, FakeMark> &marks = window.lists[0].marks;
    ASSERT_EQ(marks.size(), 3u) << "d was not checked, so it has no mark";
    EXPECT_EQ(marks.at(0).result, RowResult::Failed);
    EXPECT_EQ(marks.at(0).reason, "refused");
    EXPECT_EQ(marks.at(1).result, RowResult::Skipped);
    // The reason of a skip names the destination that already existed. The reason of a conversion
    // names the file it wrote.
    EXPECT_EQ(marks.at(1).reason, options.WavDir + "b.wav exists");
    EXPECT_EQ(marks.at(2).result, RowResult::Converted);
    EXPECT_EQ(marks.at(2).reason, "to " + options.WavDir + "c.wav");

    // The next batch starts clean and is stopped: what it did not do says so.
    decoder.refuse.clear();
    // Only row 2 stays checked for the second batch, which is stopped at once.
    window.lists[0].rows[0].checked = false;
    window.lists[0].rows[1].checked = false;
    startBatch();
    dialogs.confirmAnswers.push_back(true);
    driver.btnConvertClick();
    ASSERT_EQ(state.ActivityState, asIdle);
    ASSERT_EQ(marks.size(), 1u) << "the first batch's marks went when the second began";
    // The stopped row is marked not done, with its own reason.
    EXPECT_EQ(marks.at(2).result, RowResult::NotDone);
    EXPECT_EQ(marks.at(2).reason, "the batch was stopped");
}
