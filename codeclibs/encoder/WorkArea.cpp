#include "WorkArea.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tb::encoder {

namespace {

// True when the path names a regular file that can be opened for reading. The test never
// blocks: opening a named pipe without a writer for reading would wait for good.
bool isReadableFile(const std::string &path, std::string &why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular)
        why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return regular;
}

std::string encoderFailure(int32_t result, const Mp3Encoder &encoder, const char *what)
{
    if (result == MPGE_ERR_OUTPUT)
        return std::string("cannot ") + what + " the MP3 file: " + encoder.outputError();
    return "the MP3 encoder failed";
}

} // namespace

int32_t WorkArea::failWith(int32_t result, std::string why)
{
    lastError_ = std::move(why);
    return result;
}

void WorkArea::close()
{
    encoder_.reset(); // an unfinished output stays as far as it was written
    source_.reset();
    frames_ = 0;
    framesLeft_ = -1;
    finished_ = false;
}

int32_t WorkArea::initialize()
{
    std::lock_guard<std::mutex> hold(lock_);
    close();
    config_ = Config{};
    config_.initialised = true;
    lastError_.clear();
    return MPGE_OK;
}

int32_t WorkArea::setConfigure(int32_t item, int32_t value, const void *pointer)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!config_.initialised || isOpen())
        return MPGE_ERR_STATE;
    bool accepted = true;
    EncoderSettings &s = config_.settings;
    switch (item) {
    case MC_INPUTFILE:
        config_.inputDevice = -1;
        if (value == MC_INPDEV_FILE && pointer) {
            config_.inputDevice = value;
            config_.inputPath = static_cast<const char *>(pointer);
        } else if (value == MC_INPDEV_USERFUNC && pointer) {
            config_.inputDevice = value;
            std::memcpy(&config_.userInput, pointer, sizeof config_.userInput);
        } else {
            accepted = false;
        }
        break;
    case MC_OUTPUTFILE:
        accepted = pointer != nullptr;
        config_.outputPath = accepted ? static_cast<const char *>(pointer) : "";
        break;
    case MC_ENCODEMODE:
        accepted = value >= MC_MODE_MONO && value <= MC_MODE_DUALCHANNEL;
        s.mode = value;
        break;
    case MC_BITRATE: s.bitrate = value; break; // checked against the sample rate later
    case MC_USEPSY: s.highQuality = value != 0; break;
    case MC_USELPF16: s.lowpass16k = value != 0; break;
    case MC_USEMMX:
    case MC_USE3DNOW:
    case MC_USEKNI:
    case MC_USEE3DNOW:
    case MC_USESPC1:
    case MC_USESPC2: break; // LAME picks its own processor code paths
    case MC_EMPHASIS:
        accepted = value == 0 || value == 1 || value == 3;
        s.emphasis = value;
        break;
    case MC_VBR:
        accepted = value >= 0 && value <= 9;
        s.vbrLevel = value;
        break;
    case MC_ABR:
        accepted = value >= 0; // a mean that fits no MPEG version is refused with the rate choice
        s.abrBitrate = value;
        break;
    case MC_PROCESSORS:
        accepted = value >= 1;
        s.processors = value;
        break;
    default: return MPGE_ERR_PARAMETER; // unknown items change nothing
    }
    if (!accepted)
        config_.itemRejected = true;
    return accepted ? MPGE_OK : MPGE_ERR_PARAMETER;
}

int32_t WorkArea::getConfigure(int32_t item, void *pointer)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (item != MG_FRAMES || !pointer)
        return MPGE_ERR_PARAMETER;
    const int32_t frames = isOpen() ? frames_ : 0;
    std::memcpy(pointer, &frames, sizeof frames);
    return isOpen() ? MPGE_OK : MPGE_ERR_STATE;
}

int32_t WorkArea::detectConfigure()
{
    std::lock_guard<std::mutex> hold(lock_);
    return detect();
}

