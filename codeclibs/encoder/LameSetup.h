// The settings of an encoding as the configuration items give them, and a LAME encoder set up
// for them: one for the whole input, or one of several that encode its chunks side by side.
#pragma once

#include "PcmSource.h"

#include <memory>

struct lame_global_struct;

namespace tb::encoder {

struct EncoderSettings {
    int mode = MC_MODE_JOINT;
    int bitrate = 128;        // kbit/s, constant bitrate
    bool highQuality = false; // LAME -q 2 instead of its default -q 3
    bool lowpass16k = false;  // a 16 kHz low-pass instead of LAME's automatic one
    int vbrLevel = -1;        // 0..9: variable bitrate (vbr_mtrh) at that quality; -1: none
    int abrBitrate = 0;       // kbit/s: average bitrate when there is no vbrLevel; 0: none
    int emphasis = 0;         // 0, 1 (50/15 us) or 3 (CCITT J.17)
    int processors = 1;       // processors the encoding may use (chunks of a long input side by side)

    bool variable() const { return vbrLevel >= 0; }
    bool average() const { return !variable() && abrBitrate > 0; }
    // The bitrate the output rate must carry unless variable(): the constant or the average one.
    int fixedBitrate() const { return variable() ? 0 : average() ? abrBitrate : bitrate; }
};

// LAME's algorithm quality (lame_set_quality): 3, LAME's own default and what its command line
// uses, or 2 for highQuality. The values 0 and 1 are never used: in constant and average bitrate
// they switch on the extra noise shaping and outer-loop search that LAME 3.99 to 3.101 get wrong
// (LAME bug 516). VBR (vbr_mtrh) takes every value below 5 as 0 for its own quantiser.
int lameQuality(const EncoderSettings &settings);

// True when LAME encodes the bitrate at the sample rate: the bitrate exists for the rate's MPEG
// version (and is at most 64 kbit/s for MPEG 2.5).
bool bitrateFitsRate(int kbps, int sampleRate);
// The output rate: the source's own when it is an MPEG rate that fits the bitrate, else the
// nearest MPEG rate that does (LAME resamples), so the file has the bitrate that was asked for;
// for a low source that is the lowest rate above it that carries the bitrate. 0 when no rate
// fits (the bitrate exists in no MPEG version).
int chooseOutputRate(int sourceRate, const EncoderSettings &settings);

// LAME's encoder delay: the samples before the input's first one in its stream.
constexpr int LameEncoderDelay = 576;
// The samples of one frame at an output rate: 1152 for MPEG-1 rates, 576 for MPEG-2 and 2.5.
inline int samplesPerFrame(int outputRate) { return outputRate >= 32000 ? 1152 : 576; }

struct LameDeleter {
    void operator()(lame_global_struct *lame) const;
};
using LameHandle = std::unique_ptr<lame_global_struct, LameDeleter>;

// A LAME encoder for the settings, an input of the format (of `samples` sample frames, -1 when
// unknown) and the output rate; null when LAME refuses them. With infoFrame, its stream opens
// with the placeholder of the Info/Xing frame. Safe to call on several threads at once.
LameHandle newLame(const EncoderSettings &settings, const PcmFormat &input, int64_t samples, int outputRate,
                   bool infoFrame);

} // namespace tb::encoder
