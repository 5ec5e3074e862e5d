// Batches started with the convert button of the real main window (offscreen), with the real
// codec libraries and scripted dialogs.
#include "audioinfo/AudioInfo.h"
#include "decoderlib/MpegFixtures.h"
#include "lists/ConversionLists.h"
#include "codecs/GogoTea.h"
#include "WindowBatchFixture.h"
#include "support/AppFixture.h"
#include "support/EventWait.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "toolkit/CheckListBox.h"
#include "skin/MorphButton.h"

#include "platform/PathBytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tb;
using namespace tb::test;

namespace {

// Shares the fixture's offscreen window, scripted dialogs and program folder; every test starts
// its own window with start().
class MainWindowBatch : public WindowBatchFixture {};

TEST_F(MainWindowBatch, DefaultOptionsWriteTheDecodeFiveDecibelsDownAndReturnToIdle)
{
    TMainFrm &frm = start();
    // A third kind beside the named fixtures: mono at 22050 Hz, made by running the lame command
    // with the source and output put in place of {in} and {out}.
    const MpegKind monoMpeg2{"mono_mpeg2", 22050, 1, "lame --quiet -m m -b 32 {in} {out}"};
    QStringList sources = {mpeg(mpegKind("stereo"), 2.0), mpeg(mpegKind("layer2"), 1.0), mpeg(monoMpeg2, 1.0)};
    for (const QString &s : sources)
        add(frm, dwMp3ToWav, s);
    // Queues Yes for the start question and clicks convert; the checks below run before any event
    // is processed, so entering the converting state, disabling the direction button and setting
    // the status line all happen within the click itself.
    convert(frm, true);
    EXPECT_EQ(frm.state().ActivityState, asConverting);
    EXPECT_FALSE(frm.btnMp3Wav->isEnabled());
    EXPECT_TRUE(frm.labStatus->text().startsWith("Converting to WAV: "));
    waitForIdle(frm);

    // With the default options the finished batch reports once and opens the Wav folder, because
    // new files were written into it.
    EXPECT_EQ(dialogs.messages(), QStringList{"All checked MP3 files have been converted to WAV files!"});
    EXPECT_EQ(shell.opened, QStringList{"folder:" + folder.file("Wav/")});
    EXPECT_EQ(frm.labStatus->text(), "Ready... Show current status here.");
    EXPECT_EQ(frm.labCurrentTime->text(), "00:00:00");
    EXPECT_TRUE(frm.btnMp3Wav->isEnabled());
    EXPECT_TRUE(frm.lstMp3Wav->isCheckBoxEnabled(0));
    for (const QString &s : sources) {
        // Each output is named after its source's base name, so stereo.mp3 becomes Wav/stereo.wav.
        WavFile out = readWav(folder.file("Wav/") + QFileInfo(s).completeBaseName() + ".wav");
        Pcm reference = referenceDecode(s);
        ASSERT_TRUE(out.valid) << s.toStdString();
        EXPECT_EQ(out.samples.size(), reference.samples.size()) << s.toStdString();
        // The default options lower the decode by about 5 dB: gainDb is 20·log10 of the RMS ratio,
        // so an output whose RMS is about 0.562 of the plain decode's gives −5.0, inside the 0.5
        // dB tolerance.
        EXPECT_NEAR(gainDb(out, reference), -5.0, 0.5) << s.toStdString();
    }
}

TEST_F(MainWindowBatch, WithoutNormalizingTheWavIsThePlainDecode)
{
    TMainFrm &frm = start("IsNormalizing=0\r\n");
    QString source = mpeg(mpegKind("stereo"), 1.5);
    add(frm, dwMp3ToWav, source);
    convert(frm, true);
    waitForIdle(frm);
    // With normalizing off, the samples must equal the reference decode exactly, not just in count
    // or level.
    EXPECT_EQ(readWav(folder.file("Wav/stereo.wav")).samples, referenceDecode(source).samples);
}

TEST_F(MainWindowBatch, StopAnsweredNoResumesTheSameFileAndItCompletes)
{
    TMainFrm &frm = start("IsNormalizing=0\r\n");
    QString source = mpeg(mpegKind("stereo"), 30.0);
    add(frm, dwMp3ToWav, source);
    convert(frm, true);
    // Clicking convert while a batch runs asks the stop question instead of the start question;
    // false here answers it No.
    convert(frm, false); // the stop question, answered No
    EXPECT_EQ(dialogs.questions().last(), "Are you sure you want to stop converting?");
    EXPECT_EQ(frm.state().ActivityState, asConverting);
    waitForIdle(frm);
    // The file that was under way when No was answered is still written whole, identical to the
    // reference decode.
    EXPECT_EQ(readWav(folder.file("Wav/stereo.wav")).samples, referenceDecode(source).samples);
    EXPECT_EQ(dialogs.messages(), QStringList{"All checked MP3 files have been converted to WAV files!"});
}

TEST_F(MainWindowBatch, StopAnsweredYesGoesIdleAndSaysWhatWasNotDone)
{
    // One file at a time, so the short second file cannot have been converted beside the first.
    TMainFrm &frm = start("Jobs=1\r\n");
    add(frm, dwMp3ToWav, mpeg(mpegKind("stereo"), 30.0));
    add(frm, dwMp3ToWav, mpeg(mpegKind("mono"), 1.0));
    convert(frm, true);
    // The second click asks the stop question and answers Yes, so the state is idle as soon as the
    // click returns.
    convert(frm, true);
    EXPECT_EQ(frm.state().ActivityState, asIdle);
    // Whatever the decoder still reports about the stopped file changes nothing.
    int ticks = 0;
    // Polls the predicate more than 40 times without any condition to meet, so late reports from
    // the stopped decoder have time to arrive before the state is checked again.
    waitUntil([&] { return ++ticks > 40; });
    EXPECT_EQ(frm.state().ActivityState, asIdle);
    // Neither file counts as converted, the stopped one included, and both are reported as not
    // done.
    EXPECT_EQ(dialogs.messages(), QStringList{"Converting was stopped.\n"
                                              "Converted to WAV: 0 of 2 checked MP3 files.\n"
                                              "Not done because converting was stopped: 2."});
    EXPECT_TRUE(shell.opened.isEmpty()) << "the folder opens only when something new is in it";
    EXPECT_FALSE(QFileInfo::exists(folder.file("Wav/mono.wav"))) << "the batch did not go on";
}

TEST_F(MainWindowBatch, WavFilesBecomeMp3sWithTheOptionsBitrateAndMode)
{
    // One file at a time: the status line names the one being converted.
    TMainFrm &frm = start("Mp3Bitrate=10\r\nMp3Stereo=0\r\nJobs=1\r\n");
    Tone tone;
    tone.frames = 44100;
    writeSineWav(folder.file("src/one.wav"), tone);
    // A RIFF file whose format chunk is not PCM; the batch passes it over and writes no
    // packed.mp3.
    writeFile(folder.file("src/packed.wav"),
              RiffBuilder()
                  .chunk("fmt ", formatChunk(2, 2, 44100, 44100, 1024, 4, 2, QByteArray(2, 0)))
                  .chunk("data", QByteArray(4096, 1))
                  .build());
    tone.channels = 1;
    writeSineWav(folder.file("src/two.wav"), tone);
    for (const char *name : {"one.wav", "packed.wav", "two.wav"})
        add(frm, dwWavToMp3, folder.file(QString("src/") + name));
    // Switches the window to the WAV to MP3 direction before converting, which the assertion then
    // confirms.
    frm.btnWavMp3->click();
    ASSERT_EQ(frm.state().DoWhat, dwWavToMp3);
    convert(frm, true);
    // With one job the status line names just the file under way, without the " +N more" suffix.
    EXPECT_EQ(frm.labStatus->text(), "Converting to MP3: one.wav");
    waitForIdle(frm);
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to MP3: 2 of 3 checked WAV files.\n"
                                              "1 file was not PCM WAV and was passed over"});
    EXPECT_FALSE(QFileInfo::exists(folder.file("Mp3/packed.mp3")));
    for (const char *name : {"one.mp3", "two.mp3"}) {
        TAudioInfo probe;
        probe.LoadFromFile(folder.file("Mp3/") + name);
        // A negative FirstFrame would mean no MPEG frame was found in the output.
        ASSERT_GE(probe.FirstFrame, 0) << name;
        // The frame header has to carry the bitrate and mode the options set.
        EXPECT_EQ(probe.FrameHdr.Bitrate, 192) << name;
        EXPECT_EQ(probe.FrameHdr.ChannelMode(), 3) << name << " is mono";
    }
}

