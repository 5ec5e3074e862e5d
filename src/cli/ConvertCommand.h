// `kestrel --convert`: one run of conversions in a terminal, a view of the same engine as the
// window's batch. It owns its jobs (each with a decoder or an encoder of its own, from a
// JobSource) and a BatchRun over the named files in both directions at once, which gives the
// last files the cores the others leave free, as in the window. It removes what a crash left in
// the output folders first, makes the converted files durable (DurableOutputs) before it counts
// them, reports on standard error (ProgressLine, OverwritePrompt) and ends with an exit status.
// Interruptions (InterruptSignals) stop every job; the jobs are gone, and with them every
// temporary file, before Run returns.
// Runs on the user-interface thread; the codecs report through the event loop.
#pragma once

#include "Console.h"
#include "ConvertArguments.h"
#include "ConvertInputs.h"
#include "JobSource.h"
#include "appstate/ProgramOptions.h"
#include "convert/BatchRun.h"
#include "convert/JobPool.h"
#include "platform/DurableOutputs.h"
#include "platform/FileSystem.h"

#include <QEventLoop>
#include <memory>
#include <vector>

namespace tb::cli {

class OverwritePrompt;
class ProgressLine;

class ConvertCommand : private BatchRun::Observer {
public:
    enum ExitStatus { AllDone = 0, SomeFailed = 1, UsageError = 2, Interrupted = 130 };

    // `options` are the options file's with the command line's settings applied; they, the
    // settings, the jobs' source and the console outlive the command.
    ConvertCommand(const ConvertSettings &settings, const ProgramOptions &options, JobSource &jobs,
                   const Console &console);
    ~ConvertCommand() override;

    int Run();

private:
    // The jobs of one direction: the first is made before the run starts, so that a codec library
    // that cannot be used is reported before anything is converted; the others when needed.
    struct Direction {
        std::shared_ptr<Conversion> first;
        std::unique_ptr<JobPool> pool;
    };

    // Prepares the run's files; false when something named cannot be converted.
    std::vector<BatchRun::File> Plan(const ConvertInputs &inputs);
    bool MakeOutputFolders(const std::vector<BatchRun::File> &files);
    // What a crash left half-written in the folders the outputs go to.
    void RemoveCrashDebris(const std::vector<BatchRun::File> &files);
    bool MakeJobs(const std::vector<BatchRun::File> &files);
    // Waits until every converted file is on the disk; a file that cannot get there failed.
    void MakeDurable();
    void Interrupt();
    // A line about something named: "PATH: text"; failures are shown also under -q.
    void Report(const QString &shown, const QByteArray &text, bool failure);
    void Summary();
    int Status() const;

    // BatchRun::Observer.
    Answer AskOverwrite(const QString &destination) override;
    void FileStarting(int, Conversion &) override {}
    void FileShown(int, Conversion &) override {}
    void FileEnded(int index) override;
    void ProgressChanged() override;
    void RunEnded() override { loop_.quit(); }

    const ConvertSettings &settings_;
    const ProgramOptions &options_;
    JobSource &jobs_;
    const Console &console_;
    const bool showProgress_;
    LocalFileSystem fileSystem_;
    std::vector<QString> shown_; // each run file as messages name it
    int failuresBeforeRun_ = 0;  // named inputs that could not be converted
    bool interrupted_ = false;
    QEventLoop loop_;
    BatchRun run_;
    std::unique_ptr<ProgressLine> progress_;
    std::unique_ptr<OverwritePrompt> prompt_;
    QList<QByteArray> heldLines_; // about files that ended while a question was open
    // Converted files reach the disk while the next ones convert; the end waits for them.
    DurableOutputs durable_;
    Direction directions_[2]; // by DoWhat; last but the run's view: the codecs go before what they reach
};

} // namespace tb::cli
