/*
 * Drives the system media player for the controller. Start opens a file and plays it unless a
 * command took over while it opened. While the mode is playing, the polling tick reports length,
 * time and place. Any mode other than playing or paused ends the file: the tick reopens the same
 * path to learn whether it stays in the queue, then hands that to the listener.
 */
#include "SystemPlayback.h"

#include "EngineCalls.h"
#include "Rounding.h"

namespace tb {

SystemPlayback::SystemPlayback(SystemPlayer &player, TMMWave &wavInfo, PollTimer &sysTimer)
    : player_(player), wavInfo_(wavInfo), timer_(sysTimer)
{
}

void SystemPlayback::Start(const QString &path, const StepGuard::Step &step, StartCause)
{
    // Kept for the tick, which reopens this path when the file ends.
    path_ = path;
    Ignoring([&] {
        player_.SetFileName(path);
        player_.SetNotify(true);
    });
    Ignoring([&] { player_.Open(); });
    // Opening let events through: a Stop or a Next clicked meanwhile has the last word.
    if (listener_->Plays(*this) && step.StillCurrent())
        Ignoring([&] { player_.Play(); });
}

void SystemPlayback::LetGo()
{
    Ignoring([&] { player_.Stop(); });
    Ignoring([&] { player_.Close(); });
    Ignoring([&] { player_.SetFileName(QString()); });
}

void SystemPlayback::Switch(const QString &path, const StepGuard::Step &step)
{
    // The old file is stopped, closed and its name cleared before the new one is opened.
    LetGo();
    Start(path, step, StartCause::Switch);
}

void SystemPlayback::Pause()
{
    Ignoring([&] {
        if (player_.GetMode() == SystemPlayer::Mode::Playing)
            player_.Pause();
    });
}

void SystemPlayback::Resume()
{
    try {
        player_.Resume();
    } catch (const std::exception &) {
        // A player that refuses to resume plays on from where it is.
        Ignoring([&] { player_.Play(); });
    }
}

// This engine keeps no failure in firstFailure.
void SystemPlayback::Stop(std::exception_ptr &) { LetGo(); }

void SystemPlayback::Seek(int value, int maxValue)
{
    Ignoring([&] { player_.Stop(); });
    // Only this line is not wrapped in Ignoring, so a failed length or start position is what Seek
    // raises. Example: length 200000 ms, value 50 of 100 gives a start at 100000 ms.
    player_.SetStartPosition(RoundRatio(player_.Length() * value, maxValue));
    Ignoring([&] { player_.Play(); });
}

void SystemPlayback::sysTimerTimer()
{
    if (!listener_->Plays(*this) || listener_->Steps().Busy())
        return;
    SystemPlayer::Mode mode;
    try {
        mode = player_.GetMode();
    } catch (const std::exception &) {
        return;
    }
    if (mode == SystemPlayer::Mode::Paused)
        return;
    if (mode == SystemPlayer::Mode::Playing) {
        Ignoring([&] {
            player_.SetTimeFormatMilliseconds();
            const int64_t length = player_.Length();
            const int64_t position = player_.Position();
            listener_->DurationKnown(length);
            listener_->TimeReached(position);
            listener_->PositionReached(position, length);
        });
        return;
    }
    // Neither playing nor paused means the file ended. It is reopened by path, and kept is set
    // only when both the name and the open succeed.
    const StepGuard::Step step = listener_->Steps().Join();
    Ignoring([&] { player_.Stop(); });
    Ignoring([&] { player_.Close(); });
    bool kept = false;
    try {
        player_.SetFileName(path_);
        player_.Open();
        kept = true;
    } catch (const std::exception &) {
    }
    Ignoring([&] { player_.Close(); });
    // Opening let events through: a Stop or a Next clicked meanwhile has the last word.
    if (!listener_->Plays(*this) || !step.StillCurrent())
        return;
    listener_->FileEnded(kept, &wavInfo_);
}

} // namespace tb