TEST_F(MainWindowBatch, NothingCheckedAsksToCheckAndTheStartQuestionNoStaysIdle)
{
    TMainFrm &frm = start();
    QString source = mpeg(mpegKind("mono"), 0.5);
    add(frm, dwMp3ToWav, source);
    // With the only row unchecked, convert shows a message and asks no start question, so no
    // confirm answer is queued for this click.
    frm.lstMp3Wav->setChecked(0, false);
    frm.button("btnConvert")->click();
    EXPECT_EQ(dialogs.messages(), QStringList{"At least check one item!"});
    frm.lstMp3Wav->setChecked(0, true);
    // Now a row is checked, so the start question is asked; answering No leaves the state idle,
    // the rows enabled and no output written.
    convert(frm, false);
    EXPECT_EQ(frm.state().ActivityState, asIdle);
    EXPECT_TRUE(frm.lstMp3Wav->isCheckBoxEnabled(0));
    EXPECT_FALSE(QFileInfo::exists(folder.file("Wav/mono.wav")));
}

TEST_F(MainWindowBatch, NamedPipesInBothListsFailAtOnceTheBatchMovesOnAndTheProgramEnds)
{
    TMainFrm &frm = start("IsNormalizing=0\r\n");
    // No program ever opens these pipes for writing.
    add(frm, dwMp3ToWav, pipe("pipe.mp3"));
    const QString source = mpeg(mpegKind("mono"), 1.0);
    add(frm, dwMp3ToWav, source);
    add(frm, dwWavToMp3, pipe("pipe.wav"));
    Tone tone;
    tone.frames = 44100;
    writeSineWav(folder.file("src/tone.wav"), tone);
    add(frm, dwWavToMp3, folder.file("src/tone.wav"));

    convert(frm, true);
    waitForIdle(frm);
    EXPECT_EQ(readWav(folder.file("Wav/mono.wav")).samples, referenceDecode(source).samples);
    // Runs a second batch in the other direction in the same window; each batch adds its own
    // message.
    frm.btnWavMp3->click();
    convert(frm, true);
    waitForIdle(frm);
    EXPECT_TRUE(QFileInfo::exists(folder.file("Mp3/tone.mp3")));
    // Each failure is listed under its file's name with its reason, while the good file in the
    // same batch is still converted.
    EXPECT_EQ(dialogs.messages(), (QStringList{"Converted to WAV: 1 of 2 checked MP3 files.\n"
                                               "1 of 2 checked MP3 files could not be converted:\n"
                                               "pipe.mp3: cannot open input file: not a regular file",
                                               "Converted to MP3: 1 of 2 checked WAV files.\n"
                                               "1 of 2 checked WAV files could not be converted:\n"
                                               "pipe.wav: not a regular file"}));
    // Ending the program waits for nothing that is stuck.
    close();
    // After closing, only the good outputs remain, with no trace of the pipes.
    EXPECT_EQ(names("Wav"), QStringList{"mono.wav"});
    EXPECT_EQ(names("Mp3"), QStringList{"tone.mp3"});
}

