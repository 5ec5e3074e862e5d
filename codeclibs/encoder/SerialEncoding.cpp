/*
 * Encodes the input in order with one encoder. Each step reads one MP3 frame's worth of sample
 * frames into the left and right planes and passes them to the encoder. When the input ends,
 * finish runs once and the step returns MPGE_FINISHED. Any step after that returns MPGE_ERR_STATE.
 */
#include "SerialEncoding.h"

#include <cerrno>
#include <cstring>

namespace tb::encoder {

std::string encoderFailure(int32_t result, const std::string &outputError, const char *what)
{
    // Only an output failure carries the encoder's own error text.
    if (result == MPGE_ERR_OUTPUT)
        return std::string("cannot ") + what + " the MP3 file: " + outputError;
    return "the MP3 encoder failed";
}

SerialEncoding::SerialEncoding(std::unique_ptr<PcmSource> source, std::unique_ptr<Mp3Encoder> encoder)
    : source_(std::move(source)), encoder_(std::move(encoder))
{
    const int64_t inputFrames = source_->format().frames;
    const long perFrame = encoder_->inputFramesPerFrame();
    framesLeft_ = inputFrames;
    // This is ceiling division; for example, 2500 frames at 1152 per step give 3 steps. An unknown
    // length gives 0.
    steps_ = inputFrames < 0 ? 0 : static_cast<int32_t>((inputFrames + perFrame - 1) / perFrame);
    left_.resize(static_cast<size_t>(perFrame));
    right_.resize(static_cast<size_t>(perFrame));
}

int32_t SerialEncoding::step(std::string &why)
{
    if (finished_)
        return MPGE_ERR_STATE;
    const long wanted = encoder_->inputFramesPerFrame();
    // errno is cleared so that a failed read without a system error is reported as an early end.
    errno = 0;
    const long got = source_->read(left_.data(), right_.data(), wanted);
    if (got < 0) {
        why = std::string("cannot read the WAV file: ") + (errno != 0 ? std::strerror(errno) : "it ended early");
        return MPGE_ERR_READ;
    }
    if (got > 0) {
        if (int32_t result = encoder_->encode(left_.data(), right_.data(), got); result != MPGE_OK) {
            why = encoderFailure(result, encoder_->outputError(), "write");
            return result;
        }
        // framesLeft_ stays at -1 when the length is unknown.
        if (framesLeft_ > 0)
            framesLeft_ -= got;
    }
    // An input of known length ends with the call that takes its last samples; an open-ended
    // input ends with the call that finds nothing more.
    if (got == wanted && framesLeft_ != 0)
        return MPGE_OK;
    // finished_ is set before finish is called, so a finish that fails is never retried.
    finished_ = true;
    const int32_t result = encoder_->finish();
    if (result != MPGE_OK) {
        why = encoderFailure(result, encoder_->outputError(), "write");
        return result;
    }
    return MPGE_FINISHED;
}

} // namespace tb::encoder
