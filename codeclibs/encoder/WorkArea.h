// One encoding's state behind the C entry points: the configuration items and the open
// encoding. Each work area has its own lock, so encodings in different work areas run at the
// same time; the calls on one work area are serialised.
#pragma once

#include "Encoding.h"
#include "LameSetup.h"

#include <tonebridge/gogo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tb::encoder {

class WorkArea {
public:
    WorkArea() = default;
    WorkArea(const WorkArea &) = delete;
    WorkArea &operator=(const WorkArea &) = delete;

    // The entry points of the same names; each returns an MPGE_* code.
    int32_t initialize();
    int32_t setConfigure(int32_t item, int32_t value, const void *pointer);
    int32_t getConfigure(int32_t item, void *pointer);
    int32_t detectConfigure();
    int32_t processFrame();
    int32_t closeCoder();
    int32_t endCoder();
    int32_t lastError(char *text, int32_t size);

private:
    struct Config {
        bool initialised = false;
        int32_t inputDevice = -1; // MC_INPDEV_*, -1 when no input was named
        std::string inputPath;
        MPGE_USERFUNC userInput{};
        std::string outputPath;
        EncoderSettings settings;
        bool itemRejected = false; // a known item got a value it cannot take
    };

    // Callers hold lock_.
    bool isOpen() const { return encoding_ != nullptr; }
    int32_t failWith(int32_t result, std::string why);
    int32_t detect();

    std::mutex lock_;
    Config config_;
    // The open encoding, from a successful detectConfigure until closeCoder.
    std::unique_ptr<Encoding> encoding_;
    // Why the last call failed, in words; outlives closeCoder so that the caller can still ask
    // after the encoding has been closed. Cleared by initialize.
    std::string lastError_;
};

} // namespace tb::encoder
