// Batches of several files at once through the real main window and the real codec libraries:
// the same files as one at a time, Stop in the middle, a failing file among good ones, and the
// progress the window shows.
#include "WindowBatchFixture.h"

#include "app/BatchProgressView.h"
#include "encoderlib/Mp3Check.h"
#include "skin/BMPSlider.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <map>

using namespace tb;
using namespace tb::test;

namespace {

class ParallelBatch : public WindowBatchFixture {
protected:
    // Every output of a folder by name, with the hash of its bytes.
    std::map<QString, QByteArray> outputs(const QString &subfolder) const
    {
        std::map<QString, QByteArray> found;
        for (const QString &name : names(subfolder))
            found[name] = QCryptographicHash::hash(TempDir::read(folder.file(subfolder + "/" + name)),
                                                   QCryptographicHash::Sha256);
        return found;
    }
    // Runs one batch of the list with the jobs option and returns what it wrote (the hashes, and
    // the bytes themselves in `bytes`); the folder is emptied again afterwards.
    std::map<QString, QByteArray> runWith(const QByteArray &jobs, int32_t doWhat, const QStringList &sources,
                                          std::vector<double> *fractions = nullptr, int *startedAtOnce = nullptr,
                                          std::map<QString, QByteArray> *bytes = nullptr)
    {
        TMainFrm &frm = start("Jobs=" + jobs + "\r\n");
        for (const QString &s : sources)
            add(frm, doWhat, s);
        if (doWhat == dwWavToMp3)
            frm.btnWavMp3->click();
        EventLink seen;
        seen.connect(&frm.core(), &ApplicationCore::batchProgressChanged, &frm,
                     [&](int, int, double fraction, qint64, int) {
                         if (fractions)
                             fractions->push_back(fraction);
                     });
        // The status line says how many run beside the file it names.
        seen.connect(&frm.core().info(), &InfoModel::statusTextChanged, &frm, [&](const QString &text) {
            const QRegularExpressionMatch more = QRegularExpression(" \\+(\\d+) more$").match(text);
            if (startedAtOnce && more.hasMatch())
                *startedAtOnce = std::max(*startedAtOnce, 1 + more.captured(1).toInt());
        });
        convert(frm, true);
        waitForIdle(frm);
        const QString out = doWhat == dwWavToMp3 ? "Mp3" : "Wav";
        std::map<QString, QByteArray> written = outputs(out);
        if (bytes)
            for (const QString &name : names(out))
                (*bytes)[name] = TempDir::read(folder.file(out + "/" + name));
        seen.clear();
        close();
        QDir(folder.file(out)).removeRecursively();
        return written;
    }
    QStringList mpegs(std::initializer_list<double> lengths)
    {
        static const char *const names[] = {"song0", "song1", "song2", "song3", "song4", "song5"};
        QStringList paths;
        size_t n = 0;
        for (double seconds : lengths) {
            const MpegKind kind{names[n++ % std::size(names)], 44100, 2, "lame --quiet -b 128 {in} {out}"};
            paths << mpeg(kind, seconds);
        }
        return paths;
    }
    QStringList wavs(std::initializer_list<double> lengths)
    {
        QStringList paths;
        int n = 0;
        for (double seconds : lengths) {
            Tone tone;
            tone.frames = int64_t(44100 * seconds);
            tone.frequency = 330 + 110 * n;
            const QString path = folder.file(QString("src/take%1.wav").arg(n++));
            writeSineWav(path, tone);
            paths << path;
        }
        return paths;
    }
};

TEST_F(ParallelBatch, ThreeJobsWriteTheSameBytesAsOneAtATimeInBothDirections)
{
    struct Case {
        int32_t doWhat;
        QStringList sources;
    };
    // Long ones beside short ones, so that files overlap however fast the machine is.
    const Case cases[] = {{dwMp3ToWav, mpegs({20.0, 0.3, 12.0, 0.1, 16.0})},
                          {dwWavToMp3, wavs({12.0, 0.2, 8.0, 0.05, 10.0})}};
    for (const Case &c : cases) {
        const std::map<QString, QByteArray> alone = runWith("1", c.doWhat, c.sources);
        int atOnce = 0;
        std::vector<double> fractions;
        const std::map<QString, QByteArray> together = runWith("3", c.doWhat, c.sources, &fractions, &atOnce);
        ASSERT_EQ(alone.size(), size_t(c.sources.size())) << c.doWhat;
        EXPECT_TRUE(alone == together) << "direction " << c.doWhat;
        // How many overlap depends on the machine's speed; the recording jobs' tests pin it down.
        EXPECT_GE(atOnce, 2) << "files were converted at once";
        // The progress the window was given only rose, up to the whole.
        ASSERT_FALSE(fractions.empty());
        EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
        EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
        EXPECT_EQ(dialogs.messages().last(), c.doWhat == dwMp3ToWav
                                                 ? "All checked MP3 files have been converted to WAV files!"
                                                 : "All checked WAV files have been converted to MP3 files!");
    }
}

// Fewer long WAV files than jobs: each file gets the cores the others leave free, and the
// encoder cuts it into chunks on them. The joined stream differs from one encoder's (the chunks
// start their own encoders) yet decodes to exactly the source's samples; with as many files as
// jobs every file has one core and is one encoder's stream, byte for byte.
TEST_F(ParallelBatch, LongWavsWithCoresToSpareAreEncodedInChunksOnThem)
{
    const QStringList sources = wavs({35.0, 31.0});
    const std::map<QString, int64_t> sourceSamples = {{"take0.mp3", int64_t(44100 * 35.0)},
                                                      {"take1.mp3", int64_t(44100 * 31.0)}};
    std::map<QString, QByteArray> oneJob, asManyJobsAsFiles, twoCoresEach, aloneOnTwo;
    runWith("1", dwWavToMp3, sources, nullptr, nullptr, &oneJob);
    runWith("2", dwWavToMp3, sources, nullptr, nullptr, &asManyJobsAsFiles);
    runWith("4", dwWavToMp3, sources, nullptr, nullptr, &twoCoresEach);
    runWith("2", dwWavToMp3, {sources[0]}, nullptr, nullptr, &aloneOnTwo);
    ASSERT_EQ(oneJob.size(), 2u);
    EXPECT_TRUE(asManyJobsAsFiles == oneJob) << "one core each: no chunks";
    ASSERT_EQ(twoCoresEach.size(), 2u);
    ASSERT_EQ(aloneOnTwo.size(), 1u);
    // Two cores give the same chunks whichever batch gave them.
    EXPECT_TRUE(aloneOnTwo["take0.mp3"] == twoCoresEach["take0.mp3"]);

    for (const auto &[name, joined] : twoCoresEach) {
        EXPECT_TRUE(joined != oneJob[name]) << name.toStdString() << " was encoded in chunks";
        const std::vector<uint8_t> file(joined.begin(), joined.end());
        const Mp3Frames frames = parseFrames(file);
        EXPECT_EQ(frames.infoWord, "Info") << name.toStdString();
        EXPECT_TRUE(frames.endsCleanly) << name.toStdString();
        const QString copy = folder.write("joined.mp3", joined);
        const DecodedMp3 decoded = decodeMp3(QFile::encodeName(copy).toStdString());
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.samples(), sourceSamples.at(name)) << name.toStdString();
        EXPECT_EQ(decoded.bitrates, std::set<int>{128}) << name.toStdString();
    }
}

