/*
 * Holds one encoding session behind a mutex. initialize resets the configuration. setConfigure
 * records items one at a time while no encoding is open. detectConfigure checks them and builds
 * either a ChunkedEncoding, for a WAV file cut into more than one chunk, or a SerialEncoding.
 * processFrame is called until it returns MPGE_FINISHED, and closeCoder or endCoder ends the
 * session. A known item that setConfigure rejected makes detection fail until the configuration is
 * reset. lastError reports the reason stored by the last failure.
 */
#include "WorkArea.h"

#include "ChunkPlan.h"
#include "ChunkedEncoding.h"
#include "Mp3Encoder.h"
#include "PcmSource.h"
#include "SerialEncoding.h"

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
    // This is checked on the open descriptor, so the type tested is that of the file actually
    // opened.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // When fstat fails, info stays zeroed, so the reason becomes "not a regular file".
    if (!regular)
        why = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return regular;
}

// How to cut the input for the settings; a plan of one chunk for an input encoded in one piece.
// Only a WAV file of known length is cut, and only when LAME need not resample it (a resampler
// starting anew at every chunk would not join up).
ChunkPlan chunkPlanFor(const PcmFormat &format, const EncoderSettings &settings)
{
    const int outputRate = chooseOutputRate(format.sampleRate, settings);
    // A resampled or open-ended input gets a request for one piece: zero frames, one processor and
    // default limits.
    if (outputRate != format.sampleRate || format.frames < 0)
        return planChunks(0, samplesPerFrame(outputRate), LameEncoderDelay, 1, {});
    return planChunks(format.frames, samplesPerFrame(outputRate), LameEncoderDelay, settings.processors,
                      ChunkLimits::forRate(format.sampleRate));
}

} // namespace

// Stores the reason and passes the code through, so callers can fail in one return statement.
int32_t WorkArea::failWith(int32_t result, std::string why)
{
    lastError_ = std::move(why);
    return result;
}

int32_t WorkArea::initialize()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Any open encoding is dropped first, which abandons its output.
    encoding_.reset();
    config_ = Config{};
    config_.initialised = true;
    lastError_.clear();
    return MPGE_OK;
}

int32_t WorkArea::setConfigure(int32_t item, int32_t value, const void *pointer)
{
    std::lock_guard<std::mutex> hold(lock_);
    // The configuration is frozen while an encoding is open, and setConfigure needs initialize
    // first.
    if (!config_.initialised || isOpen())
        return MPGE_ERR_STATE;
    bool accepted = true;
    EncoderSettings &s = config_.settings;
    switch (item) {
    case MC_INPUTFILE:
        // The device is cleared first, so a refused MC_INPUTFILE leaves no input selected.
        config_.inputDevice = -1;
        if (value == MC_INPDEV_FILE && pointer) {
            config_.inputDevice = value;
            config_.inputPath = static_cast<const char *>(pointer);
        } else if (value == MC_INPDEV_USERFUNC && pointer) {
            config_.inputDevice = value;
            // The description is copied, so the caller's struct need not outlive this call.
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
        // The value is stored even when it is rejected; the sticky itemRejected flag makes
        // detection refuse anyway.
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
    // Unknown items return here, before itemRejected can be set, so they never block detection.
    default: return MPGE_ERR_PARAMETER; // unknown items change nothing
    }
    // The flag stays set until initialize or endCoder replaces the configuration.
    if (!accepted)
        config_.itemRejected = true;
    return accepted ? MPGE_OK : MPGE_ERR_PARAMETER;
}

int32_t WorkArea::getConfigure(int32_t item, void *pointer)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (item != MG_FRAMES || !pointer)
        return MPGE_ERR_PARAMETER;
    // 0 is still written when no encoding is open; a serial encoding of unknown length also
    // reports 0 steps.
    const int32_t frames = isOpen() ? encoding_->steps() : 0;
    std::memcpy(pointer, &frames, sizeof frames);
    return isOpen() ? MPGE_OK : MPGE_ERR_STATE;
}

int32_t WorkArea::detectConfigure()
{
    std::lock_guard<std::mutex> hold(lock_);
    return detect();
}

