/*
 * Writes an MP3 file through a ReplacingFile: the leading tag on create, then stream bytes that
 * InfoFrame also sees. On finish come the trailing tag and the final Info/Xing frame, and the file
 * is then committed or abandoned. After finish, write and finish return MPGE_ERR_STATE.
 */
#include "Mp3Output.h"

#include <tonebridge/gogo.h>

#include <cerrno>
#include <cstring>

namespace tb::encoder {

int32_t Mp3Output::failed()
{
    // Reads errno right after the failing stdio call, before anything else can change it.
    error_ = std::strerror(errno);
    return MPGE_ERR_OUTPUT;
}

int32_t Mp3Output::create(const std::string &path, Mp3Tags tags)
{
    tags_ = std::move(tags);
    if (!file_.create(path)) {
        error_ = file_.error();
        return MPGE_ERR_OUTPUT;
    }
    stream_ = file_.stream();
    const std::vector<uint8_t> &tag = tags_.leading;
    // The stream, and so the placeholder, starts right after the leading tag.
    infoFrame_.streamStartsAt(static_cast<long>(tag.size()));
    return std::fwrite(tag.data(), 1, tag.size(), stream_) == tag.size() ? MPGE_OK : failed();
}

int32_t Mp3Output::write(const uint8_t *bytes, size_t size)
{
    if (!stream_)
        return MPGE_ERR_STATE;
    if (size > 0 && std::fwrite(bytes, 1, size, stream_) != size)
        return failed();
    // Only bytes that reached the file are shown to InfoFrame.
    infoFrame_.sawStreamBytes(bytes, size);
    return MPGE_OK;
}

int32_t Mp3Output::finish(const std::vector<uint8_t> &infoFrame)
{
    if (!stream_)
        return MPGE_ERR_STATE;
    int32_t result = MPGE_OK;
    const std::vector<uint8_t> &id3v1 = tags_.trailing;
    if (std::fwrite(id3v1.data(), 1, id3v1.size(), stream_) != id3v1.size())
        result = failed();
    if (result == MPGE_OK && !infoFrame.empty()) {
        // A frame of another length would overwrite or leave part of the frames after the
        // placeholder, so it is refused.
        if (!infoFrame_.fits(infoFrame))
            result = MPGE_ERR_ENCODER; // the placeholder is not where it belongs
        else if (!infoFrame_.writeOver(stream_, infoFrame))
            result = failed();
    }
    stream_ = nullptr;
    if (result != MPGE_OK) {
        file_.abandon();
        return result;
    }
    if (!file_.commit()) {
        error_ = file_.error();
        return MPGE_ERR_OUTPUT;
    }
    return MPGE_OK;
}

} // namespace tb::encoder
