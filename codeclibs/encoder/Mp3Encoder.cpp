#include "Mp3Encoder.h"

#include <lame/lame.h>

#include <cmath>

namespace tb::encoder {

int32_t Mp3Encoder::open(const EncoderSettings &settings, const PcmFormat &input, const std::string &outputPath)
{
    const int outputRate = chooseOutputRate(input.sampleRate, settings);
    if (outputRate == 0)
        return MPGE_ERR_PARAMETER;
    // LAME emits the Info/Xing placeholder as the first frame; finish() writes the real one.
    lame_ = newLame(settings, input, input.frames, outputRate, true);
    if (!lame_)
        return MPGE_ERR_ENCODER;

    const int frameSize = lame_get_framesize(lame_.get());
    inputFramesPerFrame_ = std::lround(double(frameSize) * input.sampleRate / lame_get_out_samplerate(lame_.get()));
    if (inputFramesPerFrame_ < 1)
        inputFramesPerFrame_ = 1;
    mp3_.resize(static_cast<size_t>(inputFramesPerFrame_ * 5 / 4 + 7200) * 4);

    const int32_t result = output_.create(outputPath, std::move(tags_));
    open_ = result == MPGE_OK;
    return result;
}

int32_t Mp3Encoder::write(int bytes)
{
    if (bytes < 0)
        return MPGE_ERR_ENCODER;
    return output_.write(mp3_.data(), static_cast<size_t>(bytes));
}

int32_t Mp3Encoder::encode(const int32_t *left, const int32_t *right, long count)
{
    if (!open_)
        return MPGE_ERR_STATE;
    return write(lame_encode_buffer_int(lame_.get(), left, right, static_cast<int>(count), mp3_.data(),
                                        static_cast<int>(mp3_.size())));
}

int32_t Mp3Encoder::finish()
{
    if (!open_)
        return MPGE_ERR_STATE;
    open_ = false;
    int32_t result = write(lame_encode_flush(lame_.get(), mp3_.data(), static_cast<int>(mp3_.size())));
    // LAME leaves the tag out of a constant-bitrate stream whose frames are too small to hold
    // it (up to 56 kbit/s stereo at 44.1 and 48 kHz), as its command line does.
    std::vector<uint8_t> infoFrame(lame_get_lametag_frame(lame_.get(), nullptr, 0));
    if (!infoFrame.empty() &&
        lame_get_lametag_frame(lame_.get(), infoFrame.data(), infoFrame.size()) != infoFrame.size())
        result = result == MPGE_OK ? MPGE_ERR_ENCODER : result;
    if (result != MPGE_OK) {
        output_.abandon();
        return result;
    }
    return output_.finish(infoFrame);
}

} // namespace tb::encoder
