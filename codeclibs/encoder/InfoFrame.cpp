#include "InfoFrame.h"

#include <cerrno>

namespace tb::encoder {

size_t layer3FrameLength(const uint8_t *h)
{
    static const int mpeg1Kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2Kbps[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int mpeg1Rates[4] = {44100, 48000, 32000, 0};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 1) & 3) != 1)
        return 0; // no sync, or not Layer III
    const int version = (h[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    if (version == 1)
        return 0;
    const int kbps = (version == 3 ? mpeg1Kbps : mpeg2Kbps)[h[2] >> 4];
    const int rate = mpeg1Rates[(h[2] >> 2) & 3] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    if (kbps == 0 || rate == 0)
        return 0;
    const int padding = (h[2] >> 1) & 1;
    return static_cast<size_t>((version == 3 ? 144 : 72) * kbps * 1000 / rate + padding);
}

void InfoFrame::sawStreamBytes(const uint8_t *bytes, size_t size)
{
    for (size_t i = 0; i < size && headerBytes_ < sizeof header_; ++i) {
        header_[headerBytes_++] = bytes[i];
        if (headerBytes_ == sizeof header_)
            placeholderLength_ = layer3FrameLength(header_);
    }
}

bool InfoFrame::fits(const std::vector<uint8_t> &frame) const
{
    return placeholderLength_ > 0 && frame.size() == placeholderLength_ && layer3FrameLength(frame.data()) == frame.size();
}

bool InfoFrame::writeOver(std::FILE *file, const std::vector<uint8_t> &frame) const
{
    if (!fits(frame)) {
        errno = EINVAL;
        return false;
    }
    return std::fseek(file, offset_, SEEK_SET) == 0 && std::fwrite(frame.data(), 1, frame.size(), file) == frame.size() &&
           std::fseek(file, 0, SEEK_END) == 0;
}

} // namespace tb::encoder
