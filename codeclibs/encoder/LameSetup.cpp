#include "LameSetup.h"

#include <lame/lame.h>

#include <cstdlib>
#include <mutex>

namespace tb::encoder {

namespace {

constexpr int Mpeg1Rates[] = {32000, 44100, 48000};
constexpr int Mpeg2Rates[] = {16000, 22050, 24000};
constexpr int Mpeg25Rates[] = {8000, 11025, 12000};
constexpr int Mpeg1Bitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int Mpeg2Bitrates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// LAME encodes MPEG 2.5 at 64 kbit/s at most (it lowers a higher bitrate without a word).
constexpr int Mpeg25Bitrates[] = {8, 16, 24, 32, 40, 48, 56, 64};

template <size_t N> bool contains(const int (&table)[N], int value)
{
    for (int v : table)
        if (v == value)
            return true;
    return false;
}

bool isMpegRate(int rate)
{
    return contains(Mpeg1Rates, rate) || contains(Mpeg2Rates, rate) || contains(Mpeg25Rates, rate);
}

MPEG_mode lameMode(int mode)
{
    switch (mode) {
    case MC_MODE_MONO: return MONO;
    case MC_MODE_STEREO: return STEREO;
    case MC_MODE_DUALCHANNEL: return DUAL_CHANNEL;
    default: return JOINT_STEREO; // joint and MS stereo
    }
}

// LAME fills a few tables of its own the first time an encoder is set up; encoders made on
// several threads at once are set up one after the other.
std::mutex &setupLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

bool bitrateFitsRate(int kbps, int sampleRate)
{
    if (contains(Mpeg1Rates, sampleRate))
        return contains(Mpeg1Bitrates, kbps);
    if (contains(Mpeg2Rates, sampleRate))
        return contains(Mpeg2Bitrates, kbps);
    if (contains(Mpeg25Rates, sampleRate))
        return contains(Mpeg25Bitrates, kbps);
    return false;
}

int lameQuality(const EncoderSettings &settings) { return settings.highQuality ? 2 : 3; }

int chooseOutputRate(int sourceRate, const EncoderSettings &settings)
{
    auto fits = [&](int rate) { return settings.variable() || bitrateFitsRate(settings.fixedBitrate(), rate); };
    if (isMpegRate(sourceRate) && fits(sourceRate))
        return sourceRate;
    int best = 0;
    for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        if (fits(rate) && (best == 0 || std::abs(rate - sourceRate) < std::abs(best - sourceRate)))
            best = rate;
    return best;
}

void LameDeleter::operator()(lame_global_struct *lame) const { lame_close(lame); }

LameHandle newLame(const EncoderSettings &settings, const PcmFormat &input, int64_t samples, int outputRate,
                   bool infoFrame)
{
    std::lock_guard<std::mutex> hold(setupLock());
    LameHandle lame(lame_init());
    if (!lame)
        return lame;
    lame_global_struct *l = lame.get();
    // A mono source asked for a two-channel mode is encoded as two equal channels, so that the
    // file carries the mode that was asked for; LAME mixes a stereo source down for mono itself.
    const bool monoOut = settings.mode == MC_MODE_MONO;
    lame_set_num_channels(l, input.channels == 1 && monoOut ? 1 : 2);
    lame_set_in_samplerate(l, input.sampleRate);
    lame_set_out_samplerate(l, outputRate);
    lame_set_mode(l, lameMode(settings.mode));
    lame_set_quality(l, lameQuality(settings));
    if (settings.lowpass16k)
        lame_set_lowpassfreq(l, 16000);
    if (settings.variable()) {
        lame_set_VBR(l, vbr_mtrh);
        lame_set_VBR_q(l, settings.vbrLevel);
    } else if (settings.average()) {
        lame_set_VBR(l, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(l, settings.abrBitrate);
    } else {
        lame_set_VBR(l, vbr_off);
        lame_set_brate(l, settings.bitrate);
    }
    lame_set_emphasis(l, settings.emphasis);
    if (samples >= 0)
        lame_set_num_samples(l, static_cast<unsigned long>(samples));
    lame_set_write_id3tag_automatic(l, 0);
    lame_set_bWriteVbrTag(l, infoFrame ? 1 : 0);
    if (lame_init_params(l) < 0)
        lame.reset();
    return lame;
}

} // namespace tb::encoder
