/*
 * Learns the placeholder's length from the stream's first four bytes, and writes a final frame
 * over the placeholder only when its length and its own header both match.
 */
#include "InfoFrame.h"

#include "Layer3Frame.h"

#include <cerrno>

namespace tb::encoder {

void InfoFrame::sawStreamBytes(const uint8_t *bytes, size_t size)
{
    // Bytes after the fourth are ignored, and a header split across calls is completed here.
    for (size_t i = 0; i < size && headerBytes_ < sizeof header_; ++i) {
        header_[headerBytes_++] = bytes[i];
        if (headerBytes_ == sizeof header_)
            placeholderLength_ = layer3FrameLength(header_);
    }
}

bool InfoFrame::fits(const std::vector<uint8_t> &frame) const
{
    // A length of 0, from no header or an invalid one, lets nothing fit.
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
