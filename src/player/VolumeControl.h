// The volume slider trkVolume: it shows and sets the loudspeaker volume of the system mixer.
// The volume is written when the mouse button is released, and changes made anywhere else move
// the slider. User-interface thread only.
#pragma once

#include "Audio.h"
#include "PlayerPorts.h"
#include "platform/Dialogs.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tb {

class VolumeController {
public:
    VolumeController(TAudio &mixer, SliderPort &trkVolume, Dialogs &dialogs);

    // At window creation: finds the loudspeaker line with the enumerator, then shows its volume.
    void FindLoudspeakerLine(const tMsMixerSystem &enumerator);
    // trkVolumeMouseUp and trkVolumeThumbMouseUp: the slider's value goes to the mixer.
    void trkVolumeMouseUp();
    // The mixer reported a change: the slider follows the loudspeaker volume.
    void MixerMixerChange();

    // The loudspeaker volume (0..65535) for views other than the slider; nothing when the mixer
    // cannot read it.
    std::optional<uint32_t> LoudspeakerVolume();
    // Sets the loudspeaker volume as the slider does (both channels, the mute state kept) and
    // moves the slider; false when the line cannot be read or written.
    bool SetLoudspeakerVolume(uint32_t volume);
    // Raised when the loudspeaker volume may have changed, here or anywhere else.
    std::function<void()> OnChange;

    int32_t VolumeLine() const { return volumeLine_; }

private:
    int16_t Line() const { return static_cast<int16_t>(volumeLine_ & 0xFFFF); }
    void ShowVolume();
    void Changed();

    TAudio &mixer_;
    SliderPort &trkVolume_;
    Dialogs &dialogs_;
    int32_t volumeLine_ = 0;
};

} // namespace tb
