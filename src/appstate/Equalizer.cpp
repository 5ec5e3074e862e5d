#include "Equalizer.h"

#include <algorithm>

namespace tb {

EqualizerBand EqualizerBandOf(size_t slider, int sampleRate)
{
    const double width = sampleRate / 64.0;
    return {EqualizerSliderFirstBand[slider] * width, EqualizerSliderFirstBand[slider + 1] * width};
}

QString EqualizerBand::ShortText() const
{
    const double middleKHz = (lowHz + highHz) / 2000;
    if (middleKHz < 1)
        return QString::number(middleKHz, 'f', 1);
    return QString::number(int(middleKHz + 0.5));
}

QString EqualizerBand::Describe() const
{
    return QStringLiteral("%1 to %2 Hz (at 44.1 kHz): the top lifts them by 10 dB, the middle leaves them, "
                          "the bottom cuts them by 10 dB")
        .arg(int(lowHz + 0.5))
        .arg(int(highHz + 0.5));
}

XA_EqualizerInfo BuildEqualizerTable(const VolLevels &levels)
{
    XA_EqualizerInfo table{};
    for (size_t slider = 0; slider < levels.size(); ++slider) {
        // The middle of a slider changes nothing; its top lifts the bands by the decoder's range
        // (a band value v is v/10 dB) and its bottom cuts them by as much: 2 per step, +-10 dB.
        // A level outside the slider's range (a hand-edited settings file) saturates rather than
        // wrapping around, so a deep cut never turns into a boost.
        const int64_t band = 2 * (int64_t(NeutralLevel) - int64_t(levels[slider]));
        const auto value = static_cast<int8_t>(std::clamp<int64_t>(band, INT8_MIN, INT8_MAX));
        for (int b = EqualizerSliderFirstBand[slider]; b < EqualizerSliderFirstBand[slider + 1]; ++b) {
            table.left[b] = value;
            table.right[b] = value;
        }
    }
    return table;
}

void ApplyEqualizer(bool normalizing, const VolLevels &levels, EqualizerTarget *mp3Player, EqualizerTarget *decoder)
{
    if (!normalizing) {
        for (EqualizerTarget *target : {mp3Player, decoder})
            if (target)
                target->SetCodecEqualizer(nullptr);
        return;
    }
    const XA_EqualizerInfo table = BuildEqualizerTable(levels);
    for (EqualizerTarget *target : {mp3Player, decoder}) {
        if (!target)
            continue;
        target->SetCodecEqualizer(&table);
        target->GetCodecEqualizer();
    }
}

} // namespace tb
