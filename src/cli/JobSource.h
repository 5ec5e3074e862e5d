// Where the command line's conversion jobs come from: each job with a codec of its own. The
// program takes them from the codec libraries beside it (LibraryJobs); tests hand in their own.
// Used on the user-interface thread.
#pragma once

#include "convert/Conversion.h"

#include <cstdint>
#include <memory>

namespace tb::cli {

class JobSource {
public:
    virtual ~JobSource() = default;
    // One more job of the direction (dwMp3ToWav or dwWavToMp3); throws, saying why, when its
    // codec cannot be used.
    virtual std::shared_ptr<Conversion> Make(int32_t doWhat) = 0;
    // How many jobs of the direction can convert at once; asked once a first job was made.
    virtual int MostAtOnce(int32_t doWhat) const = 0;
};

} // namespace tb::cli