int32_t WorkArea::detect()
{
    if (!config_.initialised || isOpen())
        return MPGE_ERR_STATE;
    if (config_.itemRejected)
        return MPGE_ERR_PARAMETER;
    if (config_.inputDevice == MC_INPDEV_FILE) {
        std::string why;
        if (!isReadableFile(config_.inputPath, why))
            return failWith(MPGE_ERR_INPUT, "cannot open the WAV file: " + why);
        std::unique_ptr<WaveFileSource> file(WaveFileSource::open(config_.inputPath));
        if (!file)
            return failWith(MPGE_ERR_INPUT, "not a PCM WAV file, or damaged");
        if (!config_.outputPath.empty() && file->sameFileAs(config_.outputPath))
            return failWith(MPGE_ERR_OUTPUT, "the MP3 file would overwrite its WAV source");
        source_ = std::move(file);
    } else if (config_.inputDevice == MC_INPDEV_USERFUNC) {
        source_.reset(CallbackSource::open(config_.userInput));
    }
    if (!source_)
        return failWith(MPGE_ERR_INPUT, "no usable input");
    if (config_.outputPath.empty()) {
        source_.reset();
        return failWith(MPGE_ERR_OUTPUT, "no output file");
    }
    auto encoder = std::make_unique<Mp3Encoder>();
    if (config_.inputDevice == MC_INPDEV_FILE)
        encoder->setTags(mp3TagsFor(readWavTags(config_.inputPath)));
    const int32_t result = encoder->open(config_.settings, source_->format(), config_.outputPath);
    if (result != MPGE_OK) {
        source_.reset();
        if (result == MPGE_ERR_PARAMETER)
            return failWith(result, "the bitrate or channel mode does not fit the WAV file");
        return failWith(result, result == MPGE_ERR_OUTPUT ? encoderFailure(result, *encoder, "create")
                                                          : "the MP3 encoder refused the settings");
    }
    const int64_t inputFrames = source_->format().frames;
    const long perFrame = encoder->inputFramesPerFrame();
    framesLeft_ = inputFrames;
    frames_ = inputFrames < 0 ? 0 : static_cast<int32_t>((inputFrames + perFrame - 1) / perFrame);
    left_.resize(static_cast<size_t>(perFrame));
    right_.resize(static_cast<size_t>(perFrame));
    encoder_ = std::move(encoder);
    return MPGE_OK;
}

int32_t WorkArea::processFrame()
{
    std::lock_guard<std::mutex> hold(lock_);
    return encodeFrame();
}

int32_t WorkArea::encodeFrame()
{
    if (!isOpen() || finished_)
        return MPGE_ERR_STATE;
    const long wanted = encoder_->inputFramesPerFrame();
    errno = 0;
    const long got = source_->read(left_.data(), right_.data(), wanted);
    if (got < 0)
        return failWith(MPGE_ERR_READ, std::string("cannot read the WAV file: ") +
                                           (errno != 0 ? std::strerror(errno) : "it ended early"));
    if (got > 0) {
        if (int32_t result = encoder_->encode(left_.data(), right_.data(), got); result != MPGE_OK)
            return failWith(result, encoderFailure(result, *encoder_, "write"));
        if (framesLeft_ > 0)
            framesLeft_ -= got;
    }
    // An input of known length ends with the call that takes its last samples; an open-ended
    // input ends with the call that finds nothing more.
    if (got == wanted && framesLeft_ != 0)
        return MPGE_OK;
    finished_ = true;
    const int32_t result = encoder_->finish();
    return result == MPGE_OK ? MPGE_FINISHED : failWith(result, encoderFailure(result, *encoder_, "write"));
}

int32_t WorkArea::closeCoder()
{
    std::lock_guard<std::mutex> hold(lock_);
    close();
    return MPGE_OK;
}

int32_t WorkArea::endCoder()
{
    std::lock_guard<std::mutex> hold(lock_);
    close();
    config_ = Config{};
    return MPGE_OK;
}

int32_t WorkArea::lastError(char *text, int32_t size)
{
    if (!text || size <= 0)
        return MPGE_ERR_PARAMETER;
    std::lock_guard<std::mutex> hold(lock_);
    std::snprintf(text, static_cast<size_t>(size), "%s", lastError_.c_str());
    return MPGE_OK;
}

} // namespace tb::encoder
