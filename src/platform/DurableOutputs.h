// Makes finished output files durable without holding up the work that made them: the files
// added are flushed to the disk (fsync), then their folders, on a thread of its own while the
// next files convert, a few at a time (what arrives within GatherTime goes in one pass, so the
// disk takes them together). A batch waits for it before it reports its files done, so a power
// cut after "converted" never leaves an empty or partial file under a final name.
//
// Threads: add(), waitForAll() and the destructor are called from the user-interface thread; the
// flushing runs on the object's own worker thread, started by the first add().
#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tb {

class DurableOutputs {
public:
    struct Failure {
        QString key;    // what the caller named the file by (the batch: its source)
        QString reason; // the system's words
    };

    DurableOutputs() = default;
    // Flushes what is still queued, then ends the worker.
    ~DurableOutputs();
    DurableOutputs(const DurableOutputs &) = delete;
    DurableOutputs &operator=(const DurableOutputs &) = delete;

    // Queues the file at `path`; a file that is gone by then is no failure.
    void add(const QString &key, const QString &path);
    // Returns once every file added so far is on the disk, processing the window's events (not the
    // user's input) meanwhile; gives the files that could not be made durable, and forgets them.
    QList<Failure> waitForAll();

private:
    struct Entry {
        QString key;
        QString path;
    };
    // On the worker thread.
    void run();
    static QString reasonFor(int error);

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    QList<Failure> failures_;
    bool busy_ = false;
    bool waiting_ = false; // waitForAll() is waiting: no more gathering
    bool quit_ = false;
    static constexpr std::chrono::milliseconds GatherTime{100};
    std::thread worker_; // last: started once everything above exists
};

} // namespace tb
