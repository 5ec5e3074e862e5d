// The one guard against late callbacks and re-entry on the user-interface thread.
//
// A step that may let events through (a dialog, an engine call that waits in the event loop)
// runs as a Step. While one is alive the guard is busy, so a poll or a completion that arrives
// meanwhile can wait for later instead of acting in the middle of it. A step that resumes after
// letting events through asks whether it is still current: beginning a newer step, or
// Supersede (a stop), makes every older one stale, and its late work is dropped.
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>

namespace tb {

class StepGuard {
public:
    class Step {
    public:
        Step(const Step &) = delete;
        Step &operator=(const Step &) = delete;
        Step(Step &&other) noexcept : guard_(other.guard_), stamp_(other.stamp_) { other.guard_ = nullptr; }
        ~Step()
        {
            if (guard_)
                --guard_->open_;
        }
        // False once a newer step began or the guard was superseded.
        bool StillCurrent() const { return guard_ && guard_->stamp_ == stamp_; }

    private:
        friend class StepGuard;
        Step(StepGuard &guard, uint64_t stamp) : guard_(&guard), stamp_(stamp) { ++guard_->open_; }
        StepGuard *guard_;
        uint64_t stamp_;
    };

    // A new step: every step begun before is stale from now on.
    [[nodiscard]] Step Begin() { return Step(*this, ++stamp_); }
    // Takes part in the current step without superseding it (a poll that lets events through):
    // the guard is busy while it lives, and it goes stale as the current step does.
    [[nodiscard]] Step Join() { return Step(*this, stamp_); }
    // Makes every step stale.
    void Supersede() { ++stamp_; }
    // Whether a step is under way.
    bool Busy() const { return open_ > 0; }

private:
    uint64_t stamp_ = 0;
    int open_ = 0;
};

} // namespace tb
