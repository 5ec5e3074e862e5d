// How the engines treat the failures of the calls they make on their players.
#pragma once

#include <exception>

namespace tb {

// A call whose failure playback passes over.
template <typename Call> void Ignoring(Call call)
{
    try {
        call();
    } catch (const std::exception &) {
    }
}

// A call whose failure must reach the error report, but only once the step is complete: the
// first failure is kept and the calls after it still run.
template <typename Call> void Keeping(std::exception_ptr &first, Call call)
{
    try {
        call();
    } catch (const std::exception &) {
        if (!first)
            first = std::current_exception();
    }
}

} // namespace tb
