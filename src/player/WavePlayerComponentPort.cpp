/*
 * Forwards each wave player port call to the wave player component: Unload sets its wave to null,
 * Playing and Paused test the wosPlay and wosPause bits of its state, and Wave and DurationMs
 * dereference its wave, which must then be set.
 */
#include "WavePlayerComponentPort.h"

#include "wavepipe/MMWavePlayer.h"

namespace tb {

TMMWave &WavePlayerComponentPort::Wave() { return *player_.Wave(); }
void WavePlayerComponentPort::Play() { player_.Play(); }
void WavePlayerComponentPort::Pause() { player_.Pause(); }
void WavePlayerComponentPort::Restart() { player_.Restart(); }
void WavePlayerComponentPort::Stop() { player_.Stop(); }
void WavePlayerComponentPort::Unload() { player_.SetWave(nullptr); }
bool WavePlayerComponentPort::Playing() { return (player_.State() & wosPlay) != 0; }
bool WavePlayerComponentPort::Paused() { return (player_.State() & wosPause) != 0; }
int64_t WavePlayerComponentPort::DurationMs() { return player_.Wave()->Duration(); }
int64_t WavePlayerComponentPort::PositionMs() { return player_.Position(); }
void WavePlayerComponentPort::SetPositionMs(int64_t position) { player_.SetPosition(position); }

} // namespace tb
