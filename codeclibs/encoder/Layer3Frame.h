// The header of an MPEG audio Layer III frame, read for what putting streams together needs:
// where each frame ends, its bitrate, and whether its main data begins inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb::encoder {

struct Layer3Header {
    int version = 0;          // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int kbps = 0;
    int sampleRate = 0;       // Hz
    bool mono = false;
    bool crcProtected = false;
    size_t length = 0;        // bytes of the whole frame, header included

    int samplesPerFrame() const { return version == 3 ? 1152 : 576; }
    // Bytes of the side information, which follows the header (and its CRC, if any).
    size_t sideInfoLength() const { return version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17); }
    size_t sideInfoOffset() const { return crcProtected ? 6 : 4; }
};

// Reads the 4-byte header at bytes; false when they are no Layer III frame header.
bool readLayer3Header(const uint8_t *bytes, Layer3Header &header);

// The length in bytes of the Layer III frame whose 4-byte header starts at header;
// 0 when the bytes are no such header.
size_t layer3FrameLength(const uint8_t *header);

// How many bytes before its own data area the frame's main data begins (the bit reservoir it
// draws on); 0 for a frame that holds all its data itself. The frame must be complete.
int mainDataBegin(const uint8_t *frame, const Layer3Header &header);

// Splits a run of whole Layer III frames into the frames' lengths; false when the bytes are
// not exactly such a run.
bool splitFrames(const uint8_t *bytes, size_t size, std::vector<uint32_t> &lengths);

} // namespace tb::encoder
