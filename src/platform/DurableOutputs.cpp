#include "DurableOutputs.h"

#include "PathBytes.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tb {

namespace {
// The system's error number, or 0 when all is well. A file system that cannot flush a folder (or
// a file of this kind) keeps it as well as it can, which is no failure.
int flushed(int result)
{
    const int error = result == 0 ? 0 : errno;
    return error == EINVAL || error == EROFS ? 0 : error;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : path.left(slash);
}
} // namespace

DurableOutputs::~DurableOutputs()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void DurableOutputs::add(const QString &key, const QString &path)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        queue_.push_back({key, path});
        if (!worker_.joinable())
            worker_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

QList<DurableOutputs::Failure> DurableOutputs::waitForAll()
{
    std::unique_lock<std::mutex> hold(lock_);
    waiting_ = true;
    wake_.notify_all();
    while (!queue_.empty() || busy_) {
        hold.unlock();
        // The window repaints meanwhile; clicks wait until the batch has ended.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        hold.lock();
        wake_.wait_for(hold, std::chrono::milliseconds(5), [this] { return queue_.empty() && !busy_; });
    }
    waiting_ = false;
    QList<Failure> failures;
    failures.swap(failures_);
    return failures;
}

// Everything queued is taken at once: the writing-out of all those files is started first, then
// each is waited for, so the disk takes them together and most waits find their file written
// already; each folder is flushed once, after its files.
void DurableOutputs::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        // Files come in quick succession: a moment's gathering lets one pass take many.
        wake_.wait_for(hold, GatherTime, [this] { return quit_ || waiting_; });
        std::deque<Entry> batch;
        batch.swap(queue_);
        busy_ = true;
        hold.unlock();
        QList<Failure> failed;
        std::vector<std::pair<const Entry *, int>> open; // entry, descriptor
        for (const Entry &entry : batch) {
            const int fd = ::open(pathToBytes(entry.path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0) {
                if (errno != ENOENT) // removed meanwhile: nothing to keep
                    failed.append({entry.key, reasonFor(errno)});
                continue;
            }
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            open.emplace_back(&entry, fd);
        }
        std::set<QByteArray> folders;
        for (const auto &[entry, fd] : open) {
            if (const int error = flushed(::fsync(fd)))
                failed.append({entry->key, reasonFor(error)});
            else
                folders.insert(folderOf(pathToBytes(entry->path)));
            ::close(fd);
        }
        for (const QByteArray &folder : folders) {
            const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const int error = fd < 0 ? errno : flushed(::fsync(fd));
            if (fd >= 0)
                ::close(fd);
            if (error != 0)
                for (const auto &[entry, unused] : open)
                    if (folderOf(pathToBytes(entry->path)) == folder)
                        failed.append({entry->key, reasonFor(error)});
        }
        hold.lock();
        busy_ = false;
        failures_.append(failed);
        wake_.notify_all();
    }
}

QString DurableOutputs::reasonFor(int error)
{
    return QStringLiteral("cannot save it to the disk: ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace tb
