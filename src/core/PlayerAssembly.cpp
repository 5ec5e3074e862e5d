/*
 * Builds the player's parts in the order their members are declared, then connects the decoder,
 * wave player and mixer events to the engines and the volume, and ends by looking up the
 * loudspeaker line. Each timer's callback runs one engine's polling step inside ErrorReport::run.
 */
#include "PlayerAssembly.h"

#include "appstate/AppContext.h"
#include "codecs/XaudioPlayer.h"
#include "platform/ErrorReport.h"
#include "player/Audio.h"

namespace tb {

// Members are built in declaration order, so each engine gets ports and timers that already exist;
// the timer lambdas name engines declared later, which is fine only because they are called after
// construction.
PlayerAssembly::PlayerAssembly(AppState &state, ActivityControl &activity, const ProgramOptions &options,
                               AppContext &context, InfoView &info, Parts parts, PlayerWindowPort &window,
                               SliderPort &volumeSlider)
    : mp3PlayerPort_(parts.mp3Player), wavPlayerPort_(parts.wavPlayer),
      sysTimer_([this] { ErrorReport::run([this] { systemPlayback_.sysTimerTimer(); }); }),
      wavTimer_([this] { ErrorReport::run([this] { wavePlayback_.wavTimerTimer(); }); }),
      decoderPlayback_(mp3PlayerPort_, parts.musicInfo), wavePlayback_(wavPlayerPort_, parts.wavInfo, wavTimer_),
      systemPlayback_(sysPlayer_, parts.wavInfo, sysTimer_),
      player_(state, activity, options, context.dialogs, context.fileSystem, window, info, parts.musicInfo,
              wavPlayerPort_.Wave(), PlaybackController::Engines{decoderPlayback_, wavePlayback_, systemPlayback_}),
      volume_(parts.mixer, volumeSlider, context.dialogs)
{
    // The decoder's priority is set before any playback can start.
    parts.mp3Player.SetPriority(DecoderPlayback::PlaybackPriority);
    ConnectPlayerEvents(events_, parts.mp3Player, decoderPlayback_);
    // The wave player's stop reports go to stopReports_, so one still queued goes away together
    // with this object.
    ConnectWavePlayerEvents(events_, parts.wavPlayer, wavePlayback_, stopReports_);
    events_.bind(parts.mixer.OnMixerChange, [this](TAudio *, int, int) { volume_.MixerMixerChange(); });
    // The enumerator lives only while the loudspeaker line is looked up.
    tMsMixerSystem enumerator;
    // The lookup may report to the user that there is no mixer, so it comes after everything else
    // is wired.
    volume_.FindLoudspeakerLine(enumerator);
}

} // namespace tb
