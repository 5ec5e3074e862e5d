/*
 * Queues paths and unlinks them on one worker thread, which the first add() starts. Two counters,
 * asked_ and removed_, let callers wait for every request made so far. On destruction the worker
 * drains the queue before it is joined.
 */
#include "BackgroundRemoval.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace tb::codec {

namespace {
class Remover {
public:
    ~Remover()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    void add(std::string path)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            queue_.push_back(std::move(path));
            ++asked_;
            // The worker is started under the lock, so two first requests that race can never both
            // start a thread.
            if (!worker_.joinable())
                worker_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        // The target is taken once, so later requests don't lengthen this wait. One worker takes
        // paths in queue order, so removed_ reaching target means every earlier path is done.
        const uint64_t target = asked_;
        done_.wait(hold, [&] { return removed_ >= target; });
    }

private:
    // On the worker thread: what is queued is removed before the worker ends.
    void run()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return quit_ || !queue_.empty(); });
            // An empty queue here means quit_ was set. While paths remain, the loop goes on, so
            // nothing queued is dropped at shutdown.
            if (queue_.empty())
                return;
            const std::string path = std::move(queue_.front());
            queue_.pop_front();
            // The lock is released around the unlink, so callers of add() and wait() are not held
            // up by a slow removal.
            hold.unlock();
            ::unlink(path.c_str());
            hold.lock();
            ++removed_;
            done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::string> queue_;
    uint64_t asked_ = 0;
    uint64_t removed_ = 0;
    bool quit_ = false;
    std::thread worker_; // last: started once everything above exists
};

Remover &remover()
{
    // Built on the first call to remover().
    static Remover instance;
    return instance;
}
} // namespace

void removeLater(std::string path) { remover().add(std::move(path)); }

void waitForRemovals() { remover().wait(); }

} // namespace tb::codec
