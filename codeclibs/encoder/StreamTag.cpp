/*
 * Follows a stream's audio frames as they are written, counting frames and bytes, chaining the
 * music CRC and sampling running bitrate sums into the seek table. rewrite is called after the
 * last frame, on a LAME tag frame. It writes those totals, the delay and the padding into their
 * fields, then recomputes the tag CRC over the finished fields.
 */
#include "StreamTag.h"

#include "Layer3Frame.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tb::encoder {

namespace {

constexpr int TocEntries = 100;
// This is the capacity of bag_, not the size of the table written into the frame.
constexpr int SeekTableSize = 400;

// Offsets from the "Xing"/"Info" word.
constexpr size_t FramesAt = 8;
constexpr size_t BytesAt = 12;
constexpr size_t TocAt = 16;
constexpr size_t VersionAt = 120;     // "LAME3.100"
constexpr size_t DelayPaddingAt = 141; // 12 bits each
constexpr size_t MusicLengthAt = 148;
constexpr size_t MusicCrcAt = 152;
constexpr size_t TagCrcAt = 154;
constexpr size_t TagEnd = 156;

// Writes the lowest `bytes` bytes, most significant first; for example, 0x123456 with bytes 3
// gives 12 34 56.
void putBigEndian(uint8_t *at, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        at[i] = static_cast<uint8_t>(value & 0xFF);
}

} // namespace

uint16_t lameCrc16(const uint8_t *bytes, size_t size, uint16_t crc)
{
    // The table is built once, on first use, by the reflected right-shifting method.
    static const auto table = [] {
        std::vector<uint16_t> t(256);
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t v = static_cast<uint16_t>(i);
            for (int bit = 0; bit < 8; ++bit)
                v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0xA001) : static_cast<uint16_t>(v >> 1);
            t[i] = v;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

StreamTag::StreamTag() : bag_(SeekTableSize, 0) {}

void StreamTag::sawFrame(const uint8_t *frame, size_t length)
{
    ++frames_;
    bytes_ += length;
    musicCrc_ = lameCrc16(frame, length, musicCrc_);
    Layer3Header header;
    // A frame whose header does not parse still counts, but it adds 0 kbps.
    addToSeekTable(readLayer3Header(frame, header) ? header.kbps : 0);
}

void StreamTag::addToSeekTable(int kbps)
{
    sum_ += kbps;
    // The running sum is stored only on every want_-th frame.
    if (++seen_ < want_)
        return;
    if (pos_ < SeekTableSize) {
        bag_[static_cast<size_t>(pos_++)] = sum_;
        seen_ = 0;
    }
    // When the table is full, the odd places 1, 3, ..., 399 move to places 0 to 199, pos_ drops to
    // 200, and from then on every second frame's sum is kept.
    if (pos_ == SeekTableSize) {
        for (int i = 1; i < SeekTableSize; i += 2)
            bag_[static_cast<size_t>(i / 2)] = bag_[static_cast<size_t>(i)];
        want_ *= 2;
        pos_ /= 2;
    }
}

void StreamTag::seekTable(uint8_t *toc) const
{
    std::memset(toc, 0, TocEntries);
    if (pos_ <= 0)
        return;
    // In LAME's own arithmetic (single-precision sums), so that the entries are the same.
    for (int i = 1; i < TocEntries; ++i) {
        const float j = static_cast<float>(i) / static_cast<float>(TocEntries);
        // Entry i takes the sample at floor(i/100 * pos_), clamped to the last sample; for
        // example, i = 50 with 200 samples uses index 100. toc[0] stays 0.
        int index = static_cast<int>(std::floor(j * static_cast<float>(pos_)));
        if (index > pos_ - 1)
            index = pos_ - 1;
        const float act = static_cast<float>(bag_[static_cast<size_t>(index)]);
        const float sum = static_cast<float>(sum_);
        // The entry is that sample's share of the total sum, scaled to 256.
        const int point = static_cast<int>(256. * act / sum);
        toc[i] = static_cast<uint8_t>(point > 255 ? 255 : point);
    }
}

bool StreamTag::rewrite(std::vector<uint8_t> &frame, int encoderDelay, int padding) const
{
    Layer3Header header;
    // The vector must hold exactly one frame of the length its header states.
    if (frame.size() < 4 || !readLayer3Header(frame.data(), header) || header.length != frame.size())
        return false;
    // The tag word follows the frame header and side information.
    const size_t word = header.sideInfoOffset() + header.sideInfoLength();
    if (word + TagEnd > frame.size())
        return false;
    uint8_t *tag = frame.data() + word;
    if ((std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0) ||
        std::memcmp(tag + VersionAt, "LAME", 4) != 0)
        return false;
    // The stream's size counts the Info/Xing frame too.
    const uint64_t streamBytes = bytes_ + frame.size();
    // Delay and padding must each fit in 12 bits, that is, 0 to 4095.
    if (streamBytes > std::numeric_limits<uint32_t>::max() || encoderDelay < 0 || encoderDelay > 0xFFF ||
        padding < 0 || padding > 0xFFF)
        return false;
    putBigEndian(tag + FramesAt, frames_, 4);
    putBigEndian(tag + BytesAt, streamBytes, 4);
    seekTable(tag + TocAt);
    // The delay takes the upper 12 bits and the padding the lower 12; for example, 576 and 1000
    // give 0x2403E8.
    putBigEndian(tag + DelayPaddingAt, static_cast<uint64_t>(encoderDelay) << 12 | static_cast<uint64_t>(padding), 3);
    putBigEndian(tag + MusicLengthAt, streamBytes, 4);
    putBigEndian(tag + MusicCrcAt, musicCrc_, 2);
    // The tag's own CRC covers the frame from its first byte up to that field.
    putBigEndian(tag + TagCrcAt, lameCrc16(frame.data(), word + TagCrcAt), 2);
    return true;
}

} // namespace tb::encoder
