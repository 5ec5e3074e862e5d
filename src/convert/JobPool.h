// The conversion jobs of one direction. The first is given (the core's own decoder or encoder);
// more are made when a batch runs several files at once, and kept for the next batch.
// Everything here runs on the user-interface thread.
#pragma once

#include "Conversion.h"

#include <functional>
#include <memory>
#include <vector>

namespace tb {

class JobPool {
public:
    // Makes one more job with a codec of its own; null when none can be made.
    using Factory = std::function<std::shared_ptr<Conversion>()>;

    explicit JobPool(Conversion &first) { jobs_.push_back({&first, nullptr}); }
    // More jobs come from the factory, up to `limit` jobs in all.
    void SetFactory(Factory factory, int limit)
    {
        factory_ = std::move(factory);
        limit_ = limit;
    }
    // How many jobs can run at once.
    int Limit() const { return factory_ ? limit_ : 1; }
    // The job at index, made when it is first needed; null when it cannot be made.
    Conversion *Job(int index)
    {
        while (int(jobs_.size()) <= index && factory_ && int(jobs_.size()) < limit_) {
            std::shared_ptr<Conversion> made = factory_();
            if (!made)
                return nullptr;
            jobs_.push_back({made.get(), made});
        }
        return index < int(jobs_.size()) ? jobs_[size_t(index)].job : nullptr;
    }
    // The first job, which also answers the direction's questions (eligibility, lengths).
    Conversion &First() { return *jobs_.front().job; }
    int Made() const { return int(jobs_.size()); }

private:
    struct Entry {
        Conversion *job;
        std::shared_ptr<Conversion> owned;
    };
    std::vector<Entry> jobs_;
    Factory factory_;
    int limit_ = 1;
};

} // namespace tb
