/*
 * Runs an encoder on a worker thread fed by a request queue. The user-interface thread posts
 * Start, Abort and Quit requests and sets the suspend and terminate flags under lock_, waking the
 * worker through changed_. Execute parks while suspended, takes the waiting requests, and encodes
 * one frame per pass while an encoding runs. It posts progress, error and finish reports to the
 * window. Start blocks until the worker has published its kernel thread id, which SetPriority
 * uses, and the destructor terminates the worker and joins it.
 */
#include "EncodeThread.h"

#include <chrono>

namespace tb {

namespace {
// Each worker sets this on its own thread, so Current gives the worker there and null on any other
// thread.
thread_local TEncodeThread *currentWorker = nullptr;
// The wparam of ReportFinished for an encoding that was aborted or failed.
constexpr intptr_t Aborted = -1;
} // namespace

TEncodeThread::TEncodeThread(EncoderWork &work) : work_(work) {}

TEncodeThread::~TEncodeThread() { TerminateAndWait(); }

void TEncodeThread::Start()
{
    if (thread_.joinable())
        return;
    thread_ = std::thread([this] { Execute(); });
    // The thread's kernel id is needed for its priority; wait until it is known.
    std::unique_lock<std::mutex> hold(lock_);
    // It waits under lock_, the lock Execute holds to publish the id, so the wake-up cannot be
    // missed.
    changed_.wait(hold, [this] { return threadId_.load() != 0; });
}

void TEncodeThread::PostRequest(uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back({msg, wparam, lparam});
    }
    changed_.notify_all();
}

void TEncodeThread::Suspend()
{
    std::unique_lock<std::mutex> hold(lock_);
    suspendRequested_ = true;
    changed_.notify_all();
    // On the worker itself it does not wait, since it would be waiting for itself; it also stops
    // waiting once termination is asked.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        changed_.wait(hold, [this] { return parked_ || terminated_; });
}

void TEncodeThread::Resume()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        suspendRequested_ = false;
    }
    changed_.notify_all();
}

bool TEncodeThread::SetPriority(TThreadPriority priority) { return applyThreadPriority(threadId_.load(), priority); }

void TEncodeThread::TerminateAndWait() { TerminateAndWait(std::chrono::milliseconds::max()); }

bool TEncodeThread::TerminateAndWait(std::chrono::milliseconds limit)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        terminated_ = true;
    }
    changed_.notify_all();
    // Called on the worker itself, it only sets the flag, because a thread cannot join itself.
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
        return true;
    // A low-priority worker could wait long for the processor on a busy machine.
    if (threadId_.load() != 0)
        applyThreadPriority(threadId_.load(), tpNormal);
    if (limit != std::chrono::milliseconds::max()) {
        std::unique_lock<std::mutex> hold(lock_);
        // finished_ is set by Execute's exit guard, so this wait ends on either of Execute's ways
        // out.
        if (!changed_.wait_for(hold, limit, [this] { return finished_; })) {
            thread_.detach();
            return false;
        }
    }
    thread_.join();
    return true;
}

TEncodeThread *TEncodeThread::Current() { return currentWorker; }

bool TEncodeThread::StopPending()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (terminated_)
        return true;
    // An abort or quit still in the queue already counts, so the library's read callback can stop
    // before HandleRequests takes it.
    for (const Request &r : queue_)
        if (r.msg == RequestAbort || r.msg == RequestQuit)
            return true;
    return false;
}

void TEncodeThread::ParkIfSuspended()
{
    std::unique_lock<std::mutex> hold(lock_);
    // Termination wins over suspension, and it also wakes a parked worker below.
    if (!suspendRequested_ || terminated_)
        return;
    // Announced through changed_, so a waiting Suspend can return.
    parked_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return !suspendRequested_ || terminated_; });
    parked_ = false;
}

void TEncodeThread::WaitForRequest(int milliseconds)
{
    std::unique_lock<std::mutex> hold(lock_);
    // A request, a termination or a suspension ends the wait early; otherwise it times out and
    // Execute loops again.
    changed_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                      [this] { return !queue_.empty() || terminated_ || suspendRequested_; });
}