TEST_F(MainWindowBatch, ClosingDuringABatchLeavesNoPartialFiles)
{
    {
        TMainFrm &frm = start();
        // Long enough that the decoder cannot finish before the window goes, which is as soon
        // as it writes (its progress comes only a few times a second).
        add(frm, dwMp3ToWav, mpeg(mpegKind("stereo"), 300.0));
        convert(frm, true);
        // Hidden names count too, so this returns as soon as the decoder has created any file in
        // Wav, a temporary one included.
        waitUntil([&] { return !names("Wav").isEmpty(); });
        close();
        // Closing the window mid-batch must remove what the decoder had started writing.
        EXPECT_TRUE(names("Wav").isEmpty()) << names("Wav").join(", ").toStdString();
    }
    {
        TMainFrm &frm = start();
        Tone tone;
        tone.frames = 44100 * 60;
        writeSineWav(folder.file("src/long.wav"), tone);
        add(frm, dwWavToMp3, folder.file("src/long.wav"));
        frm.btnWavMp3->click();
        convert(frm, true);
        // A current time other than zero means the encoder has reported progress, so an MP3 is
        // being written when the window closes.
        waitUntil([&] { return frm.labCurrentTime->text() != "00:00:00"; });
        close();
        EXPECT_TRUE(names("Mp3").isEmpty()) << names("Mp3").join(", ").toStdString();
    }
}

