/*
 * Loads a shared library once per process and counts its users. A single function-local Loaded
 * instance holds the dlopen handle, the user count and the resolved entry points, with a mutex
 * guarding each change. Load opens the library and resolves every entry point only on the first
 * call; later calls just raise the count. Release lowers the count and unloads when the last user
 * lets go. Api hands out the entry table without locking.
 */
#include "EncoderLibrary.h"

#include "platform/PathBytes.h"

#include <dlfcn.h>
#include <mutex>

namespace tb {

namespace {

// Shared by Load, Release and LoadCount; lock guards handle, count and api together.
struct Loaded {
    std::mutex lock;
    void *handle = nullptr;
    int count = 0;
    EncoderApi api;

    void unload()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
        // Clearing api leaves null pointers in the table, not addresses into the closed library.
        api = EncoderApi{};
    }
    // At program end the library goes whatever the count says.
    ~Loaded() { unload(); }
};

Loaded &loaded()
{
    // Built on first use (thread-safely, as C++ guarantees) and destroyed at program exit.
    static Loaded instance;
    return instance;
}

template <typename Fn> bool lookUp(void *handle, const char *name, Fn &entry)
{
    entry = reinterpret_cast<Fn>(dlsym(handle, name));
    return entry != nullptr;
}

} // namespace

bool EncoderLibrary::Load(const QString &path)
{
    Loaded &l = loaded();
    std::lock_guard<std::mutex> hold(l.lock);
    // Already loaded: a second Load with another path still returns true and uses the first
    // library.
    if (l.count > 0) {
        ++l.count;
        return true;
    }
    // RTLD_NOW resolves the library's own symbols at open time, so unresolved dependencies fail
    // here and not mid-encoding.
    l.handle = dlopen(pathToBytes(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!l.handle)
        return false;
    EncoderApi &a = l.api;
    // The && chain stops at the first missing name, leaving the later fields null.
    const bool complete = lookUp(l.handle, "MPGE_initializeWork", a.initializeWork) &&
                          lookUp(l.handle, "MPGE_setConfigure", a.setConfigure) &&
                          lookUp(l.handle, "MPGE_getConfigure", a.getConfigure) &&
                          lookUp(l.handle, "MPGE_detectConfigure", a.detectConfigure) &&
                          lookUp(l.handle, "MPGE_processFrame", a.processFrame) &&
                          lookUp(l.handle, "MPGE_closeCoder", a.closeCoder) &&
                          lookUp(l.handle, "MPGE_endCoder", a.endCoder) &&
                          lookUp(l.handle, "MPGE_getUnitStates", a.getUnitStates) &&
                          lookUp(l.handle, "MPGE_getVersion", a.getVersion);
    if (!complete) {
        // Undoes the entry points resolved before the missing one.
        l.unload();
        l.count = 0;
        return false;
    }
    // Results ignored: absent optional symbols stay null, which hasWorkAreas and LastError check.
    lookUp(l.handle, "MPGE_getLastError", a.getLastError);
    lookUp(l.handle, "MPGE_createWork", a.createWork);
    lookUp(l.handle, "MPGE_deleteWork", a.deleteWork);
    lookUp(l.handle, "MPGE_initializeWorkEx", a.initializeWorkEx);
    lookUp(l.handle, "MPGE_setConfigureEx", a.setConfigureEx);
    lookUp(l.handle, "MPGE_getConfigureEx", a.getConfigureEx);
    lookUp(l.handle, "MPGE_detectConfigureEx", a.detectConfigureEx);
    lookUp(l.handle, "MPGE_processFrameEx", a.processFrameEx);
    lookUp(l.handle, "MPGE_closeCoderEx", a.closeCoderEx);
    lookUp(l.handle, "MPGE_endCoderEx", a.endCoderEx);
    lookUp(l.handle, "MPGE_getLastErrorEx", a.getLastErrorEx);
    l.count = 1;
    return true;
}

void EncoderLibrary::Release()
{
    Loaded &l = loaded();
    std::lock_guard<std::mutex> hold(l.lock);
    // At count 1 this unloads, then the count drops to 0; at 0 a stray Release changes nothing.
    if (l.count == 1)
        l.unload();
    if (l.count > 0)
        --l.count;
}

int EncoderLibrary::LoadCount()
{
    Loaded &l = loaded();
    std::lock_guard<std::mutex> hold(l.lock);
    return l.count;
}

const EncoderApi &EncoderLibrary::Api() { return loaded().api; }

} // namespace tb