void TEncodeThread::CloseCoder()
{
    work_.CloseCoder();
    work_.EndCoder();
}

bool TEncodeThread::HandleRequests()
{
    for (;;) {
        Request r;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (queue_.empty())
                return true;
            r = queue_.front();
            queue_.pop_front();
        }
        if (r.msg == RequestStart) {
            // A Start that arrives while an encoding runs is ignored.
            if (started_)
                continue;
            totalFrames_ = static_cast<int32_t>(r.wparam);
            // Example: an lparam of 10 reports every 10th frame; 0 or less reports every frame,
            // which also keeps the modulo below off zero.
            progressInterval_ = r.lparam > 0 ? static_cast<int32_t>(r.lparam) : 1;
            framesDone_ = 0;
            started_ = true;
            Report(ReportProgress, 0, totalFrames_);
        } else if (r.msg == RequestAbort || r.msg == RequestQuit) {
            // Only an encoding that runs is closed and reported: a late abort that crosses the
            // end of its encoding must not finish the next one.
            const bool wasStarted = started_;
            if (wasStarted)
                CloseCoder();
            started_ = false;
            // Quit leaves without a finished report, and started_ is already false, so Execute
            // returns without its end-of-loop cleanup.
            if (r.msg == RequestQuit)
                return false;
            if (wasStarted)
                Report(ReportFinished, static_cast<uintptr_t>(Aborted), 0);
        }
    }
}

void TEncodeThread::Execute()
{
    // The guard's destructor sets finished_ whether Execute returns or breaks out of its loop.
    struct Finished {
        TEncodeThread &thread;
        ~Finished()
        {
            {
                std::lock_guard<std::mutex> hold(thread.lock_);
                thread.finished_ = true;
            }
            thread.changed_.notify_all();
        }
    } finished{*this};
    currentWorker = this;
    {
        std::lock_guard<std::mutex> hold(lock_);
        threadId_ = currentThreadId();
    }
    changed_.notify_all();
    // The worker keeps the priority it is given. Between encodings it sleeps until a request
    // comes, so lowering it there would save nothing, and a thread cannot raise its priority
    // again without the right to.

    for (;;) {
        // Parking comes before taking requests, so a suspended worker reads none.
        ParkIfSuspended();
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (terminated_)
                break;
        }
        if (!HandleRequests())
            return;
        if (!started_) {
            // A request wakes the worker at once; the time limit only bounds the wait.
            WaitForRequest(100);
            continue;
        }
        const int32_t result = work_.ProcessFrame();
        // Every frame counts, whatever its result.
        ++framesDone_;
        if (result == MPGE_OK) {
            // Example: with an interval of 10 and 95 frames, reports come at 10, 20 and so on up
            // to 90; the end then reports all 95.
            if (framesDone_ % progressInterval_ == 0)
                Report(ReportProgress, static_cast<uintptr_t>(framesDone_), totalFrames_);
            continue;
        }
        if (result == MPGE_FINISHED) {
            Report(ReportInputFinished, 0, 0);
            Report(ReportProgress, static_cast<uintptr_t>(totalFrames_), totalFrames_);
        } else {
            // The library's error code travels in wparam, cast through intptr_t so a negative code
            // survives.
            Report(ReportError, static_cast<uintptr_t>(static_cast<intptr_t>(result)), 0);
        }
        CloseCoder();
        started_ = false;
        // Only MPGE_FINISHED reports 0; any other result reports Aborted.
        Report(ReportFinished, result == MPGE_FINISHED ? 0 : static_cast<uintptr_t>(Aborted), 0);
        framesDone_ = 0;
    }
    // Asked to terminate in the middle of an encoding.
    if (started_) {
        CloseCoder();
        started_ = false;
        // An encoding cut short by termination is closed and reported with 0, the same value as a
        // normal end.
        Report(ReportFinished, 0, 0);
    }
}

} // namespace tb
