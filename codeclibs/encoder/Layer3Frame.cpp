/*
 * Parses the four-byte Layer III frame header into version, bitrate, rate, channel and CRC flags
 * and frame length. It builds on that to read a frame's bit-reservoir offset and to split a byte
 * run into whole frames.
 */
#include "Layer3Frame.h"

namespace tb::encoder {

bool readLayer3Header(const uint8_t *h, Layer3Header &header)
{
    static const int mpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int mpeg1Rates[4] = {44100, 48000, 32000, 0};
    // Requires the frame sync bits and the layer bits that mean Layer III.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 1) & 3) != 1)
        return false; // no sync, or not Layer III
    const int version = (h[1] >> 3) & 3;
    if (version == 1)
        return false; // reserved
    const int kbps = (version == 3 ? mpeg1Kbps : mpeg2Kbps)[h[2] >> 4];
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them, so one rate index gives, say,
    // 44100, 22050 or 11025.
    const int rate = mpeg1Rates[(h[2] >> 2) & 3] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    if (kbps == 0 || rate == 0)
        return false;
    const int padding = (h[2] >> 1) & 1;
    header.version = version;
    header.kbps = kbps;
    header.sampleRate = rate;
    header.mono = (h[3] >> 6) == 3;
    header.crcProtected = (h[1] & 1) == 0;
    // Example: MPEG-1 at 128 kbit/s and 44100 Hz gives 144*128000/44100 = 417 bytes, or 418 with
    // padding. MPEG-2 and 2.5 use 72 for their half-size frames.
    header.length = static_cast<size_t>((version == 3 ? 144 : 72) * kbps * 1000 / rate + padding);
    return true;
}

size_t layer3FrameLength(const uint8_t *h)
{
    Layer3Header header;
    return readLayer3Header(h, header) ? header.length : 0;
}

int mainDataBegin(const uint8_t *frame, const Layer3Header &header)
{
    // The side information follows the header and, when the frame is CRC-protected, its two CRC
    // bytes; main_data_begin is its first field.
    const uint8_t *side = frame + header.sideInfoOffset();
    // 9 bits in MPEG-1, 8 bits in MPEG-2 and 2.5.
    return header.version == 3 ? (side[0] << 1 | side[1] >> 7) : side[0];
}

bool splitFrames(const uint8_t *bytes, size_t size, std::vector<uint32_t> &lengths)
{
    lengths.clear();
    size_t at = 0;
    while (at + 4 <= size) {
        const size_t length = layer3FrameLength(bytes + at);
        // A bad header or a frame running past the end fails the split, and a tail shorter than a
        // header is caught by the final check.
        if (length == 0 || at + length > size)
            return false;
        lengths.push_back(static_cast<uint32_t>(length));
        at += length;
    }
    return at == size;
}

} // namespace tb::encoder
