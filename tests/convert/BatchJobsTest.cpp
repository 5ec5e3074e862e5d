// Batches that convert several files at once, on recording decoders and encoders: which job gets
// which file, the overwrite questions while other jobs run, Stop, failures, the cores given to
// the last files, and the progress of the whole.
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

#include <QDir>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

// A window batch with `jobs` decoders and `jobs` encoders, each recording its own calls.
class JobsRig {
public:
    // Builds one decoder, one encoder and one conversion of each direction per job, then pools the
    // conversions so the driver can run up to `jobs` files at once.
    explicit JobsRig(int jobs)
    {
        // The source folder must exist before mp3() and wav() write into it.
        QDir().mkpath(dir.file("src"));
        options = ProgramOptions::Defaults(dir.path());
        options.WavDir = dir.file("wav/");
        options.Mp3Dir = dir.file("mp3/");
        options.Jobs = jobs;
        for (int i = 0; i < jobs; ++i) {
            decoders.push_back(std::make_unique<FakeDecoder>());
            mp3Jobs.push_back(std::make_unique<Mp3ToWavConversion>(options, *decoders.back(), info, musicInfo));
            // The decoder answers a ping only through this hook, so the pings sent to a job come
            // back to that same job when its news is delivered.
            decoders.back()->pong = [job = mp3Jobs.back().get()](uint32_t tag) { job->DecoderNotifyPong(tag); };
            encoders.push_back(std::make_unique<FakeEncoder>());
            wavJobs.push_back(std::make_unique<WavToMp3Conversion>(options, *encoders.back(), info, wavInfo, fileSystem));
        }
        // Pooling waits until the loop is done, since poolOf reads the whole vectors and gives job
        // 0 to the pool's constructor.
        mp3Pool = poolOf(mp3Jobs);
        wavPool = poolOf(wavJobs);
        driver.Attach(*mp3Pool, *wavPool);
    }

    QString mp3(const QString &name)
    {
        // The bytes are filler that the fake decoder never reads; the path goes as a checked row
        // into list 0, the MP3 list.
        QString path = dir.write("src/" + name, QByteArray(400, '\x55'));
        window.lists[0].rows.push_back({path, true});
        return path;
    }
    QString wav(const QString &name, double seconds)
    {
        Tone tone;
        // Frames are counted at 44100 per second, so 0.5 s gives 22050 frames and 2 s gives 88200;
        // the tests below rely on these lengths for the weights of progress and for the split of
        // cores.
        tone.frames = int64_t(44100 * seconds);
        QString path = dir.file("src/" + name);
        writeSineWav(path, tone);
        window.lists[1].rows.push_back({path, true});
        return path;
    }
    void existing(const QString &destination)
    {
        // The parent folder is made first so the old file can be written; an existing destination
        // is what makes the driver ask whether to overwrite.
        QDir().mkpath(QFileInfo(dir.file(destination)).path());
        dir.write(destination, "old");
    }
    void start()
    {
        // The answer is queued before the click because the driver asks the start question inside
        // btnConvertClick.
        dialogs.confirmAnswers.push_back(true);
        driver.btnConvertClick();
    }
    // The file each decoder has open now ("" for none), by the last InputOpen it was sent.
    QStringList openedBy() const
    {
        QStringList names;
        for (const auto &d : decoders) {
            const QStringList opens = d->calls.filter("InputOpen(");
            // mid(10) drops the ten characters of "InputOpen(" and chopped(1) the closing
            // parenthesis, so "InputOpen(/x/src/a.mp3)" yields "a.mp3"; a decoder never sent
            // InputOpen yields an empty string.
            names << (opens.isEmpty() ? QString() : QFileInfo(opens.last().mid(10).chopped(1)).fileName());
        }
        return names;
    }
    // The tests use player state 3 as the end of the job's current file: the driver then records
    // that file and gives the job the next one, if any is left.
    void finish(int job) { mp3Jobs[size_t(job)]->DecoderNotifyPlayerState(3); }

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
    std::vector<std::unique_ptr<FakeDecoder>> decoders;
    std::vector<std::unique_ptr<FakeEncoder>> encoders;
    std::vector<std::unique_ptr<Mp3ToWavConversion>> mp3Jobs;
    std::vector<std::unique_ptr<WavToMp3Conversion>> wavJobs;
    std::unique_ptr<JobPool> mp3Pool, wavPool;
    // Members are built in declaration order, so state and every port exist before activity and
    // driver take them.
    StateActivity activity{state};
    BatchDriver driver{state, activity, options, dialogs, shell, fileSystem, window, info};

private:
    template <class Job> static std::unique_ptr<JobPool> poolOf(std::vector<std::unique_ptr<Job>> &jobs)
    {
        // The first job goes to the pool's constructor, so the factory's count starts at the
        // second.
        auto pool = std::make_unique<JobPool>(*jobs.front());
        size_t made = 1;
        // `made` is captured by value into a mutable lambda, so each call advances the factory's
        // own count; `jobs` is captured by reference, and the pools are declared after the
        // vectors, so they are destroyed before the jobs.
        pool->SetFactory(
            [&jobs, made]() mutable {
                // The jobs already exist; the pool hands them out without owning them.
                Conversion *job = made < jobs.size() ? jobs[made++].get() : nullptr;
                // Aliasing an empty owner gives a pointer with no control block, so releasing it
                // never deletes the job the vectors own; once every job is handed out the factory
                // returns an empty pointer.
                return std::shared_ptr<Conversion>(std::shared_ptr<Conversion>(), job);
            },
            int(jobs.size()));
        return pool;
    }
};

