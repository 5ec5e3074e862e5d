// `kestrel --convert`: one run of conversions in a terminal, a view of the same engine as the
// window's batch. It owns its jobs (each with a decoder or an encoder of its own, on the codec
// libraries beside the program) and a BatchRun over the named files in both directions at once,
// reports on standard error (ProgressLine, OverwritePrompt) and ends with an exit status.
// Interruptions (InterruptSignals) stop every job; the jobs are gone, and with them every
// temporary file, before Run returns.
// Runs on the user-interface thread; the codecs report through the event loop.
#pragma once

#include "Console.h"
#include "ConvertArguments.h"
#include "ConvertInputs.h"
#include "appstate/ProgramOptions.h"
#include "audioinfo/AudioInfo.h"
#include "audioinfo/InfoView.h"
#include "convert/BatchRun.h"
#include "convert/JobPool.h"
#include "platform/FileSystem.h"
#include "wavepipe/MMWave.h"

#include <QEventLoop>
#include <memory>
#include <vector>

namespace tb::cli {

class OverwritePrompt;
class ProgressLine;

class ConvertCommand : private BatchRun::Observer {
public:
    enum ExitStatus { AllDone = 0, SomeFailed = 1, UsageError = 2, Interrupted = 130 };

    // `options` are the options file's with the command line's settings applied; the codec
    // libraries are loaded from libraryFolder (ending in "/").
    ConvertCommand(const ConvertSettings &settings, const ProgramOptions &options, const QString &libraryFolder,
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
    bool MakeJobs(const std::vector<BatchRun::File> &files);
    std::shared_ptr<Conversion> MakeJob(int32_t doWhat);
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

    // The title and format line of the file being converted have no place in a terminal.
    class NoInfoView : public InfoView {
    public:
        void setStatusText(const QString &) override {}
        void setMusicTitle(const QString &text) override { title_ = text; }
        QString musicTitle() const override { return title_; }
        void setMusicInfo(const QString &) override {}
        void setDurationTime(const QString &) override {}
        void setCurrentTime(const QString &) override {}

    private:
        QString title_;
    };

    const ConvertSettings &settings_;
    ProgramOptions options_;
    QString libraryFolder_;
    const Console &console_;
    const bool showProgress_;
    LocalFileSystem fileSystem_;
    NoInfoView info_;
    TAudioInfo musicInfo_; // probes the MPEG files for every decoder job
    TMMWave wavInfo_;      // probes the WAV files for every encoder job
    std::vector<QString> shown_; // each run file as messages name it
    int failuresBeforeRun_ = 0;     // named inputs that could not be converted
    bool encoderWorkAreas_ = false; // the encoder library gives each encoder a work area of its own
    bool interrupted_ = false;
    QEventLoop loop_;
    BatchRun run_;
    std::unique_ptr<ProgressLine> progress_;
    std::unique_ptr<OverwritePrompt> prompt_;
    QList<QByteArray> heldLines_; // about files that ended while a question was open
    Direction directions_[2]; // by DoWhat; last but the run's view: the codecs go before what they reach
};

} // namespace tb::cli
