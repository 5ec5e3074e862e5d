/*
 * Reads uncompressed samples from a RIFF or RF64 WAVE file, or pulls them through a caller's read
 * function, and widens each one to a left-justified 32-bit integer. WaveFileSource::open first
 * checks that the path is a regular file. parseHeader then walks the chunks, and parseFormat
 * checks the fmt chunk and fills format_. The data chunk fixes dataStart_ and bytesLeft_. Each
 * read call fetches whole frames into buffer_, lowers the count still to come, and hands the bytes
 * to the shared unpack, which either mixes the channels down or splits them into two planes.
 * CallbackSource reads fixed-size blocks instead and counts frames only when the caller gave a
 * total size.
 */
#include "PcmSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace tb::encoder {

namespace {

uint32_t le16(const uint8_t *p) { return p[0] | (p[1] << 8); }
// The top byte is widened to uint32_t before its shift so that a byte of 0x80 or more lands in bit
// 31 without overflowing a signed int.
uint32_t le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
// The low word comes first, so the eight bytes are read as one little-endian 64-bit value.
uint64_t le64(const uint8_t *p) { return le32(p) | uint64_t(le32(p + 4)) << 32; }

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
constexpr uint16_t FormatExtensible = 0xFFFE;
// The tail every WAVE_FORMAT_EXTENSIBLE sub-format GUID shares; the first two bytes are the tag.
constexpr uint8_t GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int MaxChannels = 32;

bool supportedRate(int sampleRate) { return sampleRate >= 1000 && sampleRate <= 768000; }

bool supportedIntegerBits(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// A floating-point sample as a full-scale 32-bit integer; beyond full scale it clips.
int32_t fromFloat(double x)
{
    // NaN is the only value that compares unequal to itself.
    if (!(x == x))
        return 0; // not a number
    // Full scale 1.0 maps to 2^31, and 0.5 maps to 1073741824.
    const double scaled = x * 2147483648.0;
    // Clamping comes before the conversion because converting a double outside the int32_t range
    // is undefined. For example, exactly 1.0 gives 2147483648, which clamps to INT32_MAX.
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    // lrint rounds in the current rounding mode, which is nearest-even by default.
    return static_cast<int32_t>(std::lrint(scaled));
}

int32_t sampleAt(const uint8_t *p, int width, bool isFloat)
{
    if (isFloat) {
        if (width == 4) {
            const uint32_t bits = le32(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return fromFloat(f);
        }
        const uint64_t bits = le64(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return fromFloat(d);
    }
    switch (width) {
    // Eight-bit samples are unsigned and centred on 128, so flipping the top bit makes them two's
    // complement before they move into the top byte. For example, 0x00 becomes INT32_MIN, 0x80
    // becomes 0, and 0xFF becomes 0x7F000000.
    case 1: return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80) << 24);
    case 2: return static_cast<int32_t>(le16(p) << 16);
    // Bytes 0 and 1 go to bits 8 to 23 and byte 2 goes to bits 24 to 31, which leaves the low byte
    // zero.
    case 3: return static_cast<int32_t>((le16(p) << 8 | uint32_t(p[2]) << 24));
    // Reached for width 4, a 32-bit integer sample that already uses the full scale.
    default: return static_cast<int32_t>(le32(p));
    }
}

} // namespace

// Consumes frames times storedChannels samples from p and writes exactly one left and one right
// value per frame.
void PcmSource::unpack(const uint8_t *p, long frames, int32_t *left, int32_t *right) const
{
    const int channels = format_.storedChannels;
    const int width = format_.bitsPerSample / 8;
    const bool isFloat = format_.floatSamples;
    // This buffer holds one interleaved frame. parseFormat caps storedChannels at MaxChannels, and
    // CallbackSource allows only 1 or 2.
    int32_t frame[MaxChannels];
    for (long i = 0; i < frames; ++i) {
        // p moves on by one sample width per channel, so after the inner loop it points at the
        // next frame.
        for (int c = 0; c < channels; ++c, p += width)
            frame[c] = sampleAt(p, width, isFloat);
        // downmix_ exists only when the file stores more than two channels.
        if (downmix_) {
            downmix_->mix(frame, left[i], right[i]);
        } else {
            left[i] = frame[0];
            // For mono input the right plane repeats the left one.
            right[i] = channels == 2 ? frame[1] : frame[0];
        }
    }
}

WaveFileSource::~WaveFileSource()
{
    if (file_)
        std::fclose(file_);
}

// The caller owns the returned object. On every failure the file is closed again, either directly
// or by deleting the half-built source.
WaveFileSource *WaveFileSource::open(const std::string &path)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    auto *source = new WaveFileSource;
    source->file_ = file;
    source->path_ = path;
    struct stat st {};
    // Non-regular files such as pipes are refused, because parseHeader seeks back and forth in the
    // file.
    if (::fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || !source->parseHeader()) {
        delete source;
        return nullptr;
    }
    return source;
}

