/*
 * Schedules a batch of files onto the jobs of one or more pools. Start resets the run, weighs
 * progress_ by audio length and calls Fill, which examines files in order and starts each one it
 * takes on a free job while cores remain. Jobs report back through FileProgress, FileFinished and
 * FileFailed; a finished job is released, its file settled, and Fill and ShowNewestRunning run
 * again. Each settled file moves progress_ and tells the observer. steps_ keeps Fill and EndIfDone
 * out while a fill, a question or a stop is under way, since observer callbacks can process events
 * that re-enter the run.
 */
#include "BatchRun.h"

#include "platform/PathBytes.h"

#include <algorithm>
#include <sys/stat.h>

namespace tb {

namespace {
// True when both names lead to one file on disk (links and case-folding file systems included).
bool sameFileOnDisk(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    if (::stat(pathToBytes(a).constData(), &sa) != 0 || ::stat(pathToBytes(b).constData(), &sb) != 0)
        return false;
    // Equal device and inode mean one file on disk; if either stat fails, for example because the
    // destination is missing, the result is false.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

QString BatchRun::DestinationFor(const QString &folder, const QString &source, const QString &extension)
{
    // Example: "/a/b/song.mp3" gives "song.mp3"; a name without '/' is kept whole, because
    // lastIndexOf returns -1.
    QString name = source.mid(source.lastIndexOf('/') + 1);
    // Only the last dot is cut, so "a.b.mp3" gives "a.b"; the folder is joined without a
    // separator, so "/out/" and ".wav" give "/out/a.b.wav".
    int dot = name.lastIndexOf('.');
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + extension;
}

void BatchRun::Start(std::vector<File> files, std::vector<JobPool *> pools, int outputMode, int maxJobs)
{
    files_ = std::move(files);
    pools_ = std::move(pools);
    // Only the three known modes; anything else asks, so nothing is overwritten unasked.
    outputMode_ = (outputMode >= omAskMe && outputMode <= omSkip) ? outputMode : omAskMe;
    // A job count of 0 or less becomes 1.
    maxJobs_ = std::max(1, maxJobs);
    active_ = true;
    stopped_ = aborted_ = yesToAll_ = noToAll_ = false;
    next_ = currentIndex_ = 0;
    running_.clear();
    cores_.clear();
    coresInUse_ = 0;
    started_.clear();
    claimed_.clear();
    shown_ = nullptr;
    std::vector<int64_t> lengths;
    lengths.reserve(files_.size());
    for (const File &f : files_)
        lengths.push_back(pools_[size_t(f.direction)]->First().AudioLengthMs(f.source));
    progress_.Begin(lengths);
    for (JobPool *pool : pools_)
        for (int i = 0; i < pool->Made(); ++i)
            pool->Job(i)->SetReporter(this);
    Fill();
}

// Example: an option of 8 with a pool limit of 2 allows 2 jobs of that direction.
int BatchRun::MaxJobsOf(int direction) const { return std::min(maxJobs_, pools_[size_t(direction)]->Limit()); }

Conversion *BatchRun::FreeJob(int direction)
{
    JobPool &pool = *pools_[size_t(direction)];
    // The scan stops at the first empty slot and returns the first job that is not in running_.
    for (int i = 0; i < MaxJobsOf(direction); ++i) {
        Conversion *job = pool.Job(i);
        if (!job)
            break;
        job->SetReporter(this);
        if (!running_.count(job))
            return job;
    }
    return nullptr;
}

void BatchRun::Fill()
{
    // Re-entrant calls return at once while another fill, a question or a stop holds the guard.
    if (!active_ || steps_.Busy())
        return;
    {
        const StepGuard::Step filling = steps_.Join();
        while (active_ && !stopped_ && !aborted_ && next_ < int(files_.size())) {
            const int direction = files_[size_t(next_)].direction;
            // The loop stops at the first file whose direction has no free job; it does not look
            // ahead for a file of another direction.
            if (coresInUse_ >= maxJobs_ || !FreeJob(direction))
                break;
            // next_ advances before the callbacks, so a file left behind by a stop stays Waiting
            // and End settles it as NotDone.
            const int index = next_++;
            currentIndex_ = index;
            // Lets the window repaint and the codecs report between candidates; a candidate is
            // judged only on what the file system says now.
            observer_.BetweenCandidates();
            if (!active_ || stopped_)
                break;
            switch (Examine(index)) {
            case Verdict::Take: StartOn(index); break;
            case Verdict::PassOver: break;
            // After an abort, EndIfDone ends the run once the running jobs finish.
            case Verdict::Abort: aborted_ = true; break;
            }
        }
    }
    // Called after the guard is released, so that Busy no longer blocks the end.
    EndIfDone();
}

BatchRun::Verdict BatchRun::Examine(int index)
{
    File &file = files_[size_t(index)];
    Conversion &direction = pools_[size_t(file.direction)]->First();
    // An empty reason means the direction passes the file over; any reason makes the file Failed.
    if (!direction.IsEligible(file.source)) {
        const QString reason = direction.IneligibleReason();
        Settle(index, reason.isEmpty() ? Outcome::PassedOver : Outcome::Failed, reason);
        return Verdict::PassOver;
    }
    file.destination = UnclaimedDestination(file);
    if (!fileSystem_.fileExists(file.destination))
        return Verdict::Take;
    // Reached only when the destination already exists.
    if (sameFileOnDisk(file.source, file.destination)) {
        // Converting a file onto itself would destroy it.
        Settle(index, Outcome::Failed, QStringLiteral("the destination is the file itself"));
        return Verdict::PassOver;
    }
    // Overwriting takes precedence over skipping, and only the ask mode reaches the question.
    if (outputMode_ == omOverwrite || yesToAll_)
        return Verdict::Take;
    if (outputMode_ == omSkip || noToAll_) {
        Settle(index, Outcome::Skipped);
        return Verdict::PassOver;
    }
    switch (observer_.AskOverwrite(file.destination)) {
    case Answer::YesToAll:
        yesToAll_ = true;
        [[fallthrough]];
    case Answer::Yes:
        // Nothing is deleted beforehand: the codec replaces the file once the new one is complete.
        return Verdict::Take;
    case Answer::NoToAll:
        noToAll_ = true;
        [[fallthrough]];
    case Answer::No:
        Settle(index, Outcome::Skipped);
        return Verdict::PassOver;
    case Answer::Abort:
        break;
    }
    return Verdict::Abort;
}

QString BatchRun::UnclaimedDestination(const File &file) const
{
    Conversion &direction = pools_[size_t(file.direction)]->First();
    // A folder set on the file overrides the direction's folder.
    const QString folder = file.folder.isEmpty() ? direction.DestinationFolder() : file.folder;
    const QString plain = DestinationFor(folder, file.source, direction.DestinationExtension());
    if (!claimed_.contains(plain))
        return plain;
    // Two sources of one name (from different folders) each get an output of their own, as a
    // file manager names a copy, rather than one replacing what the other just wrote.
    const QString extension = direction.DestinationExtension();
    const QString stem = plain.left(plain.size() - extension.size());
    // Example: with "/out/song.wav" already claimed the loop tries "/out/song (2).wav", then
    // "(3)"; claims cover this run only, while files already on disk are handled by Examine.
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!claimed_.contains(candidate))
            return candidate;
    }
}

void BatchRun::StartOn(int index)
{
    File &file = files_[size_t(index)];
    Conversion *job = FreeJob(file.direction);
    if (!job)
        return;
    // The last files of a batch share the cores the others leave free.
    const int freeCores = maxJobs_ - coresInUse_;
    const int left = int(files_.size()) - index;
    // Example: 8 cores with 2 in use and 3 files left from here gives 6/3 = 2 processors; with 10
    // files left, 6/10 = 0 is raised to 1.
    const int processors = std::max(1, freeCores / std::max(1, left));
    // True the first time this job is used in the run; it is passed to StartFile.
    const bool firstOfBatch = started_.insert(job).second;
    claimed_.insert(file.destination);
    file.outcome = Outcome::Running;
    running_[job] = index;
    cores_[job] = processors;
    coresInUse_ += processors;
    shown_ = job;
    observer_.FileStarting(index, *job);
    // The observer may process events, during which the run can stop or the job be released, so
    // the check is repeated after each callback.
    if (active_ && running_.count(job))
        observer_.FileShown(index, *job);
    if (!active_ || !running_.count(job))
        return; // stopped while the window showed the file
    // A failed start frees the job's cores and settles the file as Failed; the loop in Fill then
    // goes on to the next file.
    if (!job->StartFile(file.source, file.destination, firstOfBatch, processors)) {
        Release(*job);
        Settle(index, Outcome::Failed, job->StartFailureReason());
    }
}

bool BatchRun::Runs(const Conversion &job) const { return active_ && running_.count(&job) != 0; }

void BatchRun::FileProgress(Conversion &job, double fraction)
{
    auto found = running_.find(&job);
    if (!active_ || found == running_.end())
        return;
    progress_.SetFraction(found->second, fraction);
    observer_.ProgressChanged();
}

void BatchRun::FileFinished(Conversion &job)
{
    auto found = running_.find(&job);
    if (!active_ || found == running_.end())
        return;
    const int index = found->second;
    Release(job);
    // Release comes first, so the Fill below finds the job and its cores free.
    Settle(index, Outcome::Converted);
    Fill();
    ShowNewestRunning();
}

void BatchRun::FileFailed(Conversion &job, const QString &reason)
{
    auto found = running_.find(&job);
    if (!active_ || found == running_.end())
        return;
    const int index = found->second;
    Release(job);
    Settle(index, Outcome::Failed, reason);
    Fill();
    ShowNewestRunning();
}

void BatchRun::ShowNewestRunning()
{
    // Nothing changes while the file shown is still running.
    if (!active_ || stopped_ || running_.empty() || (shown_ && running_.count(shown_)))
        return;
    // The highest index is the running file that started last.
    auto newest = std::max_element(running_.begin(), running_.end(),
                                   [](const auto &a, const auto &b) { return a.second < b.second; });
    shown_ = newest->first;
    observer_.FileShown(newest->second, *const_cast<Conversion *>(newest->first));
}

void BatchRun::Release(const Conversion &job)
{
    running_.erase(&job);
    auto cores = cores_.find(&job);
    if (cores != cores_.end()) {
        coresInUse_ -= cores->second;
        cores_.erase(cores);
    }
}

void BatchRun::Settle(int index, Outcome outcome, const QString &reason)
{
    File &file = files_[size_t(index)];
    file.outcome = outcome;
    file.reason = reason;
    // Converted and Failed count as complete in progress_; Skipped, PassedOver and NotDone leave
    // the total unless they had begun.
    if (outcome == Outcome::Converted || outcome == Outcome::Failed)
        progress_.Complete(index);
    else
        progress_.Drop(index);
    observer_.FileEnded(index);
    observer_.ProgressChanged();
}

StepGuard::Step BatchRun::Hold()
{
    // The returned step keeps the guard joined until the caller lets it go.
    StepGuard::Step question = steps_.Join();
    for (const auto &[job, index] : running_)
        const_cast<Conversion *>(job)->HoldForQuestion();
    return question;
}

void BatchRun::Continue()
{
    if (!active_)
        return;
    for (const auto &[job, index] : running_)
        const_cast<Conversion *>(job)->ContinueAfterQuestion();
    // Fills the slots freed by completions that arrived while the question was open.
    Fill();
}

void BatchRun::Stop()
{
    if (!active_)
        return;
    stopped_ = true;
    {
        // Each job stops while it still counts as running: a file its codec completed before the
        // stop took effect is reported on the way and counts as converted, since its output is
        // there. Nothing starts or ends the run meanwhile.
        const StepGuard::Step stopping = steps_.Join();
        // The loop walks a copy, because a job that reports finishing during its stop is erased
        // from running_ inside FileFinished.
        const auto running = running_;
        for (const auto &[job, index] : running)
            const_cast<Conversion *>(job)->StopAfterQuestion();
    }
    // Files still running after the stop become NotDone; their jobs leave started_, so End does
    // not call EndBatch on them again.
    const auto running = running_;
    running_.clear();
    cores_.clear();
    coresInUse_ = 0;
    for (const auto &[job, index] : running) {
        started_.erase(job);
        Settle(index, Outcome::NotDone);
    }
    End();
}

void BatchRun::EndIfDone()
{
    if (!active_ || !running_.empty() || steps_.Busy())
        return;
    // Files are left to start and the run was neither stopped nor aborted, so it continues.
    if (next_ < int(files_.size()) && !stopped_ && !aborted_)
        return;
    End();
}

void BatchRun::End()
{
    if (!active_)
        return;
    // The jobs let go of their files (a job stopped by the user did so already).
    for (const Conversion *job : started_)
        const_cast<Conversion *>(job)->EndBatch();
    // Files never examined, after a stop or an abort, are settled as NotDone before the observer
    // hears the end.
    for (int index = 0; index < int(files_.size()); ++index)
        if (files_[size_t(index)].outcome == Outcome::Waiting)
            Settle(index, Outcome::NotDone);
    // Puts CurrentIndex past the end, so BatchDriver::CurrentFile returns an empty string.
    currentIndex_ = int(files_.size());
    // active_ is cleared before RunEnded, so reports arriving during it are ignored and a new
    // Start is not blocked.
    active_ = false;
    observer_.RunEnded();
}

int BatchRun::Count(Outcome outcome) const
{
    return int(std::count_if(files_.begin(), files_.end(), [outcome](const File &f) { return f.outcome == outcome; }));
}

void BatchRun::MarkFailed(int index, const QString &reason)
{
    // Indexes out of range and files that are not Converted are ignored; progress_ is left
    // unchanged.
    if (index < 0 || index >= int(files_.size()) || files_[size_t(index)].outcome != Outcome::Converted)
        return;
    files_[size_t(index)].outcome = Outcome::Failed;
    files_[size_t(index)].reason = reason;
}

std::vector<int> BatchRun::RunningFiles() const
{
    std::vector<int> indexes;
    for (const auto &[job, index] : running_)
        indexes.push_back(index);
    // Sorted because running_ is keyed by job, not by file index.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

} // namespace tb
