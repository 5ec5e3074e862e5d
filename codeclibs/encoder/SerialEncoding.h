// The input encoded in order by one LAME encoder on the caller's thread, one MP3 frame's worth
// of samples per step.
#pragma once

#include "Encoding.h"
#include "Mp3Encoder.h"
#include "PcmSource.h"

#include <memory>
#include <vector>

namespace tb::encoder {

class SerialEncoding : public Encoding {
public:
    // Takes the source; `encoder` must be open.
    SerialEncoding(std::unique_ptr<PcmSource> source, std::unique_ptr<Mp3Encoder> encoder);
    int32_t steps() const override { return steps_; }
    int32_t step(std::string &why) override;

private:
    std::unique_ptr<PcmSource> source_;
    std::unique_ptr<Mp3Encoder> encoder_;
    int32_t steps_ = 0;
    int64_t framesLeft_ = -1; // sample frames still to come, -1 when unknown
    bool finished_ = false;
    std::vector<int32_t> left_, right_;
};

// The reason for a failure of an Mp3Encoder's call, in words.
std::string encoderFailure(int32_t result, const std::string &outputError, const char *what);

} // namespace tb::encoder
