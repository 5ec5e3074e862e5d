// The Info/Xing frame with LAME's extension for a stream put together from the frames of
// several LAME encoders. lame_get_lametag_frame describes the stream of one encoder; this class
// counts the whole stream's frames as they are written - frames, bytes, the seek table, the
// CRC-16 of the music - and puts those figures, the encoder delay and the padding into a frame
// one of the encoders made, whose other fields (version, rate mode, low-pass, stereo mode, ...)
// hold for every encoder of the same settings. Its own CRC is computed again at the end.
//
// The figures are computed as LAME computes them (VbrTag.c), so that a stream of one encoder
// gets back exactly the frame LAME gave it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb::encoder {

class StreamTag {
public:
    StreamTag();

    // One audio frame of the stream, in stream order (the Info/Xing frame itself is no audio frame).
    void sawFrame(const uint8_t *frame, size_t length);

    uint32_t frames() const { return frames_; }
    uint64_t bytes() const { return bytes_; }
    uint16_t musicCrc() const { return musicCrc_; }

    // Rewrites the figures of the Info/Xing frame `frame` (as lame_get_lametag_frame gives it)
    // for this stream with the given delay and padding in samples. False when the frame is no
    // LAME tag frame or a figure does not fit its field.
    bool rewrite(std::vector<uint8_t> &frame, int encoderDelay, int padding) const;

private:
    void addToSeekTable(int kbps);
    void seekTable(uint8_t *toc) const;

    uint32_t frames_ = 0;
    uint64_t bytes_ = 0;
    uint16_t musicCrc_ = 0;
    // LAME's seek table: the running sum of the frames' bitrates, sampled every want_ frames;
    // when the 400 places are full, every second one goes and the interval doubles.
    std::vector<int> bag_;
    int pos_ = 0, want_ = 1, seen_ = 0;
    int sum_ = 0;
};

// CRC-16 as LAME computes it for the tag (polynomial x^16 + x^15 + x^2 + 1, bit-reversed, start 0).
uint16_t lameCrc16(const uint8_t *bytes, size_t size, uint16_t crc = 0);

} // namespace tb::encoder
