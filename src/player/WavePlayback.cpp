/*
 * Plays WAV files on the wave player, which must already hold the file in its wave object. The
 * tick reports time and place while the player plays and waits while it is paused or a step is
 * busy. Otherwise it takes the file as ended and keeps it only if wavInfo still loads its path.
 */
#include "WavePlayback.h"

#include "EngineCalls.h"
#include "Rounding.h"
#include "appstate/EventLink.h"
#include "platform/ErrorReport.h"
#include "wavepipe/MMWave.h"
#include "wavepipe/MMWavePlayer.h"

#include <QTimer>

namespace tb {

WavePlayback::WavePlayback(WavePlayerPort &player, TMMWave &wavInfo, PollTimer &wavTimer)
    : player_(player), wavInfo_(wavInfo), timer_(wavTimer)
{
}

void WavePlayback::Start(const QString &path, const StepGuard::Step &, StartCause)
{
    path_ = path;
    // A file that did not load leaves the previous one in the wave; it is not played, and the
    // next tick drops it.
    TMMWave &wave = player_.Wave();
    // Playing needs the wave to hold exactly this path, so a stale earlier file is never
    // restarted.
    if (wave.Loaded() && wave.FileName() == path)
        Ignoring([&] { player_.Play(); });
}

void WavePlayback::BeforeSwitch()
{
    // The wave object is never given a new file while it plays.
    Ignoring([&] { player_.Stop(); });
}

void WavePlayback::Switch(const QString &path, const StepGuard::Step &step) { Start(path, step, StartCause::Switch); }

void WavePlayback::Pause()
{
    Ignoring([&] {
        // The playing flag stays set while paused, so both are tested to avoid pausing twice.
        if (player_.Playing() && !player_.Paused())
            player_.Pause();
    });
}

void WavePlayback::Resume()
{
    Ignoring([&] {
        if (player_.Paused())
            player_.Restart();
    });
}

void WavePlayback::Stop(std::exception_ptr &)
{
    Ignoring([&] { player_.Stop(); });
    // Unloading after the stop releases the file; firstFailure is left untouched.
    Ignoring([&] { player_.Unload(); });
}

void WavePlayback::Seek(int value, int maxValue)
{
    // Not wrapped in Ignoring, so a failure is raised to the caller. Example: duration 180000 ms,
    // value 25 of 100 gives 45000 ms.
    player_.SetPositionMs(RoundRatio(player_.DurationMs() * value, maxValue));
}

void WavePlayback::wavTimerTimer()
{
    if (!listener_->Plays(*this) || listener_->Steps().Busy())
        return;
    bool playing = false, paused = false;
    try {
        playing = player_.Playing();
        paused = player_.Paused();
    } catch (const std::exception &) {
        return;
    }
    if (paused)
        return;
    if (playing) {
        Ignoring([&] {
            const int64_t length = player_.DurationMs();
            const int64_t position = player_.PositionMs();
            listener_->DurationKnown(length);
            listener_->TimeReached(position);
            listener_->PositionReached(position, length);
        });
        return;
    }
    // Neither playing nor paused means the file ended. FileEnded gets no wave, so a WAV file that
    // follows is described with the wave player's own wave object.
    const StepGuard::Step step = listener_->Steps().Join();
    bool kept = false;
    try {
        wavInfo_.SetFileName(path_);
        kept = true;
    } catch (const std::exception &) {
    }
    listener_->FileEnded(kept);
}

void ConnectWavePlayerEvents(EventLink &link, TMMWavePlayer &player, WavePlayback &engine, QObject &context)
{
    link.bind(player.OnStop, [&engine, &context](TMMDSPComponent *) {
        QTimer::singleShot(0, &context, [&engine] { ErrorReport::run([&] { engine.wavTimerTimer(); }); });
    });
}

} // namespace tb
