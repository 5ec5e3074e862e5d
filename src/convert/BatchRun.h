// One run of conversions, without a window or a list: takes the queued files in order, decides
// each one's destination by the overwrite policy, keeps up to a number of jobs converting at once,
// and records each file's result and the progress of the whole run. The window's batch and the
// command line both drive it through its Observer.
// Everything here runs on the user-interface thread; the jobs' codecs run on threads of their own
// and report back through their notification windows.
#pragma once

#include "BatchProgress.h"
#include "JobPool.h"
#include "appstate/StepGuard.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

#include <QSet>
#include <QString>
#include <map>
#include <set>
#include <vector>

namespace tb {

enum OutputModes { omAskMe = 0, omOverwrite = 1, omSkip = 2 };

class BatchRun : private ConversionReporter {
public:
    enum class Outcome {
        Waiting,    // not looked at yet
        Running,    // being converted
        Converted,
        Skipped,    // its output existed (the policy or the user said not to replace it)
        PassedOver, // of a kind the direction does not convert (WAV that is not PCM)
        Failed,     // with a reason
        NotDone,    // the user stopped the run or aborted the questions first
    };
    struct File {
        QString source;
        int direction = 0; // index into the pools the run was started with
        QString destination;
        Outcome outcome = Outcome::Waiting;
        QString reason; // why it failed, or a note on how it was converted
    };

    // The driver of a run: the window's batch or the command line.
    class Observer {
    public:
        virtual ~Observer() = default;
        // Under "Ask me", for an existing destination; one question at a time, in queue order,
        // while the other jobs keep converting. Yes to All and No to All answer for the rest.
        virtual Answer AskOverwrite(const QString &destination) = 0;
        // Between two candidates (the window lets its events through).
        virtual void BetweenCandidates() {}
        // A file is about to start on a job, right after its eligibility test.
        virtual void FileStarting(int index, Conversion &job) = 0;
        // The window shows this file now: the one started last, or when that one ended, the
        // newest of those still running. Comes right after FileStarting for a new file.
        virtual void FileShown(int index, Conversion &job) = 0;
        // A file got its outcome.
        virtual void FileEnded(int index) = 0;
        virtual void ProgressChanged() {}
        // The run is over and every job has ended; called once.
        virtual void RunEnded() = 0;
    };

    BatchRun(Observer &observer, FileSystem &fileSystem) : observer_(observer), fileSystem_(fileSystem) {}

    // Destination: the folder, then the source's file name with its extension replaced.
    static QString DestinationFor(const QString &folder, const QString &source, const QString &extension);

    // Starts a run over the files; pools[d] has the jobs of direction d. Runs at most maxJobs
    // files at once. Returns once the first files are under way (or the run has ended).
    void Start(std::vector<File> files, std::vector<JobPool *> pools, int outputMode, int maxJobs);
    bool Active() const { return active_; }

    // The stop question: the jobs hold while the returned step lives (completions are recorded
    // but nothing new starts); then Continue, or Stop for good.
    [[nodiscard]] StepGuard::Step Hold();
    void Continue();
    void Stop();

    const std::vector<File> &Files() const { return files_; }
    const BatchProgress &Progress() const { return progress_; }
    // The index of the last file looked at; the number of files once the run has ended.
    int CurrentIndex() const { return currentIndex_; }
    int Running() const { return int(running_.size()); }
    // Processor cores the running files use (a long file may use several).
    int CoresInUse() const { return coresInUse_; }
    bool Stopped() const { return stopped_; }
    bool Aborted() const { return aborted_; }
    int OutputMode() const { return outputMode_; }
    // How many files got this outcome.
    int Count(Outcome outcome) const;
    // The files under way, oldest first.
    std::vector<int> RunningFiles() const;
    // A converted file that turned out not to be (its output could not be saved to the disk).
    void MarkFailed(int index, const QString &reason);

private:
    enum class Verdict { Take, PassOver, Abort };

    // ConversionReporter.
    bool Runs(const Conversion &job) const override;
    bool Shows(const Conversion &job) const override { return &job == shown_; }
    void FileProgress(Conversion &job, double fraction) override;
    void FileFinished(Conversion &job) override;
    void FileFailed(Conversion &job, const QString &reason) override;

    // Starts files on free jobs until every job is busy or none is left; ends the run when
    // nothing runs and nothing is left.
    void Fill();
    Verdict Examine(int index);
    // The first of "name.ext", "name (2).ext", ... that no file of this run was given.
    QString UnclaimedDestination(const File &file) const;
    void StartOn(int index);
    Conversion *FreeJob(int direction);
    int MaxJobsOf(int direction) const;
    void Settle(int index, Outcome outcome, const QString &reason = {});
    // The job lets go of its file and its cores.
    void Release(const Conversion &job);
    // When the file shown ended, the newest file still running is shown instead.
    void ShowNewestRunning();
    void EndIfDone();
    void End();

    Observer &observer_;
    FileSystem &fileSystem_;
    std::vector<File> files_;
    std::vector<JobPool *> pools_;
    int outputMode_ = omAskMe;
    int maxJobs_ = 1;
    bool active_ = false;
    bool stopped_ = false;
    bool aborted_ = false;
    bool yesToAll_ = false;
    bool noToAll_ = false;
    int next_ = 0;
    int currentIndex_ = 0;
    std::map<const Conversion *, int> running_; // job -> file
    std::map<const Conversion *, int> cores_;   // job -> processor cores it was given
    int coresInUse_ = 0;
    std::set<const Conversion *> started_;     // jobs that converted a file in this run
    QSet<QString> claimed_;                    // destinations given to files of this run
    const Conversion *shown_ = nullptr;        // the job whose file was started last
    BatchProgress progress_;
    // A question (overwrite, stop) is open: completions are recorded, nothing new starts.
    StepGuard steps_;
};

} // namespace tb
