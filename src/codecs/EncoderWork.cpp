/*
 * Gives each TGogoTea the work area it encodes in. ForLibrary returns an OwnWork when the library
 * offers the full set of Ex entry points and createWork succeeds, and a SharedWork otherwise.
 * OwnWork passes its own work handle to every Ex call and deletes it when destroyed. SharedWork
 * calls the classic entry points and lets only one owner at a time hold them, through a
 * process-wide atomic. Both keep a reference to the EncoderApi, so the entry table must outlive
 * them.
 */
#include "EncoderWork.h"

#include "platform/PathBytes.h"

#include <atomic>

namespace tb {

namespace {

// The library's text of the last failure, fetched by get(text, size).
template <typename Get> QString failureText(Get &&get)
{
    // Zeroed so the text ends even if the library writes nothing; the size bounds what it may
    // write.
    char text[512] = {};
    return get(text, static_cast<int32_t>(sizeof text)) == MPGE_OK ? pathFromBytes(text) : QString();
}

// A work area of this component's own, made by the library.
class OwnWork final : public EncoderWork {
public:
    OwnWork(const EncoderApi &api, MPGE_WORK *work) : api_(api), work_(work) {}
    // The handle belongs to this object alone, so it is deleted exactly here.
    ~OwnWork() override { api_.deleteWork(work_); }

    bool Owned() const override { return true; }
    // Nothing else uses this area, so any owner may take it.
    bool Claim(const void *) override { return true; }
    void Release(const void *) override {}
    int32_t InitializeWork() override { return api_.initializeWorkEx(work_); }
    int32_t SetConfigure(int32_t item, int32_t value, const void *pointer) override
    {
        return api_.setConfigureEx(work_, item, value, pointer);
    }
    int32_t GetConfigure(int32_t item, void *pointer) override { return api_.getConfigureEx(work_, item, pointer); }
    int32_t DetectConfigure() override { return api_.detectConfigureEx(work_); }
    int32_t ProcessFrame() override { return api_.processFrameEx(work_); }
    int32_t CloseCoder() override { return api_.closeCoderEx(work_); }
    int32_t EndCoder() override { return api_.endCoderEx(work_); }
    QString LastError() override
    {
        return failureText([this](char *text, int32_t size) { return api_.getLastErrorEx(work_, text, size); });
    }

private:
    const EncoderApi &api_;
    MPGE_WORK *work_;
};

// The library's one work area, through the nine classic entry points.
class SharedWork final : public EncoderWork {
public:
    explicit SharedWork(const EncoderApi &api) : api_(api) {}

    bool Owned() const override { return false; }
    bool Claim(const void *owner) override
    {
        const void *free = nullptr;
        // Free holder: takes it and returns true. Otherwise free now holds the current owner: A
        // re-claiming its own hold gets true, B while A holds gets false.
        return holder().compare_exchange_strong(free, owner) || free == owner;
    }
    void Release(const void *owner) override
    {
        // Clears only when owner is the holder; otherwise the exchange fails and nothing changes.
        const void *held = owner;
        holder().compare_exchange_strong(held, nullptr);
    }
    int32_t InitializeWork() override { return api_.initializeWork(); }
    int32_t SetConfigure(int32_t item, int32_t value, const void *pointer) override
    {
        return api_.setConfigure(item, value, pointer);
    }
    int32_t GetConfigure(int32_t item, void *pointer) override { return api_.getConfigure(item, pointer); }
    int32_t DetectConfigure() override { return api_.detectConfigure(); }
    int32_t ProcessFrame() override { return api_.processFrame(); }
    int32_t CloseCoder() override { return api_.closeCoder(); }
    int32_t EndCoder() override { return api_.endCoder(); }
    QString LastError() override
    {
        // Optional in a library of the nine: failures then come without a reason.
        return api_.getLastError ? failureText(api_.getLastError) : QString();
    }

private:
    // The component whose encoding holds the shared work area, process-wide.
    static std::atomic<const void *> &holder()
    {
        // One static for every SharedWork, so the exclusion spans all components.
        static std::atomic<const void *> instance{nullptr};
        return instance;
    }
    const EncoderApi &api_;
};

} // namespace

std::unique_ptr<EncoderWork> EncoderWork::ForLibrary(const EncoderApi &api)
{
    // A null createWork falls back to the shared area instead of failing.
    if (api.hasWorkAreas())
        if (MPGE_WORK *work = api.createWork())
            return std::make_unique<OwnWork>(api, work);
    return std::make_unique<SharedWork>(api);
}

} // namespace tb
