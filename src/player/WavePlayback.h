// The wave player (wavPlayer) as a playback engine, for the WAV list. It is polled: every tick of
// its timer (wavTimer) reads its position, and a player that neither plays nor is paused has
// reached the end of its file. Its quirks: its wave object must never get a new file while it
// plays, a file that did not load is not played (the next tick drops it), and every failure is
// passed over except a seek's.
#pragma once

#include "PlaybackEngine.h"
#include "PlayerPorts.h"

class QObject;

namespace tb {

class EventLink;
class TMMWavePlayer;

class WavePlayback : public PlaybackEngine {
public:
    // wavInfo tells at the end of a file whether it stays in the queue.
    WavePlayback(WavePlayerPort &player, TMMWave &wavInfo, PollTimer &wavTimer);

    void Attach(PlaybackListener &listener) override { listener_ = &listener; }
    void Start(const QString &path, const StepGuard::Step &step, StartCause cause) override;
    void BeforeSwitch() override;
    void Switch(const QString &path, const StepGuard::Step &step) override;
    void Pause() override;
    void Resume() override;
    void Stop(std::exception_ptr &firstFailure) override;
    void Seek(int value, int maxValue) override;
    void StartFollowing() override { timer_.Start(); }
    void StopFollowing() override { timer_.Stop(); }

    // The polling timer's tick (also run when the player reports its own stop).
    void wavTimerTimer();

private:
    WavePlayerPort &player_;
    TMMWave &wavInfo_;
    PollTimer &timer_;
    PlaybackListener *listener_ = nullptr;
    QString path_; // of the file playing
};

// Routes the wave player's own stop to the engine, which looks at it as its 100 ms poll would, so
// the end of a file is taken in at once rather than at the next tick. The report is posted to
// `context` (the player makes it from inside its stop, where it must not be started again); one
// still on its way when `context` goes is dropped.
void ConnectWavePlayerEvents(EventLink &link, TMMWavePlayer &player, WavePlayback &engine, QObject &context);

} // namespace tb
