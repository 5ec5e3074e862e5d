// The system media player (sysPlayer) as a playback engine, for either list when our own player
// is off. It is polled: every tick of its timer (sysTimer) reads its mode and position, and a mode
// that is neither playing nor paused is the end of the file. Its quirks: opening a file lets
// events through (a Stop may come meanwhile), a player that refuses to resume plays on from where
// it is, a seek is a stop and a play from a start position, and whether a file stays in the
// queue is whether it opens again.
#pragma once

#include "PlaybackEngine.h"
#include "PlayerPorts.h"

namespace tb {

class SystemPlayback : public PlaybackEngine {
public:
    // A WAV file that follows the end of a file is described with wavInfo.
    SystemPlayback(SystemPlayer &player, TMMWave &wavInfo, PollTimer &sysTimer);

    void Attach(PlaybackListener &listener) override { listener_ = &listener; }
    void Start(const QString &path, const StepGuard::Step &step, StartCause cause) override;
    void Switch(const QString &path, const StepGuard::Step &step) override;
    void Pause() override;
    void Resume() override;
    void Stop(std::exception_ptr &firstFailure) override;
    void Seek(int value, int maxValue) override;
    void StartFollowing() override { timer_.Start(); }
    void StopFollowing() override { timer_.Stop(); }

    // The polling timer's tick.
    void sysTimerTimer();

private:
    void LetGo();

    SystemPlayer &player_;
    TMMWave &wavInfo_;
    PollTimer &timer_;
    PlaybackListener *listener_ = nullptr;
    QString path_; // of the file playing
};

} // namespace tb
