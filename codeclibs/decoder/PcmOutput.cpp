/*
 * Implements the two working outputs declared in PcmOutput.h. WavFileOutput passes each step to
 * its WavFileWriter and turns the writer's error text into a Failure tagged as an output failure.
 * DeviceOutput opens the default audio sink lazily in begin. It counts the frames handed to that
 * sink, so latency can be worked out from the frames the sink reports as played. A file output
 * remembers its path, so a begin that finds the writer closed (after complete or abandon) opens a
 * new file there.
 */
#include "PcmOutput.h"

namespace tb::decoder {

namespace {
// Every failure built here carries the output source, so the player's error notification says the
// fault lies on the output side.
Failure outputFailure(int code, std::string message)
{
    return Failure{code, XA_ERROR_SOURCE_OUTPUT, std::move(message)};
}
} // namespace

bool WavFileOutput::open(const std::string &path, Failure &failure)
{
    // The path is kept even when opening fails, so a later begin tries the same file again.
    path_ = path;
    std::string error;
    if (writer_.open(path, error))
        return true;
    failure = outputFailure(XA_ERROR_OUTPUT_OPEN_FAILED, error);
    return false;
}

bool WavFileOutput::begin(const audio::PcmFormat &format, Failure &failure)
{
    // After a completed or abandoned stream, playing again starts a new file.
    if (!writer_.isOpen() && !open(path_, failure))
        return false;
    // The first begin fixes the file's format. A later begin, such as one after a NewFormat read,
    // is accepted only with an equal format, because one WAV file holds one format.
    if (!writer_.hasFormat()) {
        writer_.setFormat(format);
        return true;
    }
    if (writer_.format() == format)
        return true;
    failure = outputFailure(XA_ERROR_OUTPUT_FORMAT_CHANGED,
                            "output file \"" + writer_.path() + "\" already holds audio of another format");
    return false;
}

bool WavFileOutput::setTagChunks(const std::vector<uint8_t> &chunks, Failure &failure)
{
    std::string error;
    if (writer_.setMetadata(chunks, error))
        return true;
    failure = outputFailure(XA_ERROR_OUTPUT_WRITE_FAILED, error);
    return false;
}

bool WavFileOutput::write(const uint8_t *data, size_t bytes, Failure &failure)
{
    std::string error;
    if (writer_.write(data, bytes, error))
        return true;
    failure = outputFailure(XA_ERROR_OUTPUT_WRITE_FAILED, error);
    return false;
}

bool WavFileOutput::finish(Failure &failure)
{
    std::string error;
    if (writer_.updateHeader(error))
        return true;
    failure = outputFailure(XA_ERROR_OUTPUT_WRITE_FAILED, error);
    return false;
}

bool WavFileOutput::complete(Failure &failure)
{
    std::string error;
    // A writer that is already closed, for example after abandon, counts as completed without
    // error.
    if (!writer_.isOpen() || writer_.close(error))
        return true;
    failure = outputFailure(XA_ERROR_OUTPUT_WRITE_FAILED, error);
    return false;
}

bool WavFileOutput::inputBrokeOff()
{
    // The partial file is dropped first. Returning false makes the player stop instead of
    // reporting the end of the input.
    writer_.abandon();
    return false;
}

void WavFileOutput::abandon() { writer_.abandon(); }

bool WavFileOutput::close(Failure &)
{
    // Abandoning instead of closing means a file that is still open here is never finished as a
    // complete one.
    writer_.abandon();
    return true;
}

bool DeviceOutput::begin(const audio::PcmFormat &format, Failure &failure)
{
    // An open sink with the same format is reused. Otherwise a new sink replaces it and the frame
    // count restarts, because latency is measured against the new sink's played counter.
    if (sink_ && sink_->format() == format)
        return true;
    sink_ = audio::openDefaultSink(format);
    framesWritten_ = 0;
    if (!sink_) {
        failure = outputFailure(XA_ERROR_OUTPUT_OPEN_FAILED, "cannot open the audio output");
        return false;
    }
    // A sink opened while paused starts paused, matching the last pause request.
    sink_->pause(paused_);
    return true;
}

bool DeviceOutput::write(const uint8_t *data, size_t bytes, Failure &failure)
{
    if (sink_ && sink_->write(data, bytes)) {
        // Example: 4608 bytes of 16-bit stereo at 4 bytes per frame add 1152 frames.
        framesWritten_ += bytes / sink_->format().bytesPerFrame();
        return true;
    }
    failure = outputFailure(XA_ERROR_OUTPUT_WRITE_FAILED,
                            "cannot play on the audio output: " + (sink_ ? sink_->lastError() : std::string("not open")));
    return false;
}

void DeviceOutput::pause(bool paused)
{
    paused_ = paused;
    if (sink_)
        sink_->pause(paused);
}

void DeviceOutput::discard()
{
    if (!sink_)
        return;
    sink_->drop();
    // After queued audio is dropped, the written count is set to the played count, so
    // latencyFrames returns 0 until new data is written.
    framesWritten_ = sink_->framesPlayed();
}

uint64_t DeviceOutput::latencyFrames()
{
    if (!sink_)
        return 0;
    uint64_t played = sink_->framesPlayed();
    // If the played count ever ran ahead of the written count, the unsigned difference would wrap,
    // so the result is held at 0 instead.
    return framesWritten_ > played ? framesWritten_ - played : 0;
}

bool DeviceOutput::finish(Failure &)
{
    if (sink_)
        sink_->drain();
    return true;
}

} // namespace tb::decoder