TEST_F(ParallelBatch, StopInTheMiddleLeavesNoTemporaryAndNoPartialOutput)
{
    struct Case {
        int32_t doWhat;
        QStringList sources;
        const char *out;
        QByteArray jobs;
        int running; // files under way at the start
        int cores;   // the cores they use
    };
    // The last: one long WAV file on two cores, encoded in chunks.
    const Case cases[] = {{dwMp3ToWav, mpegs({40.0, 40.0, 40.0, 40.0}), "Wav", "3", 3, 3},
                          {dwWavToMp3, wavs({60.0, 60.0, 60.0, 60.0}), "Mp3", "3", 3, 3},
                          {dwWavToMp3, wavs({90.0}), "Mp3", "2", 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        TMainFrm &frm = start("Jobs=" + c.jobs + "\r\n");
        for (const QString &s : c.sources)
            add(frm, c.doWhat, s);
        if (c.doWhat == dwWavToMp3)
            frm.btnWavMp3->click();
        convert(frm, true);
        ASSERT_EQ(frm.core().batch().Run().Running(), c.running);
        EXPECT_EQ(frm.core().batch().Run().CoresInUse(), c.cores);
        // Under way: something was reported, nothing ended.
        waitUntil([&] { return frm.core().batch().Run().Progress().Fraction() > 0; });
        convert(frm, true); // Stop, answered Yes
        EXPECT_EQ(frm.state().ActivityState, asIdle);
        EXPECT_TRUE(frm.labBatchProgress->isHidden());
        EXPECT_EQ(frm.windowTitle(), "Tonebridge");
        // What the codecs were writing is gone once they have let go of it; a file that ended
        // before the stop is there whole.
        auto temporaries = [&] { return names(c.out).filter(QRegularExpression("^\\.")); };
        waitUntil([&] { return temporaries().isEmpty(); }, 20000);
        EXPECT_TRUE(temporaries().isEmpty()) << temporaries().join(", ").toStdString();
        for (const BatchRun::File &f : frm.core().batch().Run().Files()) {
            const bool converted = f.outcome == BatchRun::Outcome::Converted;
            EXPECT_EQ(QFileInfo::exists(f.destination), converted)
                << f.destination.toStdString() << ": " << int(f.outcome) << " " << f.reason.toStdString();
        }
        EXPECT_GT(frm.core().batch().Run().Count(BatchRun::Outcome::NotDone), 0);
        EXPECT_TRUE(dialogs.messages().last().startsWith("Converting was stopped.\n"));
        close();
        QDir(folder.file(c.out)).removeRecursively();
    }
}

TEST_F(ParallelBatch, AFailingFileAmongGoodOnesFailsAloneWithItsReason)
{
    TMainFrm &frm = start("Jobs=3\r\n");
    const QStringList good = mpegs({1.0, 2.0, 0.5});
    const QString bad = folder.write("src/noise.mp3", QByteArray(30000, '\x17'));
    add(frm, dwMp3ToWav, good[0]);
    add(frm, dwMp3ToWav, bad);
    add(frm, dwMp3ToWav, good[1]);
    add(frm, dwMp3ToWav, good[2]);
    convert(frm, true);
    waitForIdle(frm);
    EXPECT_EQ(dialogs.messages(), QStringList{"Converted to WAV: 3 of 4 checked MP3 files.\n"
                                              "1 of 4 checked MP3 files could not be converted:\n"
                                              "noise.mp3: input file is not an MPEG audio stream"});
    for (const QString &s : good)
        EXPECT_EQ(readWav(folder.file("Wav/") + QFileInfo(s).completeBaseName() + ".wav").samples.size(),
                  referenceDecode(s).samples.size())
            << s.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.file("Wav/noise.wav")));
}

