// The Info/Xing frame at the head of every MP3 file the library writes. The encoder emits a
// placeholder of it as the stream's first frame (right after any ID3v2 tag); once the last frame
// is out, the frame that describes the whole stream - its frame and byte counts, seek table,
// encoder delay and padding, which players need for the exact length, seeking and gapless
// playback - is written over the placeholder.
// Where the placeholder is and that the final frame fits it exactly are kept here, apart from
// where the final frame comes from (LAME's lame_get_lametag_frame for a stream of one LAME
// encoder), so that a stream put together from several encoders gets its frame the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tb::encoder {

class InfoFrame {
public:
    // The stream (its placeholder first) starts at this offset of the file.
    void streamStartsAt(long offset) { offset_ = offset; }
    // The stream's bytes in the order they are written; the first ones tell the placeholder's length.
    void sawStreamBytes(const uint8_t *bytes, size_t size);
    // The placeholder's length; 0 until its header has passed.
    size_t placeholderLength() const { return placeholderLength_; }
    // True when the frame has the placeholder's length and a valid header of that length.
    bool fits(const std::vector<uint8_t> &frame) const;
    // Writes the frame over the placeholder and leaves the file positioned at its end. False
    // with errno set when the file cannot be written (EINVAL when the frame does not fit).
    bool writeOver(std::FILE *file, const std::vector<uint8_t> &frame) const;

private:
    long offset_ = 0;
    uint8_t header_[4] = {};
    size_t headerBytes_ = 0;
    size_t placeholderLength_ = 0;
};

} // namespace tb::encoder
