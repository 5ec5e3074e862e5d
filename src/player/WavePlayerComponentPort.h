// The wave player port on the program's wave player component (wave file -> PCM converter ->
// wave output), whose wave and player count in milliseconds.
#pragma once

#include "PlayerPorts.h"

namespace tb {

class TMMWavePlayer;

class WavePlayerComponentPort : public WavePlayerPort {
public:
    explicit WavePlayerComponentPort(TMMWavePlayer &player) : player_(player) {}
    TMMWave &Wave() override;
    void Play() override;
    void Pause() override;
    void Restart() override;
    void Stop() override;
    void Unload() override;
    bool Playing() override;
    bool Paused() override;
    int64_t DurationMs() override;
    int64_t PositionMs() override;
    void SetPositionMs(int64_t position) override;

private:
    TMMWavePlayer &player_;
};

} // namespace tb