TEST_F(ParallelBatch, TheWindowShowsFilesDoneThePercentageAndTheTimeLeft)
{
    TMainFrm &frm = start("Jobs=2\r\n");
    for (const QString &s : wavs({20.0, 20.0, 20.0}))
        add(frm, dwWavToMp3, s);
    frm.btnWavMp3->click();
    convert(frm, true);
    EXPECT_TRUE(frm.labStatus->text().endsWith(" +1 more")) << frm.labStatus->text().toStdString();
    waitUntil([&] { return frm.core().batch().Run().Progress().FilesDone() >= 1; });
    const BatchProgress &progress = frm.core().batch().Run().Progress();
    EXPECT_TRUE(frm.labBatchProgress->isVisible());
    EXPECT_TRUE(frm.labBatchProgress->text().startsWith(QString("%1/3 ").arg(progress.FilesDone())))
        << frm.labBatchProgress->text().toStdString();
    EXPECT_TRUE(frm.windowTitle().endsWith("% - Tonebridge")) << frm.windowTitle().toStdString();
    EXPECT_GT(frm.prgPlay->Value(), 0);
    EXPECT_FALSE(frm.prgPlay->isEnabled());
    waitForIdle(frm);
    EXPECT_EQ(frm.windowTitle(), "Tonebridge");
    EXPECT_TRUE(frm.labBatchProgress->isHidden());
    EXPECT_EQ(frm.prgPlay->Value(), 0);
}

TEST(BatchProgressText, FilesThePercentageAndTheTimeLeft)
{
    struct Case {
        int done, total;
        double fraction;
        int64_t remainingMs;
        const char *shortText, *longText;
    };
    const Case cases[] = {
        {0, 16, 0.0, -1, "0/16 \u00b7 0%", "0 of 16 files done, 0% of the audio"},
        {3, 16, 0.42, 83000, "3/16 \u00b7 42% \u00b7 1:23", "3 of 16 files done, 42% of the audio, about 1:23 left"},
        {15, 16, 0.999, 400, "15/16 \u00b7 99% \u00b7 0:01", "15 of 16 files done, 99% of the audio, about 0:01 left"},
        {1, 500, 0.01, 3723000, "1/500 \u00b7 1% \u00b7 1:02:03",
         "1 of 500 files done, 1% of the audio, about 1:02:03 left"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BatchProgressView::ShortText(c.done, c.total, c.fraction, c.remainingMs), QString::fromUtf8(c.shortText));
        EXPECT_EQ(BatchProgressView::LongText(c.done, c.total, c.fraction, c.remainingMs), QString::fromUtf8(c.longText));
    }
}

} // namespace