// The offsets follow the fmt chunk layout: tag at 0, channels at 2, rate at 4, block align at 12
// and bits at 14. The byte rate at 8 is not read.
bool WaveFileSource::parseFormat(const uint8_t *fmt, uint32_t size)
{
    uint16_t tag = le16(fmt);
    const int channels = le16(fmt + 2);
    // The rate is clamped before the cast so that a huge field cannot turn negative; supportedRate
    // then rejects it.
    const int sampleRate = static_cast<int>(std::min<uint32_t>(le32(fmt + 4), 0x7FFFFFFF));
    const uint32_t blockAlign = le16(fmt + 12);
    const int bits = le16(fmt + 14);
    uint32_t channelMask = 0;
    // The extensible form needs at least 40 bytes and a cbSize of at least 22. Its real format tag
    // is the first two bytes of the sub-format GUID, at offset 24.
    if (tag == FormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID.
        if (size < 40 || le16(fmt + 16) < 22 || std::memcmp(fmt + 26, GuidTail, sizeof GuidTail) != 0)
            return false;
        channelMask = le32(fmt + 20);
        tag = static_cast<uint16_t>(le16(fmt + 24));
    }
    const bool isFloat = tag == FormatFloat;
    if (tag != FormatPcm && !isFloat)
        return false; // compressed
    if (isFloat ? (bits != 32 && bits != 64) : !supportedIntegerBits(bits))
        return false;
    // The block align must match exactly; for example, 2 channels of 24 bits need 6.
    if (channels < 1 || channels > MaxChannels || !supportedRate(sampleRate) ||
        blockAlign != static_cast<uint32_t>(channels * bits / 8))
        return false;
    format_.storedChannels = channels;
    // Sources never deliver more than two channels. More are mixed down with the channel mask,
    // which stays 0 for a non-extensible format.
    format_.channels = std::min(channels, 2);
    format_.sampleRate = sampleRate;
    format_.bitsPerSample = bits;
    format_.floatSamples = isFloat;
    if (channels > 2)
        downmix_ = std::make_unique<Downmix>(channels, channelMask);
    return true;
}

// True when the bytes at position look like a chunk header (an id of four printable characters
// and a size that fits the file), not like sample data.
bool WaveFileSource::chunkHeaderAt(int64_t position, int64_t fileSize)
{
    // This moves the file position as a side effect, so the caller has to seek again before
    // reading samples.
    uint8_t header[8];
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0 || std::fread(header, 1, 8, file_) != 8)
        return false;
    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7E)
            return false;
    // For example, position 100 with size 50 in a 158-byte file passes, because 100 + 8 + 50 =
    // 158.
    return position + 8 + int64_t(le32(header + 4)) <= fileSize;
}

bool WaveFileSource::parseHeader()
{
    uint8_t riff[12];
    // The 32-bit RIFF size at bytes 4 to 7 is not used; sizes come from the chunks and the file
    // itself.
    if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    // RF64 is RIFF with 64-bit sizes in a ds64 chunk that comes first.
    const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
    if (!rf64 && std::memcmp(riff, "RIFF", 4) != 0)
        return false;
    struct stat st {};
    ::fstat(fileno(file_), &st);
    // The file size bounds every chunk and the open-ended data size.
    const int64_t fileSize = st.st_size;
    // The first chunk header follows the 12-byte RIFF header.
    int64_t position = 12;
    uint64_t rf64DataSize = 0;
    bool haveFormat = false;
    for (;;) {
        uint8_t header[8];
        if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0 || std::fread(header, 1, 8, file_) != 8)
            return false; // no data chunk
        position += 8;
        const uint32_t size = le32(header + 4);
        // A position of 20 means this is the first chunk, which RF64 requires to be ds64. Its data
        // size is the second 64-bit value. The chunk is then skipped like any other chunk by its
        // size.
        if (rf64 && position == 20) {
            uint8_t sizes[16];
            if (std::memcmp(header, "ds64", 4) != 0 || size < 16 || std::fread(sizes, 1, 16, file_) != 16)
                return false;
            rf64DataSize = le64(sizes + 8);
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // The 1024-byte cap bounds the stack buffer below, and a second fmt chunk is refused.
            if (haveFormat || size < 16 || size > 1024)
                return false;
            uint8_t fmt[1024];
            if (std::fread(fmt, 1, size, file_) != size || !parseFormat(fmt, size))
                return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat)
                return false;
            // This counts the bytes from the data chunk's body to the end of the file.
            const int64_t available = fileSize - position;
            int64_t bytes = size;
            if (rf64 && size == 0xFFFFFFFF)
                bytes = static_cast<int64_t>(std::min<uint64_t>(rf64DataSize, uint64_t(INT64_MAX / 2)));
            // Because size is 0, continue reads the next header right at position.
            if (bytes == 0 && chunkHeaderAt(position, fileSize))
                continue; // an empty data chunk; the samples follow in another
            // A size that is open (0 or 0xFFFFFFFF: written to a pipe) or larger than the file
            // (an interrupted recording) means: the samples run to the end of the file.
            if (bytes == 0 || bytes > available)
                bytes = available;
            // Only whole frames count. For example, 1001 bytes at 4 bytes per frame give 250
            // frames and a bytesLeft_ of 1000.
            format_.frames = bytes / bytesPerFrame();
            bytesLeft_ = format_.frames * bytesPerFrame();
            dataStart_ = position;
            // At least one frame is required. The seek is repeated because chunkHeaderAt may have
            // moved the file position.
            return format_.frames > 0 && std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0;
        }
        // Chunks are padded to an even size.
        const int64_t next = position + int64_t(size) + (size & 1);
        if (next > fileSize)
            return false;
        position = next;
    }
}

