/*
 * Runs one terminal conversion in a fixed order: it collects and reports the named inputs, plans
 * the run's files, makes the output folders and the first job of each direction, and removes
 * leftover temporaries. It then maps each file's direction to a pool place and runs the BatchRun
 * inside a local event loop. Finally it drops the codecs, waits for the outputs to become durable,
 * and prints a summary and an exit status. Results come back through the BatchRun::Observer
 * methods. FileEnded lines wait in heldLines_ while an overwrite question is open, and
 * AskOverwrite prints them once the question has been answered.
 */
#include "ConvertCommand.h"

#include "InterruptSignals.h"
#include "OverwritePrompt.h"
#include "ProgressLine.h"
#include "appstate/AppState.h"
#include "convert/BatchDriver.h"
#include "platform/Exception.h"
#include "platform/PathBytes.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace tb::cli {

namespace {
QString messageOf(const std::exception &error)
{
    // The program's own exceptions carry a ready message; any other exception's what() is read as
    // local 8-bit text.
    auto *ours = dynamic_cast<const Exception *>(&error);
    return ours ? ours->message() : QString::fromLocal8Bit(error.what());
}

// The folder of a path, ending in "/"; "./" for a bare name.
QString folderOf(const QString &path)
{
    // For example, "a/b.wav" gives "a/" and "b.wav" gives "./".
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QStringLiteral("./") : path.left(slash + 1);
}

// A destination as messages show it: in the terms its source was named in.
QString shownDestination(const QString &destination, const QString &source, const QString &shown)
{
    // For example, source "/home/x/a.wav" shown as "music/a.wav" with destination "/home/x/a.mp3"
    // gives "music/a.mp3". A source without a slash, or a destination outside the source's folder,
    // is returned unchanged.
    const QString sourceFolder = source.left(source.lastIndexOf('/') + 1);
    if (sourceFolder.isEmpty() || !destination.startsWith(sourceFolder))
        return destination;
    return shown.left(shown.lastIndexOf('/') + 1) + destination.mid(sourceFolder.size());
}

// The path goes to stat as bytes from pathToBytes, so names that are not UTF-8 reach the file
// system unchanged.
bool statOf(const QString &path, struct stat &info) { return ::stat(pathToBytes(path).constData(), &info) == 0; }

QString extensionFor(int32_t doWhat) { return doWhat == dwWavToMp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav"); }
} // namespace

// fileSystem_ is declared before run_, so it already exists when run_ is handed a reference to it.
// Progress shows only without -q, and only on a terminal unless forced.
ConvertCommand::ConvertCommand(const ConvertSettings &settings, const ProgramOptions &options, JobSource &jobs,
                               const Console &console)
    : settings_(settings), options_(options), jobs_(jobs), console_(console),
      showProgress_(!settings.quiet && (console.IsTerminal() || settings.forceProgress)), run_(*this, fileSystem_)
{
}

ConvertCommand::~ConvertCommand() = default;

int ConvertCommand::Run()
{
    // Signals are caught from the start, so an interruption during input collection or job making
    // still yields Interrupted.
    InterruptSignals interruptions([this](int) { Interrupt(); });
    const ConvertInputs inputs = ConvertInputs::Collect(settings_.inputs, settings_.onlyDirection);
    for (const InputNote &note : inputs.notes)
        Report(note.shown, note.text.toUtf8(), note.failure);
    std::vector<BatchRun::File> files = Plan(inputs);
    if (files.empty()) {
        console_.Line("kestrel: nothing to convert");
        // An empty plan is a usage error unless a signal arrived meanwhile.
        return interruptions.Arrived() ? Interrupted : UsageError;
    }
    if (interruptions.Arrived() || !MakeOutputFolders(files) || !MakeJobs(files))
        return interruptions.Arrived() ? Interrupted : SomeFailed;
    // This runs before the remapping below, because it still reads file.direction as a DoWhat
    // value.
    RemoveCrashDebris(files);

    // The run knows the directions by their place among its pools.
    std::vector<JobPool *> pools;
    // A direction with no files has no pool, so the places are compacted. With only WAV inputs,
    // pools has one entry, and every file's direction becomes 0.
    int place[2] = {-1, -1};
    for (int32_t doWhat : {dwMp3ToWav, dwWavToMp3}) {
        if (directions_[ListIndexOf(doWhat)].pool) {
            place[ListIndexOf(doWhat)] = int(pools.size());
            pools.push_back(directions_[ListIndexOf(doWhat)].pool.get());
        }
    }
    // From here on, file.direction is a pool place, not a DoWhat value.
    for (BatchRun::File &file : files)
        file.direction = place[ListIndexOf(file.direction)];
    prompt_ = std::make_unique<OverwritePrompt>(console_);
    // Asking needs someone to answer; without a terminal, an existing output is kept.
    const int outputMode = options_.OutputMode == omAskMe && !prompt_->Available() ? omSkip : options_.OutputMode;
    progress_ = std::make_unique<ProgressLine>(console_, run_.Progress());
    if (!interruptions.Arrived()) {
        // Jobs is the number of cores the run may use: with fewer files left than that, the
        // last files share the free ones (an encoder splits a long file over them).
        run_.Start(std::move(files), pools, outputMode, BatchDriver::JobsFor(options_.Jobs));
        // Start can end the run at once, for example when every file is skipped, so the loop and
        // the progress line are entered only while the run is still active.
        if (showProgress_ && run_.Active())
            progress_->Start();
        if (run_.Active())
            loop_.exec();
    }
    if (showProgress_)
        progress_->Finish();
    // The codecs go now: whatever they were still writing is removed with them.
    for (Direction &direction : directions_) {
        // The pool was built on a reference to first, so it must go before first.
        direction.pool.reset();
        direction.first.reset();
    }
    // This comes after the codecs are gone, so the durability wait covers only finished outputs.
    MakeDurable();
    Summary();
    return Status();
}

std::vector<BatchRun::File> ConvertCommand::Plan(const ConvertInputs &inputs)
{
    // The device and inode of every input, so that a destination can be recognised as one of the
    // run's sources even under another name.
    std::set<std::pair<dev_t, ino_t>> sources;
    for (const InputFile &input : inputs.files) {
        struct stat info {};
        if (statOf(input.path, info))
            sources.insert({info.st_dev, info.st_ino});
    }
    std::vector<BatchRun::File> files;
    for (const InputFile &input : inputs.files) {
        BatchRun::File file;
        file.source = input.path;
        file.direction = input.doWhat;
        if (settings_.nextToSource)
            file.folder = folderOf(input.path);
        const QString folder = settings_.nextToSource ? file.folder
                               : input.doWhat == dwWavToMp3 ? options_.Mp3Dir
                                                            : options_.WavDir;
        // Writing over another file of the run could destroy it before it is converted.
        const QString destination = BatchRun::DestinationFor(folder, input.path, extensionFor(input.doWhat));
        struct stat own {}, target {};
        // The rule applies only when the destination exists, is not the file's own source, and is
        // another input. For example, with next-to-source output, naming both song.wav and
        // song.mp3 drops both, since each one's output is the other.
        if (statOf(destination, target) && statOf(input.path, own) &&
            (own.st_dev != target.st_dev || own.st_ino != target.st_ino) &&
            sources.count({target.st_dev, target.st_ino})) {
            Report(input.shown,
                   "its output " + Console::Path(shownDestination(destination, input.path, input.shown)) +
                       " is also being converted",
                   true);
            continue;
        }
        // shown_ is appended in step with files, so a run index also indexes shown_.
        shown_.push_back(input.shown);
        files.push_back(std::move(file));
    }
    return files;
}

bool ConvertCommand::MakeOutputFolders(const std::vector<BatchRun::File> &files)
{
    // Next-to-source outputs go into folders that already hold their sources.
    if (settings_.nextToSource)
        return true;
    bool used[2] = {false, false};
    for (const BatchRun::File &file : files)
        used[ListIndexOf(file.direction)] = true;
    for (int32_t doWhat : {dwMp3ToWav, dwWavToMp3}) {
        const QString folder = doWhat == dwWavToMp3 ? options_.Mp3Dir : options_.WavDir;
        // Only a direction that has files gets its folder made. The first failure stops the run
        // before any job is made.
        if (used[ListIndexOf(doWhat)] && !fileSystem_.createFolders(folder)) {
            Report(folder, "cannot make the output folder (" + QByteArray(std::strerror(errno)) + ")", true);
            return false;
        }
    }
    return true;
}

void ConvertCommand::RemoveCrashDebris(const std::vector<BatchRun::File> &files)
{
    // Only temporaries whose writer no longer runs go: another kestrel converting into the same
    // folder (GNU parallel, a second terminal) keeps its own.
    std::set<QString> folders;
    // A file with its own folder (next to source) contributes that folder; otherwise it
    // contributes its direction's folder from the options. The set removes repeats.
    for (const BatchRun::File &file : files)
        folders.insert(!file.folder.isEmpty()            ? file.folder
                       : file.direction == dwWavToMp3 ? options_.Mp3Dir
                                                      : options_.WavDir);
    for (const QString &folder : folders)
        removeOrphanedTemporaries(folder);
}

bool ConvertCommand::MakeJobs(const std::vector<BatchRun::File> &files)
{
    for (const BatchRun::File &file : files) {
        Direction &direction = directions_[ListIndexOf(file.direction)];
        // One pool per direction, made at that direction's first file.
        if (direction.pool)
            continue;
        const int32_t doWhat = file.direction;
        try {
            // Making the first job here lets a failing codec library abort the command before
            // anything is converted.
            direction.first = jobs_.Make(doWhat);
        } catch (const std::exception &error) {
            console_.Line("kestrel: " + messageOf(error).toUtf8());
            return false;
        }
        direction.pool = std::make_unique<JobPool>(*direction.first);
        direction.pool->SetFactory(
            [this, doWhat]() -> std::shared_ptr<Conversion> {
                try {
                    return jobs_.Make(doWhat);
                } catch (const std::exception &) {
                    return nullptr; // the run goes on with the jobs it has
                }
            },
            jobs_.MostAtOnce(doWhat));
    }
    return true;
}

void ConvertCommand::MakeDurable()
{
    for (const DurableOutputs::Failure &failure : durable_.waitForAll()) {
        // The key is the run index that FileEnded stored as text.
        const int index = failure.key.toInt();
        const QString reason = QStringLiteral("cannot save it to the disk: ") + failure.reason;
        // The file counts as failed both in the run's tally and in the exit status.
        run_.MarkFailed(index, reason);
        console_.Line(Console::PathSays(shown_[size_t(index)], reason));
    }
}

void ConvertCommand::Interrupt()
{
    // This ignores repeated signals while a stop is already under way.
    if (interrupted_)
        return;
    interrupted_ = true;
    if (prompt_ && prompt_->Open()) {
        // The question ends with Abort; the jobs still running stop once it has returned.
        prompt_->Cancel();
        // Cancelling answers the question with Abort. The interruption is retried on the next loop
        // turn, and interrupted_ is cleared so that the retry is not ignored.
        QTimer::singleShot(0, &loop_, [this] { Interrupt(); });
        interrupted_ = false;
        return;
    }
    // Before the run starts or after it has ended, only the flag is set; Summary and Status read
    // it.
    if (!run_.Active())
        return;
    try {
        run_.Stop();
    } catch (const std::exception &error) {
        console_.Line("kestrel: " + messageOf(error).toUtf8());
    }
    // Whatever a codec said on the way, the run is over.
    loop_.quit();
}

void ConvertCommand::Report(const QString &shown, const QByteArray &text, bool failure)
{
    // A failure is counted even under -q, and it is always printed; other notes are dropped under
    // -q.
    if (failure)
        ++failuresBeforeRun_;
    else if (settings_.quiet)
        return;
    // progress_ is still null while inputs are being planned, before the run exists.
    if (progress_)
        progress_->Clear();
    console_.Line(Console::Path(shown) + ": " + text);
}

Answer ConvertCommand::AskOverwrite(const QString &destination)
{
    // The progress line is paused so that the question gets its own line on the terminal.
    progress_->Suspend();
    const Answer answer = prompt_->Ask(destination);
    // What ended meanwhile, after the question.
    for (const QByteArray &line : std::exchange(heldLines_, {}))
        console_.Line(line);
    progress_->Resume();
    return answer;
}

void ConvertCommand::FileEnded(int index)
{
    const BatchRun::File &file = run_.Files()[size_t(index)];
    const QString &shown = shown_[size_t(index)];
    QByteArray line;
    switch (file.outcome) {
    case BatchRun::Outcome::Converted:
        // The output is queued for durability now; MakeDurable waits for it after the run.
        durable_.add(QString::number(index), file.destination);
        // A converted file is listed only when progress is shown; under -q or without a terminal,
        // success stays silent.
        if (showProgress_)
            line = Console::Path(shown) + " -> " + Console::Path(shownDestination(file.destination, file.source, shown));
        break;
    case BatchRun::Outcome::Skipped:
        if (!settings_.quiet)
            line = Console::PathSays(shown, QStringLiteral("skipped, ")) +
                   Console::Path(shownDestination(file.destination, file.source, shown)) + " exists";
        break;
    case BatchRun::Outcome::PassedOver:
        line = Console::PathSays(shown, QStringLiteral("not PCM WAV, which cannot be encoded"));
        break;
    case BatchRun::Outcome::Failed:
        line = Console::PathSays(shown, file.reason.isEmpty() ? QStringLiteral("the reason is unknown") : file.reason);
        break;
    case BatchRun::Outcome::Waiting:
    case BatchRun::Outcome::Running:
    case BatchRun::Outcome::NotDone:
        break;
    }
    if (line.isEmpty())
        return;
    // A line arriving while the overwrite question is open would break into it, so it is held
    // until AskOverwrite prints it.
    if (prompt_ && prompt_->Open()) {
        heldLines_ << line;
        return;
    }
    progress_->Clear();
    console_.Line(line);
}

void ConvertCommand::ProgressChanged()
{
    if (showProgress_)
        progress_->Changed();
}

void ConvertCommand::Summary()
{
    const int notDone = run_.Count(BatchRun::Outcome::NotDone);
    // After an interruption, a single count line replaces the full summary.
    if (interrupted_) {
        if (!settings_.quiet)
            console_.Line(QStringLiteral("kestrel: interrupted; %1 converted, %2 not done")
                              .arg(run_.Count(BatchRun::Outcome::Converted))
                              .arg(notDone)
                              .toUtf8());
        return;
    }
    // An Abort answer leaves files NotDone; the line is printed even when progress is not shown.
    if (run_.Aborted() && notDone > 0)
        console_.Line(QStringLiteral("kestrel: aborted at an overwrite question; %1 not done").arg(notDone).toUtf8());
    if (!showProgress_)
        return;
    const int converted = run_.Count(BatchRun::Outcome::Converted);
    QStringList others;
    auto count = [&others](int n, const char *what) {
        if (n > 0)
            others << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(what));
    };
    count(run_.Count(BatchRun::Outcome::Skipped), "skipped");
    // Files that were passed over (not PCM WAV) are counted as failed.
    count(run_.Count(BatchRun::Outcome::Failed) + run_.Count(BatchRun::Outcome::PassedOver), "failed");
    count(notDone, "not done");
    const int total = int(run_.Files().size());
    QString line = QStringLiteral("Converted %1 of %2 %3 in %4")
                       .arg(converted)
                       .arg(total)
                       .arg(total == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                       .arg(ProgressLine::Clock(run_.Progress().ElapsedMs()));
    if (!others.isEmpty())
        line += QStringLiteral(" (%1)").arg(others.join(QStringLiteral(", ")));
    console_.Line(line.toUtf8());
}

int ConvertCommand::Status() const
{
    if (interrupted_)
        return Interrupted;
    // Inputs that failed before the run, failed or passed-over files, and files not done each make
    // the status SomeFailed.
    const bool failed = failuresBeforeRun_ > 0 || run_.Count(BatchRun::Outcome::Failed) > 0 ||
                        run_.Count(BatchRun::Outcome::PassedOver) > 0 || run_.Count(BatchRun::Outcome::NotDone) > 0;
    return failed ? SomeFailed : AllDone;
}

} // namespace tb::cli
