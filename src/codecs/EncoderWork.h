// The work area a TGogoTea encodes in. With a library that offers work areas of the caller's
// own, each component has one, and components encode at the same time. With a library of only
// the nine classic entry points, all components share the library's one work area: one of them
// at a time may hold it, from its preparation to the end of its encoding.
// Threads: the configuration calls come from the user-interface thread, processFrame, closeCoder
// and endCoder from the component's worker; the library serialises the calls on a work area.
#pragma once

#include "EncoderLibrary.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace tb {

class EncoderWork {
public:
    virtual ~EncoderWork() = default;

    // Work areas of the caller's own when the library offers them and one can be made, the
    // shared one otherwise.
    static std::unique_ptr<EncoderWork> ForLibrary(const EncoderApi &api);

    // True for a work area of its own: encodings in other components never wait for it.
    virtual bool Owned() const = 0;
    // Takes the work area for an encoding of owner; false while another owner holds it.
    virtual bool Claim(const void *owner) = 0;
    // Gives it back; an owner that does not hold it changes nothing.
    virtual void Release(const void *owner) = 0;

    // The library's entry points on this work area.
    virtual int32_t InitializeWork() = 0;
    virtual int32_t SetConfigure(int32_t item, int32_t value, const void *pointer) = 0;
    virtual int32_t GetConfigure(int32_t item, void *pointer) = 0;
    virtual int32_t DetectConfigure() = 0;
    virtual int32_t ProcessFrame() = 0;
    virtual int32_t CloseCoder() = 0;
    virtual int32_t EndCoder() = 0;
    // Why the last call failed, in the library's words; empty when it cannot say.
    virtual QString LastError() = 0;
};

} // namespace tb