// The caller holds lock_. Input, overwrite and output checks all run before any output file is
// created.
int32_t WorkArea::detect()
{
    if (!config_.initialised || isOpen())
        return MPGE_ERR_STATE;
    if (config_.itemRejected)
        return MPGE_ERR_PARAMETER;
    std::unique_ptr<WaveFileSource> file;
    std::unique_ptr<PcmSource> source;
    if (config_.inputDevice == MC_INPDEV_FILE) {
        std::string why;
        // This check comes first so that a missing file reports errno's reason, and so that a
        // named pipe is refused without blocking fopen.
        if (!isReadableFile(config_.inputPath, why))
            return failWith(MPGE_ERR_INPUT, "cannot open the WAV file: " + why);
        file.reset(WaveFileSource::open(config_.inputPath));
        if (!file)
            return failWith(MPGE_ERR_INPUT, "not a PCM WAV file, or damaged");
        // Comparing device and inode also catches a different path that leads to the same file.
        if (!config_.outputPath.empty() && file->sameFileAs(config_.outputPath))
            return failWith(MPGE_ERR_OUTPUT, "the MP3 file would overwrite its WAV source");
    } else if (config_.inputDevice == MC_INPDEV_USERFUNC) {
        source.reset(CallbackSource::open(config_.userInput));
    }
    if (!file && !source)
        return failWith(MPGE_ERR_INPUT, "no usable input");
    if (config_.outputPath.empty())
        return failWith(MPGE_ERR_OUTPUT, "no output file");
    Mp3Tags tags;
    if (file)
        tags = mp3TagsFor(readWavTags(config_.inputPath));

    if (file) {
        ChunkPlan plan = chunkPlanFor(file->format(), config_.settings);
        // With more than one chunk, ChunkedEncoding takes ownership of the file and opens the
        // output itself.
        if (plan.chunks() > 1) {
            auto chunked = std::make_unique<ChunkedEncoding>(std::move(file), config_.settings, std::move(plan));
            std::string why;
            if (const int32_t result = chunked->open(config_.outputPath, std::move(tags), why); result != MPGE_OK)
                return failWith(result, why);
            encoding_ = std::move(chunked);
            return MPGE_OK;
        }
        // A file that is not cut feeds a single encoder, like a callback source.
        source = std::move(file);
    }
    auto encoder = std::make_unique<Mp3Encoder>();
    encoder->setTags(std::move(tags));
    const int32_t result = encoder->open(config_.settings, source->format(), config_.outputPath);
    if (result != MPGE_OK) {
        if (result == MPGE_ERR_PARAMETER)
            return failWith(result, "the bitrate or channel mode does not fit the WAV file");
        return failWith(result, result == MPGE_ERR_OUTPUT ? encoderFailure(result, encoder->outputError(), "create")
                                                          : "the MP3 encoder refused the settings");
    }
    encoding_ = std::make_unique<SerialEncoding>(std::move(source), std::move(encoder));
    return MPGE_OK;
}

int32_t WorkArea::processFrame()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!isOpen())
        return MPGE_ERR_STATE;
    std::string why;
    const int32_t result = encoding_->step(why);
    // MPGE_ERR_STATE, returned by a step after the end, passes through without replacing the
    // stored reason.
    if (result != MPGE_OK && result != MPGE_FINISHED && result != MPGE_ERR_STATE)
        return failWith(result, why);
    return result;
}

int32_t WorkArea::closeCoder()
{
    std::lock_guard<std::mutex> hold(lock_);
    encoding_.reset(); // an unfinished output is abandoned
    return MPGE_OK;
}

int32_t WorkArea::endCoder()
{
    std::lock_guard<std::mutex> hold(lock_);
    // Unlike closeCoder, this also clears the configuration, so initialize is needed before the
    // next setConfigure.
    encoding_.reset();
    config_ = Config{};
    return MPGE_OK;
}

int32_t WorkArea::lastError(char *text, int32_t size)
{
    // Arguments are checked before the lock is taken, since the check needs no shared state.
    if (!text || size <= 0)
        return MPGE_ERR_PARAMETER;
    std::lock_guard<std::mutex> hold(lock_);
    // snprintf truncates to size - 1 characters and always terminates the text.
    std::snprintf(text, static_cast<size_t>(size), "%s", lastError_.c_str());
    return MPGE_OK;
}

} // namespace tb::encoder
