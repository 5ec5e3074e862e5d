// The window's conversion batch: builds the queue from the checked files of the active list,
// asks, runs it (several files at once, by the option Jobs) and shows what happens: the file
// started last, the progress of the whole, the converting look, and at the end what became of
// every file. The scheduling itself is BatchRun's; the two directions come as pools of jobs.
// Everything here runs on the user-interface thread.
#pragma once

#include "BatchRun.h"
#include "BatchSummary.h"
#include "Conversion.h"
#include "ConvertPorts.h"
#include "JobPool.h"
#include "appstate/AppState.h"
#include "appstate/ProgramOptions.h"
#include "audioinfo/InfoView.h"
#include "platform/Dialogs.h"
#include "platform/DurableOutputs.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace tb {

class BatchDriver : private BatchRun::Observer {
public:
    // The driver enters and leaves the converting state through `activity`.
    BatchDriver(AppState &state, ActivityControl &activity, ProgramOptions &options, Dialogs &dialogs, Shell &shell,
                FileSystem &fileSystem, ConvertWindowPort &window, InfoView &info);

    // The jobs of the two directions, indexed by DoWhat.
    void Attach(JobPool &mp3ToWav, JobPool &wavToMp3);
    // One job for each direction.
    void Attach(Conversion *mp3ToWav, Conversion *wavToMp3);

    // The convert button: start a batch when idle, offer to stop it while converting.
    void btnConvertClick();

    // How many files run at once for an option value (0: one per processor core).
    static int JobsFor(int32_t jobsOption);
    static QString DestinationFor(const QString &folder, const QString &source, const QString &extension)
    {
        return BatchRun::DestinationFor(folder, source, extension);
    }

    const BatchRun &Run() const { return run_; }
    int CurrentIndex() const { return run_.CurrentIndex(); }
    int BatchOutputMode() const { return run_.OutputMode(); }
    QString CurrentFile() const;
    QStringList FailedFiles() const;
    bool IsConverting() const { return state_.ActivityState == asConverting; }
    using Failure = BatchSummary::Failure;
    QList<Failure> Failures() const;
    // Files of a kind the direction passes over (WAV files that are not PCM).
    int PassedOverCount() const { return run_.Count(BatchRun::Outcome::PassedOver); }
    static QString FailureSummary(int32_t doWhat, const QList<Failure> &failures, int queued, int passedOver)
    {
        return BatchSummary::FailureLines(doWhat, failures, queued, passedOver);
    }

private:
    JobPool &ActivePool() const;
    void StartBatch();
    void ConfirmStop();
    void EnableAllCheckBoxes(ConversionListPort &list);
    void MakeCurrentRow(const QString &path);
    void ShowStatus();
    void ResetToIdle();

    // BatchRun::Observer.
    Answer AskOverwrite(const QString &destination) override;
    void BetweenCandidates() override { window_.ProcessPendingEvents(); }
    void FileStarting(int index, Conversion &job) override;
    void FileShown(int index, Conversion &job) override;
    void FileEnded(int index) override;
    void ProgressChanged() override;
    void RunEnded() override;

    AppState &state_;
    ActivityControl &activity_;
    ProgramOptions &options_;
    Dialogs &dialogs_;
    Shell &shell_;
    FileSystem &fileSystem_;
    ConvertWindowPort &window_;
    InfoView &info_;
    JobPool *pools_[2] = {nullptr, nullptr};
    std::unique_ptr<JobPool> ownPools_[2];
    BatchRun run_;
    // Converted files reach the disk while the next ones convert; the end waits for them.
    DurableOutputs durable_;
    bool lookEntered_ = false;
    int shownIndex_ = -1; // the file whose title and format the window shows
};

} // namespace tb
