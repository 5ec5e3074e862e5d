/*
 * Turns the convert button into a batch. StartBatch gathers the checked files of the list that
 * DoWhat selects, but only those that still exist, into FileQueue. It asks for confirmation and
 * hands the files to run_, which then calls back through the Observer methods. FileStarting enters
 * the converting look on the first file that starts, while FileShown and ShowStatus keep the
 * current row and status text on the file shown. FileEnded hands each converted output to
 * durable_. RunEnded restores the window, turns outputs that could not be saved into failures and
 * shows the summary.
 */
#include "BatchDriver.h"

#include "audioinfo/Describe.h"

#include <QThread>

namespace tb {

namespace {
// The index is ListIndexOf(DoWhat), the same index Attach uses for pools_, so MP3 to WAV must stay
// first and WAV to MP3 second.
const char *const StartQuestions[2] = {
    "Now, all checked MP3 files will be converted to WAV files,\n"
    "click the button again to stop converting, continue?",
    "Now, all checked WAV files will be converted to MP3 files,\n"
    "click the button again to stop converting, continue?",
};
} // namespace

BatchDriver::BatchDriver(AppState &state, ActivityControl &activity, ProgramOptions &options, Dialogs &dialogs,
                         Shell &shell, FileSystem &fileSystem, ConvertWindowPort &window, InfoView &info)
    : state_(state), activity_(activity), options_(options), dialogs_(dialogs), shell_(shell), fileSystem_(fileSystem),
      window_(window), info_(info), run_(*this, fileSystem)
{
}

void BatchDriver::Attach(JobPool &mp3ToWav, JobPool &wavToMp3)
{
    // The pools are referenced, not owned, so they must stay alive while the driver can start a
    // batch.
    pools_[ListIndexOf(dwMp3ToWav)] = &mp3ToWav;
    pools_[ListIndexOf(dwWavToMp3)] = &wavToMp3;
}

void BatchDriver::Attach(Conversion *mp3ToWav, Conversion *wavToMp3)
{
    // Both pointers are dereferenced, so neither may be null; the pools made here are owned by the
    // driver and then registered like any others.
    ownPools_[0] = std::make_unique<JobPool>(*mp3ToWav);
    ownPools_[1] = std::make_unique<JobPool>(*wavToMp3);
    Attach(*ownPools_[0], *ownPools_[1]);
}

int BatchDriver::JobsFor(int32_t jobsOption)
{
    // Example: an option of 3 gives 3, while 0 or a negative value gives Qt's ideal thread count,
    // raised to 1 if that is 0 or less.
    return jobsOption > 0 ? jobsOption : std::max(1, QThread::idealThreadCount());
}

// No check for null: Attach must have run before any batch starts or any overwrite question is
// asked.
JobPool &BatchDriver::ActivePool() const { return *pools_[ListIndexOf(state_.DoWhat)]; }

QString BatchDriver::CurrentFile() const
{
    const int index = run_.CurrentIndex();
    // Before a run the index is 0 with an empty file list, and after End it equals the file count,
    // so both give an empty string.
    return index >= 0 && index < int(run_.Files().size()) ? run_.Files()[size_t(index)].source : QString();
}

QStringList BatchDriver::FailedFiles() const
{
    QStringList paths;
    for (const Failure &f : Failures())
        paths << f.path;
    return paths;
}

QList<BatchDriver::Failure> BatchDriver::Failures() const
{
    QList<Failure> failures;
    // Outcomes are read live, so after RunEnded this list also holds files whose output MarkFailed
    // downgraded.
    for (const BatchRun::File &f : run_.Files())
        if (f.outcome == BatchRun::Outcome::Failed)
            failures.append({f.source, f.reason});
    return failures;
}

void BatchDriver::btnConvertClick()
{
    switch (state_.ActivityState) {
    case asPlaying:
        dialogs_.message(QStringLiteral("Please stop playing at first!"));
        break;
    case asConverting:
        ConfirmStop();
        break;
    case asIdle:
        // Between Start and the first FileStarting the state is still idle while the run is
        // active, for example during an overwrite question, so this keeps a click from starting a
        // second batch.
        if (!run_.Active())
            StartBatch();
        break;
    }
}

void BatchDriver::EnableAllCheckBoxes(ConversionListPort &list)
{
    for (int row = 0; row < list.RowCount(); ++row) {
        // Keeps a long list responsive: repaints and codec news are handled between rows.
        window_.ProcessPendingEvents();
        list.SetRowCheckBoxEnabled(row, true);
    }
}

void BatchDriver::StartBatch()
{
    ConversionListPort &list = window_.List(state_.DoWhat);
    if (list.RowCount() == 0)
        return;
    state_.FileQueue.clear();
    for (int row = 0; row < list.RowCount(); ++row) {
        // As above; the rows already passed have their check boxes disabled, so no click
        // changes what is being queued.
        window_.ProcessPendingEvents();
        list.SetRowCheckBoxEnabled(row, false);
        QString path = list.RowPath(row);
        // Unchecked rows and paths missing on disk are left out without notice; their boxes stay
        // disabled until the batch ends.
        if (list.RowChecked(row) && fileSystem_.fileExists(path))
            state_.FileQueue << path;
    }
    if (state_.FileQueue.isEmpty()) {
        dialogs_.message(QStringLiteral("At least check one item!"));
        // Re-enables the boxes the loop above disabled, since no run will reach RunEnded to do it.
        EnableAllCheckBoxes(list);
        return;
    }
    if (!dialogs_.confirm(QString::fromLatin1(StartQuestions[ListIndexOf(state_.DoWhat)]))) {
        EnableAllCheckBoxes(list);
        return;
    }
    window_.Repaint();
    // What a crash left in the folder goes first.
    removeOrphanedTemporaries(ActivePool().First().DestinationFolder());
    // Reset so that the first FileStarting of this run enters the converting look again and
    // ShowStatus stays silent until a file is shown.
    lookEntered_ = false;
    shownIndex_ = -1;
    std::vector<BatchRun::File> files;
    for (const QString &path : state_.FileQueue)
        files.push_back({path, 0, {}, BatchRun::Outcome::Waiting, {}});
    // The run receives a list holding only the active pool, and the output mode and job count are
    // read from the options at this moment.
    run_.Start(std::move(files), {&ActivePool()}, options_.OutputMode, JobsFor(options_.Jobs));
}

Answer BatchDriver::AskOverwrite(const QString &destination)
{
    const QString folder = ActivePool().First().DestinationFolder();
    const Answer answer = dialogs_.confirmYesNoAbort(
        QStringLiteral("The destionation file has existed, overwrite it?\n") + folder + destination.mid(folder.size()),
        true);
    window_.Repaint();
    return answer;
}

void BatchDriver::FileStarting(int, Conversion &job)
{
    // If every file is skipped or passed over, this never runs, and RunEnded then sees
    // lookEntered_ still false.
    if (lookEntered_)
        return;
    // The next files of a batch find the folder there already.
    fileSystem_.createFolders(job.DestinationFolder());
    lookEntered_ = true;
    window_.EnterConvertingLook();
    activity_.SetActivityState(asConverting);
}

void BatchDriver::FileShown(int index, Conversion &job)
{
    shownIndex_ = index;
    const QString &path = run_.Files()[size_t(index)].source;
    MakeCurrentRow(path);
    job.Display(path);
    ShowStatus();
}

void BatchDriver::ShowStatus()
{
    // Nothing to describe before the first file is shown or after ResetToIdle.
    if (!lookEntered_ || shownIndex_ < 0)
        return;
    // The file shown, and how many others run beside it.
    const int others = run_.Running() - 1;
    QString status = ActivePool().First().StatusPrefix() + info_.musicTitle();
    if (others > 0)
        status += QStringLiteral(" +%1 more").arg(others);
    info_.setStatusText(status);
}

void BatchDriver::MakeCurrentRow(const QString &path)
{
    ConversionListPort &list = window_.List(state_.DoWhat);
    list.ClearSelection();
    for (int row = 0; row < list.RowCount(); ++row) {
        // The first row whose path matches without regard to case becomes current; with no match
        // the list is left with no selection.
        if (list.RowPath(row).compare(path, Qt::CaseInsensitive) == 0) {
            list.SetCurrentRow(row);
            return;
        }
    }
}

void BatchDriver::FileEnded(int index)
{
    const BatchRun::File &file = run_.Files()[size_t(index)];
    // The index as text is the key, and RunEnded turns it back with toInt to mark the file failed.
    if (file.outcome == BatchRun::Outcome::Converted)
        durable_.add(QString::number(index), file.destination);
    ShowStatus();
}

void BatchDriver::ProgressChanged()
{
    // Reports before the look is up or after the run has ended are dropped.
    if (!lookEntered_ || !run_.Active())
        return;
    const BatchProgress &progress = run_.Progress();
    window_.ShowBatchProgress({progress.FilesDone(), progress.FilesTotal(), progress.Fraction(), progress.RemainingMs(),
                               run_.Running()});
}

void BatchDriver::ConfirmStop()
{
    if (!run_.Active())
        return;
    bool stop = false;
    {
        // Joining the run's step guard keeps Fill and EndIfDone idle and holds the running jobs
        // while the question is open; the guard is released at the closing brace, before Stop or
        // Continue runs.
        const StepGuard::Step question = run_.Hold();
        stop = dialogs_.confirm(QStringLiteral("Are you sure you want to stop converting?"));
        // Lets a completion that was already on its way when the question opened arrive; the run
        // records it while the question is open, and the answer then decides.
        window_.ProcessPendingEvents();
    }
    window_.Repaint();
    // Stop marks the running files NotDone and ends the run, which calls back into RunEnded;
    // Continue resumes the jobs and fills free slots.
    if (stop)
        run_.Stop();
    else
        run_.Continue();
}

void BatchDriver::RunEnded()
{
    if (!lookEntered_) {
        // Nothing started: the list is as it was, and the window never left idle.
        EnableAllCheckBoxes(window_.List(state_.DoWhat));
    } else {
        ResetToIdle();
    }
    // "Converted" only once it is on the disk.
    for (const DurableOutputs::Failure &failure : durable_.waitForAll())
        run_.MarkFailed(failure.key.toInt(), QStringLiteral("cannot save it to the disk: ") + failure.reason);
    const QString summary = BatchSummary::Text(state_.DoWhat, run_, ActivePool().First().EndMessage());
    window_.BatchEnded(summary, run_.Progress().ElapsedMs());
    // An empty summary still reaches the window, but no dialog is shown.
    if (!summary.isEmpty())
        dialogs_.message(summary);
    // The folder opens only when there is something new in it.
    if (options_.IsDoneOpenDir && run_.Count(BatchRun::Outcome::Converted) > 0)
        shell_.openFolder(ActivePool().First().DestinationFolder());
}

void BatchDriver::ResetToIdle()
{
    ConversionListPort &list = window_.List(state_.DoWhat);
    for (int row = 0; row < list.RowCount(); ++row)
        list.SetRowCheckBoxEnabled(row, true);
    list.ClearSelection();
    list.SetAutoPopup(true);
    window_.HideBatchProgress();
    window_.ResetPositionSlider();
    window_.LeaveConvertingLook();
    ShowIdle(info_);
    lookEntered_ = false;
    shownIndex_ = -1;
    // The state returns to idle only after the window has left the converting look.
    activity_.SetActivityState(asIdle);
}

} // namespace tb