// Three jobs take a, b and c in list order; each finish then gives the freed job the next
// unstarted file, so d goes to job 1 and e to job 0.
TEST(BatchJobs, EachJobTakesTheNextFileInListOrderWhenItsFileEnds)
{
    JobsRig rig(3);
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"})
        rig.mp3(name);
    rig.start();
    EXPECT_EQ(rig.openedBy(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(rig.state.ActivityState, asConverting);
    EXPECT_EQ(rig.info.status, "Converting to WAV: c.mp3 +2 more") << "the file started last, and how many beside it";
    EXPECT_EQ(rig.driver.Run().Running(), 3);

    // Job 1 held b, so d opens on it while a and c keep running.
    rig.finish(1);
    EXPECT_EQ(rig.openedBy(), (QStringList{"a.mp3", "d.mp3", "c.mp3"}));
    rig.finish(0);
    EXPECT_EQ(rig.openedBy(), (QStringList{"e.mp3", "d.mp3", "c.mp3"}));
    // Job 0 finishes e and no file is left to start, so only c and d still run.
    rig.finish(0);
    EXPECT_EQ(rig.driver.Run().Running(), 2) << "nothing is left to start";
    // c ends but d still runs on job 1, so the batch stays converting.
    rig.finish(2);
    EXPECT_EQ(rig.state.ActivityState, asConverting);
    rig.finish(1);
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    EXPECT_EQ(rig.dialogs.messages(), QStringList{"All checked MP3 files have been converted to WAV files!"});
    EXPECT_EQ(rig.shell.opened, QStringList{"folder:" + rig.dir.file("wav/")}) << "once, when the last job ended";
    // Each job ends by stopping its decoder and closing the output before the input.
    for (const auto &d : rig.decoders)
        EXPECT_EQ(d->calls.mid(d->calls.size() - 3), (QStringList{"Stop", "OutputClose", "InputClose"}));
}

// Two jobs, four files, with b and d already converted: each question is asked while one other job
// runs, and that job's end during the question must not start a new file.
TEST(BatchJobs, OverwriteQuestionsComeOneAtATimeInListOrderWhileAnotherJobRuns)
{
    JobsRig rig(2);
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        rig.mp3(name);
    rig.existing("wav/b.wav");
    rig.existing("wav/d.wav");
    // Both questions are answered Yes, so all four files end up converted.
    rig.dialogs.yesNoAbortAnswers = {Answer::Yes, Answer::Yes};
    QStringList asked;
    std::vector<int> runningWhileAsked;
    bool questionOpen = false;
    rig.dialogs.duringQuestion = [&](const QString &text) {
        // Only overwrite questions are watched; the start question also passes through this hook.
        if (!text.startsWith("The destionation file"))
            return;
        EXPECT_FALSE(questionOpen) << "one question at a time";
        questionOpen = true;
        // The second line of the question text is the destination path, cut here to its file name.
        asked << QFileInfo(text.section('\n', 1)).fileName();
        runningWhileAsked.push_back(rig.driver.Run().Running());
        // The job that runs meanwhile finishes while the question is open: nothing new starts
        // until the answer.
        const QStringList before = rig.openedBy();
        // Job 0 holds the running file in both questions: a during the first, b during the second.
        rig.finish(0);
        EXPECT_EQ(rig.openedBy(), before);
        questionOpen = false;
    };
    rig.start();
    EXPECT_EQ(asked, QStringList{"b.wav"});
    EXPECT_EQ(rig.openedBy(), (QStringList{"b.mp3", "c.mp3"})) << "a ended during the question; b and c run";
    rig.finish(1); // c ends: d is asked about while b still runs
    EXPECT_EQ(asked, (QStringList{"b.wav", "d.wav"}));
    // At each question exactly one other file was running: a during b's question, b during d's.
    EXPECT_EQ(runningWhileAsked, (std::vector<int>{1, 1}));
    EXPECT_TRUE(rig.dialogs.lastOfferedToAll);
    // d opens on job 0, freed when b ended during the question, while job 1 still shows c as its
    // last opened file.
    EXPECT_EQ(rig.openedBy(), (QStringList{"d.mp3", "c.mp3"}));
    rig.finish(0);
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    EXPECT_EQ(rig.driver.Run().Count(BatchRun::Outcome::Converted), 4);
}

// One scripted run: the overwrite answers in the order given, how many overwrite questions are
// expected, the files opened on the single job and the closing message.
struct ToAllCase {
    const char *name;
    std::vector<Answer> answers;
    int questions;
    QStringList started;
    const char *message;
};

class ToAll : public ::testing::TestWithParam<ToAllCase> {};

// With one job and every destination already there, each file asks unless a to-all answer has been
// given, so the answers alone decide which files start.
TEST_P(ToAll, YesToAllAndNoToAllAnswerForTheRestOfTheBatch)
{
    const ToAllCase &c = GetParam();
    JobsRig rig(1);
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
        rig.mp3(name);
        rig.existing(QString("wav/") + QFileInfo(name).completeBaseName() + ".wav");
    }
    rig.dialogs.yesNoAbortAnswers = {c.answers.begin(), c.answers.end()};
    rig.start();
    // One finish per started file; the loop stops once the batch is idle, so it never finishes
    // more files than were opened.
    for (int i = 0; i < 4 && rig.state.ActivityState == asConverting; ++i)
        rig.finish(0);
    // Overwrite questions are told apart from the start question by a word of their text.
    EXPECT_EQ(int(rig.dialogs.questions().filter("destionation").size()), c.questions);
    QStringList started;
    for (const QString &call : rig.decoders[0]->calls.filter("InputOpen("))
        started << QFileInfo(call.mid(10).chopped(1)).fileName();
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(rig.dialogs.messages(), QStringList{c.message});
}

// YesToAll at a's question opens all four with no further question; No skips a and YesToAll at b's
// question opens b, c and d; Yes opens a and NoToAll at b's question skips the other three; Abort
// at b's question leaves b, c and d not done.
INSTANTIATE_TEST_SUITE_P(
    Answers, ToAll,
    ::testing::Values(ToAllCase{"YesToAll", {Answer::YesToAll}, 1, {"a.mp3", "b.mp3", "c.mp3", "d.mp3"},
                                "All checked MP3 files have been converted to WAV files!"},
                      ToAllCase{"NoThenYesToAll", {Answer::No, Answer::YesToAll}, 2, {"b.mp3", "c.mp3", "d.mp3"},
                                "Converted to WAV: 3 of 4 checked MP3 files.\n"
                                "Skipped because the WAV file existed: 1."},
                      ToAllCase{"YesThenNoToAll", {Answer::Yes, Answer::NoToAll}, 2, {"a.mp3"},
                                "Converted to WAV: 1 of 4 checked MP3 files.\n"
                                "Skipped because the WAV file existed: 3."},
                      ToAllCase{"YesThenAbort", {Answer::Yes, Answer::Abort}, 2, {"a.mp3"},
                                "Converting was aborted at an overwrite question.\n"
                                "Converted to WAV: 1 of 4 checked MP3 files.\n"
                                "Not done because the overwrite questions were aborted: 3."}),
    [](const auto &info) { return std::string(info.param.name); });

// Three jobs run a, b and c while d waits; the stop question holds every job, and its answer
// decides whether they go on or stop.
TEST(BatchJobs, StopHoldsEveryJobThenStopsThemAllAndLateNewsChangesNothing)
{
    JobsRig rig(3);
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        rig.mp3(name);
    rig.start();
    for (auto &d : rig.decoders)
        d->calls.clear();
    // No at the stop question resumes each paused decoder and starts nothing new.
    rig.dialogs.confirmAnswers.push_back(false);
    rig.driver.btnConvertClick();
    for (auto &d : rig.decoders)
        EXPECT_EQ(d->calls, (QStringList{"Pause", "Play"})) << "No: every job goes on";
    EXPECT_EQ(rig.state.ActivityState, asConverting);

    for (auto &d : rig.decoders)
        d->calls.clear();
    rig.dialogs.confirmAnswers.push_back(true);
    rig.driver.btnConvertClick();
    // A confirmed stop pauses, stops and closes each decoder, then sends each a Ping(1).
    for (auto &d : rig.decoders)
        EXPECT_EQ(d->calls, (QStringList{"Pause", "Stop", "OutputClose", "InputClose", "Ping(1)"}));
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    // d never started and the three running files were cut off, so none counts as converted.
    EXPECT_EQ(rig.dialogs.messages(), QStringList{"Converting was stopped.\n"
                                                  "Converted to WAV: 0 of 4 checked MP3 files.\n"
                                                  "Not done because converting was stopped: 4."});
    // The end of each file arriving after the stop must neither restart the batch nor bring a
    // second message.
    for (int job = 0; job < 3; ++job)
        rig.finish(job);
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    EXPECT_EQ(rig.dialogs.messages().size(), 1);
}

// The codec of the first file's job completes it and gives the output its name just before it
// takes the stop, so its report is still on its way when the stop begins; or it takes the stop
// part way, and its only news is the answer to the stop.
struct StopRaceCase {
    const char *name;
    DoWhatValues doWhat;
    int jobs;
    // True when the first job's output is written and reported before the stop; false when the
    // stop cuts it off.
    bool completedBeforeStop;
};
class StopRace : public testing::TestWithParam<StopRaceCase> {};

TEST_P(StopRace, AnOutputSavedBeforeTheStopCountsAsConvertedAndNoOtherOutputStays)
{
    const StopRaceCase &c = GetParam();
    // Both directions run through one rig: MP3 rows are in list 0 and WAV rows in list 1.
    const bool toWav = c.doWhat == dwMp3ToWav;
    JobsRig rig(c.jobs);
    for (const char *name : {"a", "b", "c", "d"}) {
        if (toWav)
            rig.mp3(QString(name) + ".mp3");
        else
            rig.wav(QString(name) + ".wav", 0.2);
    }
    // DoWhat is set before start so the driver takes the list and the jobs of that direction.
    rig.state.DoWhat = c.doWhat;
    rig.start();
    // A completed output is written under its final name before its report; the encoder's finish
    // argument is true only in the part-way case, and a part-way MP3 job sends no news but the
    // ping answer.
    const auto reportFirst = [&] {
        if (c.completedBeforeStop) {
            QDir().mkpath(rig.dir.file(toWav ? "wav" : "mp3"));
            rig.dir.write(toWav ? "wav/a.wav" : "mp3/a.mp3", "whole");
        }
        if (toWav && c.completedBeforeStop)
            rig.finish(0);
        else if (!toWav)
            rig.wavJobs[0]->EncoderFinish(!c.completedBeforeStop); // the abort's own finish
    };
    // The hook runs once, when the driver collects the decoder's news or awaits the encoder while
    // stopping, so the report lands in the middle of the stop.
    if (toWav)
        rig.decoders[0]->pendingNews = reportFirst;
    else
        rig.encoders[0]->pendingReports = reportFirst;

    rig.dialogs.confirmAnswers.push_back(true);
    rig.driver.btnConvertClick();
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    const BatchRun &run = rig.driver.Run();
    EXPECT_EQ(run.Files()[0].outcome, c.completedBeforeStop ? BatchRun::Outcome::Converted : BatchRun::Outcome::NotDone);
    // Each destination must exist exactly when its file counts as converted, so a stopped file
    // leaves no partial output.
    for (const BatchRun::File &f : run.Files())
        EXPECT_EQ(QFileInfo::exists(f.destination), f.outcome == BatchRun::Outcome::Converted)
            << f.destination.toStdString();
    const int converted = c.completedBeforeStop ? 1 : 0;
    EXPECT_EQ(run.Count(BatchRun::Outcome::Converted), converted);
    // Row 0 of the list in use carries the first file's mark.
    EXPECT_EQ(rig.window.lists[toWav ? 0 : 1].marks.at(0).result,
              c.completedBeforeStop ? RowResult::Converted : RowResult::NotDone);
    const QString summary = toWav ? QStringLiteral("Converted to WAV: %1 of 4 checked MP3 files.\n")
                                  : QStringLiteral("Converted to MP3: %1 of 4 checked WAV files.\n");
    // Example: with the first output complete the message reads 1 of 4 converted and 3 not done.
    EXPECT_EQ(rig.dialogs.messages(), QStringList{"Converting was stopped.\n" + summary.arg(converted) +
                                                  QStringLiteral("Not done because converting was stopped: %1.")
                                                      .arg(4 - converted)});
}

INSTANTIATE_TEST_SUITE_P(BothDirections, StopRace,
                         testing::Values(StopRaceCase{"Mp3OneJobCompleted", dwMp3ToWav, 1, true},
                                         StopRaceCase{"Mp3ThreeJobsCompleted", dwMp3ToWav, 3, true},
                                         StopRaceCase{"Mp3ThreeJobsStoppedPartWay", dwMp3ToWav, 3, false},
                                         StopRaceCase{"WavOneJobCompleted", dwWavToMp3, 1, true},
                                         StopRaceCase{"WavThreeJobsCompleted", dwWavToMp3, 3, true},
                                         StopRaceCase{"WavThreeJobsAbortedPartWay", dwWavToMp3, 3, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two jobs run a and b while c waits; a ends during the stop question, which is then answered No.
TEST(BatchJobs, AFileThatEndsWhileTheStopQuestionIsOpenIsRecordedAndNothingNewStartsBeforeTheAnswer)
{
    JobsRig rig(2);
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        rig.mp3(name);
    rig.start();
    rig.dialogs.duringQuestion = [&](const QString &text) {
        // Only the stop question ends a; other questions pass untouched.
        if (text.startsWith("Are you sure"))
            rig.finish(0);
    };
    rig.dialogs.confirmAnswers.push_back(false);
    rig.driver.btnConvertClick();
    EXPECT_EQ(rig.decoders[0]->calls.filter("Play").size(), 2) << "a is not played again; c starts on its job";
    EXPECT_EQ(rig.openedBy(), (QStringList{"c.mp3", "b.mp3"}));
    // a counts as converted even though it ended while the question was open.
    EXPECT_EQ(rig.driver.Run().Count(BatchRun::Outcome::Converted), 1);
}

// b's InputOpen throws on job 1, so b fails at once and c takes job 1.
TEST(BatchJobs, AFailureOnOneJobFailsThatFileAloneAndTheOthersGoOn)
{
    JobsRig rig(2);
    QString a = rig.mp3("a.mp3");
    rig.mp3("b.mp3");
    rig.mp3("c.mp3");
    // refuse matches by prefix, so only the call that opens b throws.
    rig.decoders[1]->refuse = "InputOpen(" + rig.dir.file("src/b.mp3");
    rig.start();
    EXPECT_EQ(rig.openedBy(), (QStringList{"a.mp3", "c.mp3"})) << "b was refused, so c took its job";
    // The quoted path is dropped from the reason: this text becomes "a.mp3: cannot decode: damaged
    // frame" in the message.
    rig.mp3Jobs[0]->DecoderNotifyError("cannot decode \"" + a + "\": damaged frame");
    EXPECT_EQ(rig.state.ActivityState, asConverting);
    // The answer to tag 1 is given to job 0 directly, as DeliverNews would through pong.
    rig.mp3Jobs[0]->DecoderNotifyPong(1);
    rig.finish(1);
    // Idle only once c's end on job 1 leaves nothing running.
    EXPECT_EQ(rig.state.ActivityState, asIdle);
    EXPECT_EQ(rig.dialogs.messages(), QStringList{"Converted to WAV: 1 of 3 checked MP3 files.\n"
                                                  "2 of 3 checked MP3 files could not be converted:\n"
                                                  "a.mp3: cannot decode: damaged frame\n"
                                                  "b.mp3: refused"});
}

TEST(BatchJobs, TheLastFilesShareTheCoresTheOthersLeaveFree)
{
    // Four jobs and three WAV files of 0.5, 2 and 2 seconds.
    JobsRig rig(4);
    rig.wav("short.wav", 0.5);
    rig.wav("long1.wav", 2);
    rig.wav("long2.wav", 2);
    rig.state.DoWhat = dwWavToMp3;
    rig.start();
    // Four cores, three files: one each, and the third of three left takes what remains.
    EXPECT_EQ(rig.encoders[0]->processors, 1);
    EXPECT_EQ(rig.encoders[1]->processors, 1);
    // The third file is the last, so it takes the 4 - 1 - 1 = 2 cores the first two leave free.
    EXPECT_EQ(rig.encoders[2]->processors, 2);
    EXPECT_EQ(rig.driver.Run().CoresInUse(), 4);
    EXPECT_TRUE(rig.encoders[3]->calls.isEmpty()) << "no fourth job while every core is given";
}

TEST(BatchJobs, OneLongFileAloneGetsEveryCore)
{
    JobsRig rig(2);
    rig.wav("long.wav", 2);
    rig.state.DoWhat = dwWavToMp3;
    rig.start();
    // With two jobs and one file, that file is also the last, so it takes both cores.
    EXPECT_EQ(rig.encoders[0]->processors, 2);
}

// The lengths sum to 10 s and progress counts seconds of audio; a and b start on jobs 0 and 1, and
// c waits for a free job.
TEST(BatchJobs, TheProgressRisesByAudioLengthToTheWhole)
{
    JobsRig rig(2);
    rig.wav("a.wav", 3);
    rig.wav("b.wav", 1);
    rig.wav("c.wav", 6);
    rig.state.DoWhat = dwWavToMp3;
    std::vector<double> seen;
    rig.start();
    const BatchProgress &progress = rig.driver.Run().Progress();
    auto note = [&] { seen.push_back(progress.Fraction()); };
    note();
    rig.wavJobs[0]->EncoderProgress(50, 100); // half of a: 1.5 of 10 s
    note();
    EXPECT_NEAR(progress.Fraction(), 0.15, 1e-9);
    rig.wavJobs[1]->EncoderProgress(100, 100);
    rig.wavJobs[1]->EncoderFinish(false); // b whole, c starts on job 1
    note();
    // 1.5 s of a plus the whole 1 s of b gives 2.5 of 10.
    EXPECT_NEAR(progress.Fraction(), 0.25, 1e-9);
    EXPECT_EQ(progress.FilesDone(), 1);
    rig.wavJobs[0]->EncoderProgress(40, 100); // a report that comes late cannot go back
    note();
    rig.wavJobs[0]->EncoderFinish(false);
    rig.wavJobs[1]->EncoderProgress(50, 100);
    note();
    // a whole and c half: 3 + 1 + 3 = 7 of 10.
    EXPECT_NEAR(progress.Fraction(), 0.7, 1e-9);
    rig.wavJobs[1]->EncoderFinish(false);
    note();
    // Every fraction noted must be at least the one before it.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    EXPECT_EQ(progress.FilesDone(), 3);
    EXPECT_EQ(rig.state.ActivityState, asIdle);
}

TEST(BatchProgress, SkippedFilesLeaveTheWholeAndUnknownLengthsWeighTheMean)
{
    BatchProgress progress;
    // Lengths in milliseconds; the 0 is an unknown length, weighed as the mean of the known ones,
    // (4000 + 2000 + 6000) / 3 = 4000, for 16000 in all.
    progress.Begin({4000, 0, 2000, 6000});
    EXPECT_DOUBLE_EQ(progress.Fraction(), 0.0);
    progress.Complete(0); // 4 of 16 (the unknown one weighs the mean, 4 s)
    EXPECT_DOUBLE_EQ(progress.Fraction(), 0.25);
    progress.Drop(2); // skipped: 4 of 14
    // The mean is not recomputed after the drop: the unknown file keeps its 4000, so the whole is
    // 4 + 4 + 6 = 14 s, not 15.
    EXPECT_DOUBLE_EQ(progress.Fraction(), 4.0 / 14.0);
    progress.SetFraction(1, 0.5);
    EXPECT_DOUBLE_EQ(progress.Fraction(), 6.0 / 14.0);
    progress.Drop(1); // one that got under way keeps its place
    // The file at half counts its whole 4 s once dropped: 4 + 4 of 14.
    EXPECT_DOUBLE_EQ(progress.Fraction(), 8.0 / 14.0);
    // Complete(0), Drop(2) and Drop(1) make the three, so dropped files count as done.
    EXPECT_EQ(progress.FilesDone(), 3);
    EXPECT_FALSE(progress.RemainingMsAt(500).has_value()) << "too early to tell";
    EXPECT_EQ(progress.RemainingMsAt(8000), 6000) << "8 of 14 took 8 s: 6 s left";
    progress.Complete(3);
    EXPECT_DOUBLE_EQ(progress.Fraction(), 1.0);
    // Once the whole is done no time remains, however early it is asked.
    EXPECT_EQ(progress.RemainingMsAt(100), 0);
}

} // namespace
