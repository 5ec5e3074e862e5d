/*
 * Builds the end-of-batch message from the outcomes a BatchRun recorded for its files. Text gives
 * back the direction's all-converted message when every queued file converted and the run was not
 * stopped. Otherwise it stacks lines: a stop or abort note, the converted count, the skipped and
 * not-done counts, and then what FailureLines adds. FailureLines names at most 20 failed files
 * with their reasons, then counts the files passed over. doWhat only picks the wording: dwWavToMp3
 * reads as WAV to MP3, and any other value as MP3 to WAV.
 */
#include "BatchSummary.h"

#include "appstate/AppState.h"
#include "audioinfo/Describe.h"
#include "platform/PathBytes.h"

#include <QStringList>

namespace tb {

namespace {
QString sourceKind(int32_t doWhat) { return doWhat == dwWavToMp3 ? QStringLiteral("WAV") : QStringLiteral("MP3"); }
QString outputKind(int32_t doWhat) { return doWhat == dwWavToMp3 ? QStringLiteral("MP3") : QStringLiteral("WAV"); }
QString files(int n) { return n == 1 ? QStringLiteral("file") : QStringLiteral("files"); }
} // namespace

QString BatchSummary::Text(int32_t doWhat, const BatchRun &run, const QString &allConvertedMessage)
{
    const int queued = int(run.Files().size());
    if (queued == 0)
        return {};
    const int converted = run.Count(BatchRun::Outcome::Converted);
    // A stopped run whose files all converted still gets the full lines, so the stop is reported.
    if (converted == queued && !run.Stopped())
        return allConvertedMessage;

    QStringList lines;
    if (run.Stopped())
        lines << QStringLiteral("Converting was stopped.");
    else if (run.Aborted())
        lines << QStringLiteral("Converting was aborted at an overwrite question.");
    // The plural follows the queued count, not the converted one: 1 of 3 reads "Converted to MP3:
    // 1 of 3 checked WAV files."
    lines << QStringLiteral("Converted to %1: %2 of %3 checked %4 %5.")
                 .arg(outputKind(doWhat))
                 .arg(converted)
                 .arg(queued)
                 .arg(sourceKind(doWhat), files(queued));
    if (const int skipped = run.Count(BatchRun::Outcome::Skipped); skipped > 0)
        lines << QStringLiteral("Skipped because the %1 file existed: %2.").arg(outputKind(doWhat)).arg(skipped);
    // Files not done are blamed on the stop when there was one, and otherwise on the aborted
    // overwrite questions.
    if (const int notDone = run.Count(BatchRun::Outcome::NotDone); notDone > 0)
        lines << (run.Stopped() ? QStringLiteral("Not done because converting was stopped: %1.").arg(notDone)
                                : QStringLiteral("Not done because the overwrite questions were aborted: %1.").arg(notDone));
    QList<Failure> failures;
    // Failures are gathered in queue order, so the listing below follows the order the files were
    // queued.
    for (const BatchRun::File &f : run.Files())
        if (f.outcome == BatchRun::Outcome::Failed)
            failures.append({f.source, f.reason});
    const QString failed = FailureLines(doWhat, failures, queued, run.Count(BatchRun::Outcome::PassedOver));
    if (!failed.isEmpty())
        lines << failed;
    return lines.join('\n');
}

QString BatchSummary::FailureLines(int32_t doWhat, const QList<Failure> &failures, int queued, int passedOver)
{
    QStringList lines;
    if (!failures.isEmpty()) {
        lines << QStringLiteral("%1 of %2 checked %3 %4 could not be converted:")
                     .arg(failures.size())
                     .arg(queued)
                     .arg(sourceKind(doWhat), files(queued));
        // Caps the list: with 23 failures, 20 lines are written and then "... and 3 more".
        const int shown = 20;
        for (int i = 0; i < failures.size() && i < shown; ++i) {
            const Failure &f = failures[i];
            const QString reason = f.reason.isEmpty() ? QStringLiteral("the reason is unknown") : f.reason;
            // Only the file name is shown, not the folder the file came from.
            lines << displayPath(FileNameOf(f.path)) + QStringLiteral(": ") + reason;
        }
        if (failures.size() > shown)
            lines << QStringLiteral("... and %1 more").arg(failures.size() - shown);
    }
    // Passed-over files are counted even when nothing failed, so this part can be the only line
    // returned.
    if (passedOver == 1)
        lines << QStringLiteral("1 file was not PCM WAV and was passed over");
    else if (passedOver > 1)
        lines << QStringLiteral("%1 files were not PCM WAV and were passed over").arg(passedOver);
    return lines.join('\n');
}

} // namespace tb
