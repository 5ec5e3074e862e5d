/*
 * Builds the progress text from BatchProgress's figures and writes it to the console. A timer
 * redraws it, but only when Changed has marked new progress since the last draw: every 250 ms on a
 * terminal, every 1000 ms otherwise. On a terminal the line is drawn in place, and shown_ records
 * whether it is on screen, so Clear can erase it. Elsewhere each draw is a line of its own.
 */
#include "ProgressLine.h"

#include "convert/BatchProgress.h"

#include <cmath>

namespace tb::cli {

namespace {
constexpr int TerminalRedrawMs = 250;
constexpr int PipeRedrawMs = 1000;
} // namespace

ProgressLine::ProgressLine(const Console &console, const BatchProgress &progress) : console_(console), progress_(progress)
{
    redraw_.setInterval(console_.IsTerminal() ? TerminalRedrawMs : PipeRedrawMs);
    QObject::connect(&redraw_, &QTimer::timeout, [this] {
        if (changed_)
            Draw(false);
    });
}

QString ProgressLine::Clock(int64_t ms)
{
    // Rounds to the nearest second, and negatives count as 0. Example: 1499 ms gives 1 s and 1500
    // ms gives 2 s; 3723499 ms gives 3723 s, shown as "1:02:03".
    const int64_t seconds = (std::max<int64_t>(ms, 0) + 500) / 1000;
    const int64_t hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar('0')).arg(rest, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QChar('0'));
}

QString ProgressLine::Text(double fraction, int filesDone, int filesTotal, std::optional<double> speed,
                           std::optional<int64_t> remainingMs)
{
    // Whole percent, rounded down: 100 % only when everything is done.
    const int percent = filesDone == filesTotal ? 100 : std::min(99, int(std::floor(fraction * 100)));
    // The percentage is padded to three characters, e.g. " 47%".
    QString text = QStringLiteral("%1% %2/%3 %4").arg(percent, 3).arg(filesDone).arg(filesTotal)
                       .arg(filesTotal == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    if (speed)
        text += QStringLiteral(", %1x real time").arg(*speed, 0, 'f', 1);
    // Once every file is done, the time left is dropped.
    if (remainingMs && filesDone < filesTotal)
        text += QStringLiteral(", %1 left").arg(Clock(*remainingMs));
    return text;
}

void ProgressLine::Start()
{
    running_ = true;
    Draw(false);
    redraw_.start();
}

void ProgressLine::Clear()
{
    if (!shown_)
        return;
    // The carriage return goes back to the first column, and ESC [K erases from there to the end
    // of the line.
    console_.Write("\r\033[K");
    shown_ = false;
    // Marking it changed makes the next timer tick redraw the line even without new progress.
    changed_ = true;
}

void ProgressLine::Suspend()
{
    Clear();
    redraw_.stop();
}

void ProgressLine::Resume()
{
    // Redrawing restarts only for a line that was started and not yet finished.
    if (running_)
        redraw_.start();
}

void ProgressLine::Finish()
{
    // Calling it before Start, or a second time, draws nothing.
    if (!running_)
        return;
    redraw_.stop();
    Draw(true);
    running_ = false;
}

void ProgressLine::Draw(bool last)
{
    changed_ = false;
    QByteArray text = Text(progress_.Fraction(), progress_.FilesDone(), progress_.FilesTotal(), progress_.Speed(),
                           progress_.RemainingMs())
                          .toUtf8();
    if (!console_.IsTerminal()) {
        console_.Line(text);
        return;
    }
    // Wider than the terminal, the line would wrap and the carriage return could not redraw it.
    text.truncate(std::max(1, console_.Columns() - 1));
    console_.Write("\r" + text + "\033[K" + (last ? "\n" : ""));
    // The last line ends with a newline and stays on the terminal, so shown_ is false and Clear
    // leaves it alone.
    shown_ = !last;
}

} // namespace tb::cli