TEST_F(MainWindowBatch, ADiskThatFillsUpLeavesNoPartialWavAndSaysWhy)
{
    TMainFrm &frm = start("IsNormalizing=0\r\n");
    const QString source = mpeg(mpegKind("stereo"), 6.0);
    add(frm, dwMp3ToWav, source);
    // A WAV of the same name already exists, so the batch asks whether to overwrite it.
    QDir().mkpath(folder.file("Wav"));
    const QByteArray earlier("an earlier conversion");
    folder.write("Wav/stereo.wav", earlier);
    {
        // Caps the size of files written while this scope lasts, so writing the decode fails with
        // EFBIG; leaving the scope removes the cap before the checks.
        FileSizeLimit full(300000);
        dialogs.yesNoAbortAnswers.push_back(Answer::Yes); // overwrite it
        convert(frm, true);
        waitForIdle(frm);
    }
    // The failed write must leave the earlier file's bytes unchanged and no partial or temporary
    // file beside it.
    EXPECT_EQ(TempDir::read(folder.file("Wav/stereo.wav")), earlier);
    EXPECT_EQ(names("Wav"), QStringList{"stereo.wav"});
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to WAV: 0 of 1 checked MP3 file.\n"
                                              "1 of 1 checked MP3 file could not be converted:\n"
                                              "stereo.mp3: cannot write output file: " +
                                              QString::fromLocal8Bit(std::strerror(EFBIG))});
}

TEST_F(MainWindowBatch, ANameThatIsNotUtf8ConvertsUnderItsOwnBytes)
{
    TMainFrm &frm = start("IsNormalizing=0\r\n");
    const QString made = mpeg(mpegKind("mono"), 1.0);
    // File names are handled as raw bytes here, because these bytes are not valid UTF-8 and cannot
    // pass through a QString unchanged.
    const QByteArray bytes = QFile::encodeName(folder.file("src/")) + "song\xff\xfe.mp3";
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), bytes.constData()), 0);
    // The path is built from those bytes with pathFromBytes, so the list is given the name the
    // file really has on disk.
    const QString source = pathFromBytes(bytes.toStdString());
    add(frm, dwMp3ToWav, source);
    // The list shows a readable text for the name: "song" and two characters standing for the
    // bytes that could not be decoded.
    EXPECT_EQ(frm.lstMp3Wav->item(0).text.left(6), QString::fromUtf8("song\xef\xbf\xbd\xef\xbf\xbd"));
    convert(frm, true);
    waitForIdle(frm);
    EXPECT_EQ(dialogs.messages(), QStringList{"All checked MP3 files have been converted to WAV files!"});
    // The output is looked up by its raw bytes with stat, so it has to carry the source's own
    // bytes with only the extension changed.
    const QByteArray wav = QFile::encodeName(folder.file("Wav/")) + "song\xff\xfe.wav";
    struct stat st {};
    EXPECT_EQ(::stat(wav.constData(), &st), 0);
    // Larger than a 44-byte canonical WAV header, so audio data was written after it.
    EXPECT_GT(st.st_size, 44);
}

} // namespace
