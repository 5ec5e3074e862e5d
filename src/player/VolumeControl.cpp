/*
 * Keeps the volume slider and the mixer's loudspeaker line in step. The line is found once, reads
 * take the left channel of that line, and writes set both channels to one value while keeping its
 * mute state.
 */
#include "VolumeControl.h"

#include "Rounding.h"

#include <algorithm>

namespace tb {

VolumeController::VolumeController(TAudio &mixer, SliderPort &trkVolume, Dialogs &dialogs)
    : mixer_(mixer), trkVolume_(trkVolume), dialogs_(dialogs)
{
}

void VolumeController::FindLoudspeakerLine(const tMsMixerSystem &enumerator)
{
    if (enumerator.DeviceCount() == 0) {
        dialogs_.message(QStringLiteral("No mixer device!"));
    } else if (enumerator.Destinations().empty()) {
        dialogs_.message(QStringLiteral("No mixer line device!"));
    } else {
        // The first speakers destination wins, and its index is looked up by full name in the
        // mixer's destination names. With no speakers destination, volumeLine_ keeps its value, 0
        // at first.
        for (const tMsMixerSystem::Destination &d : enumerator.Destinations()) {
            if (d.ComponentType == tMsMixerSystem::ctSpeakers) {
                volumeLine_ = static_cast<int32_t>(mixer_.DestinationNames().indexOf(d.FullName));
                break;
            }
        }
    }
    // Runs after either message too, showing the volume of whatever line volumeLine_ holds.
    ShowVolume();
}

void VolumeController::ShowVolume()
{
    const TAudio::LineVolume line = mixer_.GetLineVolume(Line(), 0);
    if (line.volumeRead)
        trkVolume_.SetValue(SliderFromMixer(line.left));
}

void VolumeController::trkVolumeMouseUp()
{
    const int v = trkVolume_.Value();
    // The line is read for its mute state; when it cannot be read, nothing is written and OnChange
    // is not raised.
    const TAudio::LineVolume line = mixer_.GetLineVolume(Line(), 0);
    if (!line.volumeRead)
        return;
    const uint32_t value = MixerFromSlider(v);
    mixer_.SetLineVolume(Line(), 0, line.mute, value, value);
    // A mixer that does not report the program's own changes back is followed all the same.
    Changed();
}

void VolumeController::MixerMixerChange()
{
    ShowVolume();
    Changed();
}

std::optional<uint32_t> VolumeController::LoudspeakerVolume()
{
    const TAudio::LineVolume line = mixer_.GetLineVolume(Line(), 0);
    if (!line.volumeRead)
        return std::nullopt;
    return line.left;
}

bool VolumeController::SetLoudspeakerVolume(uint32_t volume)
{
    // Example: 70000 becomes 65535.
    volume = std::min<uint32_t>(volume, 65535);
    const TAudio::LineVolume line = mixer_.GetLineVolume(Line(), 0);
    if (!line.volumeRead)
        return false;
    const bool written = mixer_.SetLineVolume(Line(), 0, line.mute, volume, volume);
    // The slider is refreshed and OnChange raised even when the write failed.
    ShowVolume();
    Changed();
    return written;
}

void VolumeController::Changed()
{
    if (OnChange)
        OnChange();
}

} // namespace tb
