// An open encoding behind a work area, from a successful MPGE_detectConfigure until
// MPGE_closeCoder: one call of MPGE_processFrame is one step. Two kinds stand behind it: the
// input encoded in order on the caller's thread (SerialEncoding), and a long input encoded in
// chunks on several threads at once (ChunkedEncoding).
#pragma once

#include <cstdint>
#include <string>

namespace tb::encoder {

class Encoding {
public:
    virtual ~Encoding() = default;
    // The number of steps the input takes (MG_FRAMES); 0 when its length is unknown.
    virtual int32_t steps() const = 0;
    // Encodes one MP3 frame's worth of the input. Returns MPGE_OK while there is more to do,
    // MPGE_FINISHED with the last step, once the file is complete under its name, or an error
    // code with its reason in `why`. Steps after the last or after an error give MPGE_ERR_STATE.
    virtual int32_t step(std::string &why) = 0;
};

} // namespace tb::encoder