long WaveFileSource::read(int32_t *left, int32_t *right, long count)
{
    // bytesLeft_ is always a whole number of frames, so the division is exact.
    const long frames = static_cast<long>(std::min<int64_t>(count, bytesLeft_ / bytesPerFrame()));
    if (frames <= 0)
        return 0;
    const size_t bytes = static_cast<size_t>(frames) * bytesPerFrame();
    buffer_.resize(bytes);
    // On a short read bytesLeft_ is left unchanged and nothing is unpacked.
    if (std::fread(buffer_.data(), 1, bytes, file_) != bytes)
        return -1;
    bytesLeft_ -= static_cast<int64_t>(bytes);
    unpack(buffer_.data(), frames, left, right);
    return frames;
}

bool WaveFileSource::sameFileAs(const std::string &otherPath) const
{
    struct stat mine {}, other {};
    // The result is false when either stat fails, so an output path that does not exist yet never
    // matches.
    return ::fstat(fileno(file_), &mine) == 0 && ::stat(otherPath.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

WaveFileSource *WaveFileSource::openAgain() const
{
    // The new reader parses the header anew, which leaves it at its first sample frame. The
    // unique_ptr deletes it on every refusal below.
    std::unique_ptr<WaveFileSource> other(open(path_));
    struct stat mine {}, theirs {};
    if (!other || ::fstat(fileno(file_), &mine) != 0 || ::fstat(fileno(other->file_), &theirs) != 0 ||
        mine.st_dev != theirs.st_dev || mine.st_ino != theirs.st_ino || other->dataStart_ != dataStart_ ||
        other->format_.frames < format_.frames)
        return nullptr;
    // A file that grew since (a recording still being written) is read as far as it was then.
    other->format_.frames = format_.frames;
    other->bytesLeft_ = format_.frames * bytesPerFrame();
    return other.release();
}

bool WaveFileSource::seekFrame(int64_t frame)
{
    // frame may equal frames, which leaves no bytes, so the next read returns 0.
    if (frame < 0 || frame > format_.frames ||
        std::fseek(file_, static_cast<long>(dataStart_ + frame * bytesPerFrame()), SEEK_SET) != 0)
        return false;
    bytesLeft_ = (format_.frames - frame) * bytesPerFrame();
    return true;
}

CallbackSource *CallbackSource::open(const MPGE_USERFUNC &description)
{
    // Only 16, 24 or 32-bit signed input in 1 or 2 channels is accepted. A totalSize of -1 means
    // the length is unknown.
    if (!description.read || (description.channels != 1 && description.channels != 2) ||
        !supportedIntegerBits(description.bitsPerSample) || !supportedRate(description.sampleRate) ||
        description.bitsPerSample == 8 || (description.totalSize < 0 && description.totalSize != -1))
        return nullptr;
    auto *source = new CallbackSource;
    source->readFunction_ = description.read;
    source->format_.channels = description.channels;
    source->format_.storedChannels = description.channels;
    source->format_.sampleRate = description.sampleRate;
    source->format_.bitsPerSample = description.bitsPerSample;
    // A trailing partial frame is dropped; for example, 1001 bytes of 16-bit stereo give 250
    // frames.
    source->format_.frames = description.totalSize < 0 ? -1 : description.totalSize / source->bytesPerFrame();
    source->framesLeft_ = source->format_.frames;
    return source;
}

long CallbackSource::read(int32_t *left, int32_t *right, long count)
{
    // When the length is known, the request is cut to the frames still to come.
    if (framesLeft_ >= 0)
        count = static_cast<long>(std::min<int64_t>(count, framesLeft_));
    if (ended_ || count <= 0)
        return 0;
    // The buffer is zero-filled and sized to exactly the requested frames, and it is reused from
    // call to call.
    buffer_.assign(static_cast<size_t>(count) * bytesPerFrame(), 0);
    // Any nonzero return ends the input for good, and whatever the function put into the buffer on
    // that call is discarded.
    if (readFunction_(buffer_.data(), static_cast<int32_t>(buffer_.size())) != 0) {
        ended_ = true;
        return 0;
    }
    if (framesLeft_ >= 0)
        framesLeft_ -= count;
    unpack(buffer_.data(), count, left, right);
    return count;
}

} // namespace tb::encoder
