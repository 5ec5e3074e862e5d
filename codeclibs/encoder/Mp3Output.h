// The MP3 file an encoding writes: its ID3v2 tag, the stream of frames (the first of which is
// the placeholder of the Info/Xing frame when the stream has one), its ID3v1 tag, and at the end
// the final Info/Xing frame over the placeholder (InfoFrame). The file is written under a
// temporary name and gets its own name only when finished; an output that ends otherwise leaves
// nothing.
#pragma once

#include "InfoFrame.h"
#include "WavTags.h"
#include "common/ReplacingFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tb::encoder {

class Mp3Output {
public:
    Mp3Output() = default;
    ~Mp3Output() { file_.abandon(); }
    Mp3Output(const Mp3Output &) = delete;
    Mp3Output &operator=(const Mp3Output &) = delete;

    // Creates the file and writes the leading tag. Returns an MPGE_* code.
    int32_t create(const std::string &path, Mp3Tags tags);
    // Appends stream bytes. Returns an MPGE_* code.
    int32_t write(const uint8_t *bytes, size_t size);
    // Writes the trailing tag and infoFrame over its placeholder (none when empty), closes the
    // file and gives it its name. Returns an MPGE_* code; on failure the file is gone.
    int32_t finish(const std::vector<uint8_t> &infoFrame);
    // Closes and removes the file.
    void abandon()
    {
        stream_ = nullptr;
        file_.abandon();
    }
    // Why the output failed: the system's text ("No space left on device"); empty otherwise.
    const std::string &error() const { return error_; }

private:
    int32_t failed();

    codec::ReplacingFile file_;
    std::FILE *stream_ = nullptr; // file_'s stream while open
    std::string error_;
    Mp3Tags tags_;
    InfoFrame infoFrame_;
};

} // namespace tb::encoder
