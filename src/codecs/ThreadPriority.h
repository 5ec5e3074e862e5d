// Thread priorities as the components name them, carried out on Linux threads: every priority
// runs the thread under the normal scheduler with a nice value. tpIdle is nice 10, as tpLowest:
// a background encoder shares the processor with other background work and is never starved
// by it, as it would be under SCHED_IDLE.
#pragma once

#include <sys/types.h>

namespace tb {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Applies the priority to the thread with the kernel id tid. False when the system refused it
// (raising the priority without the right to); the thread then keeps what it had.
bool applyThreadPriority(pid_t tid, TThreadPriority priority);

// The kernel id of the calling thread.
pid_t currentThreadId();

} // namespace tb
