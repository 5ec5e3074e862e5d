// The entry points of encoder.so. The nine classic ones work on the library's default work
// area; the Ex variants on work areas of the caller's own, so that several encodings can run
// in one process at the same time.
#include "WorkArea.h"

#include <tonebridge/gogo.h>

#include <lame/lame.h>

#include <cstdio>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#define MPGE_EXPORT extern "C" __attribute__((visibility("default")))

// The C interface's opaque work area.
struct MPGE_WORK {
    tb::encoder::WorkArea area;
};

namespace tb::encoder {
namespace {

constexpr uint32_t VersionCode = 0x00030600; // 3.6

WorkArea &defaultWork()
{
    static WorkArea work;
    return work;
}

uint32_t unitStates()
{
    uint32_t states = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        if (d & bit_MMX)
            states |= MU_MMX;
        if (d & bit_SSE)
            states |= MU_SSE;
    }
    if (__get_cpuid(0x80000001, &a, &b, &c, &d)) {
        if (d & (1u << 31))
            states |= MU_3DNOW;
        if (d & (1u << 30))
            states |= MU_E3DNOW;
    }
#endif
    return states;
}

} // namespace
} // namespace tb::encoder

using namespace tb::encoder;

MPGE_EXPORT int32_t MPGE_initializeWork(void) { return defaultWork().initialize(); }

MPGE_EXPORT int32_t MPGE_setConfigure(int32_t item, int32_t value, const void *pointer)
{
    return defaultWork().setConfigure(item, value, pointer);
}

MPGE_EXPORT int32_t MPGE_getConfigure(int32_t item, void *pointer) { return defaultWork().getConfigure(item, pointer); }
MPGE_EXPORT int32_t MPGE_detectConfigure(void) { return defaultWork().detectConfigure(); }
MPGE_EXPORT int32_t MPGE_processFrame(void) { return defaultWork().processFrame(); }
MPGE_EXPORT int32_t MPGE_closeCoder(void) { return defaultWork().closeCoder(); }
MPGE_EXPORT int32_t MPGE_endCoder(void) { return defaultWork().endCoder(); }

MPGE_EXPORT int32_t MPGE_getUnitStates(uint32_t *states)
{
    if (!states)
        return MPGE_ERR_PARAMETER;
    *states = unitStates();
    return MPGE_OK;
}

MPGE_EXPORT int32_t MPGE_getVersion(uint32_t *code, char *text)
{
    if (code)
        *code = VersionCode;
    if (text)
        std::snprintf(text, MPGE_VERSION_TEXT_SIZE, "Tonebridge encoder %u.%u (LAME %s)", VersionCode >> 16,
                      (VersionCode >> 8) & 0xFF, get_lame_version());
    return MPGE_OK;
}

// Not one of the nine: the reason for the last failure, for callers that want to show it.
MPGE_EXPORT int32_t MPGE_getLastError(char *text, int32_t size) { return defaultWork().lastError(text, size); }

// --- Work areas of the caller's own ---------------------------------------------------------

MPGE_EXPORT MPGE_WORK *MPGE_createWork(void) { return new (std::nothrow) MPGE_WORK; }
MPGE_EXPORT void MPGE_deleteWork(MPGE_WORK *work) { delete work; }

MPGE_EXPORT int32_t MPGE_initializeWorkEx(MPGE_WORK *work)
{
    return work ? work->area.initialize() : MPGE_ERR_PARAMETER;
}

MPGE_EXPORT int32_t MPGE_setConfigureEx(MPGE_WORK *work, int32_t item, int32_t value, const void *pointer)
{
    return work ? work->area.setConfigure(item, value, pointer) : MPGE_ERR_PARAMETER;
}

MPGE_EXPORT int32_t MPGE_getConfigureEx(MPGE_WORK *work, int32_t item, void *pointer)
{
    return work ? work->area.getConfigure(item, pointer) : MPGE_ERR_PARAMETER;
}

MPGE_EXPORT int32_t MPGE_detectConfigureEx(MPGE_WORK *work)
{
    return work ? work->area.detectConfigure() : MPGE_ERR_PARAMETER;
}

MPGE_EXPORT int32_t MPGE_processFrameEx(MPGE_WORK *work)
{
    return work ? work->area.processFrame() : MPGE_ERR_PARAMETER;
}

MPGE_EXPORT int32_t MPGE_closeCoderEx(MPGE_WORK *work) { return work ? work->area.closeCoder() : MPGE_ERR_PARAMETER; }
MPGE_EXPORT int32_t MPGE_endCoderEx(MPGE_WORK *work) { return work ? work->area.endCoder() : MPGE_ERR_PARAMETER; }

MPGE_EXPORT int32_t MPGE_getLastErrorEx(MPGE_WORK *work, char *text, int32_t size)
{
    return work ? work->area.lastError(text, size) : MPGE_ERR_PARAMETER;
}
