// One MP3 encoding with one LAME encoder: the input's samples in order, frame after frame, into
// an Mp3Output. The file is written under a temporary name and gets its own name only when
// finished; an encoding that ends otherwise leaves nothing.
#pragma once

#include "LameSetup.h"
#include "Mp3Output.h"
#include "PcmSource.h"
#include "WavTags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tb::encoder {

class Mp3Encoder {
public:
    Mp3Encoder() = default;
    Mp3Encoder(const Mp3Encoder &) = delete;
    Mp3Encoder &operator=(const Mp3Encoder &) = delete;

    // Tags for the output file: an ID3v2 tag before the first frame, an ID3v1 tag after the last.
    void setTags(Mp3Tags tags) { tags_ = std::move(tags); }
    // Sets LAME up for the input and creates the output file. Returns an MPGE_* code.
    int32_t open(const EncoderSettings &settings, const PcmFormat &input, const std::string &outputPath);
    // Input sample frames that make one MP3 frame.
    long inputFramesPerFrame() const { return inputFramesPerFrame_; }
    // Encodes count sample frames and writes what LAME gives back. Returns an MPGE_* code.
    int32_t encode(const int32_t *left, const int32_t *right, long count);
    // Flushes the encoder, writes the Info/Xing frame over its placeholder, closes the file and
    // gives it its name.
    int32_t finish();
    // Why the output failed: the system's text ("No space left on device"); empty otherwise.
    const std::string &outputError() const { return output_.error(); }

private:
    int32_t write(int bytes);

    LameHandle lame_;
    Mp3Output output_;
    bool open_ = false;
    long inputFramesPerFrame_ = 1152;
    Mp3Tags tags_;
    std::vector<unsigned char> mp3_;
};

} // namespace tb::encoder
