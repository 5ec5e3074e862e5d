#include "DurableOutputs.h"

#include "PathBytes.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tb {

namespace {
// 0 when the file (or folder) is on the disk or gone; the system's error number otherwise.
int flushToDisk(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // A file system that cannot flush a folder (or a file of this kind) keeps it as it can.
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
    while (!queue_.empty() || busy_) {
        hold.unlock();
        // The window repaints meanwhile; clicks wait until the batch has ended.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        hold.lock();
        wake_.wait_for(hold, std::chrono::milliseconds(5), [this] { return queue_.empty() && !busy_; });
    }
    QList<Failure> failures;
    failures.swap(failures_);
    return failures;
}

void DurableOutputs::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        const Entry entry = queue_.front();
        queue_.pop_front();
        busy_ = true;
        hold.unlock();
        const QByteArray path = pathToBytes(entry.path);
        int error = flushToDisk(path, 0);
        if (error == 0)
            error = flushToDisk(folderOf(path), O_DIRECTORY);
        hold.lock();
        busy_ = false;
        if (error != 0)
            failures_.append({entry.key, QStringLiteral("cannot save it to the disk: ") +
                                             QString::fromLocal8Bit(std::strerror(error))});
        wake_.notify_all();
    }
}

} // namespace tb
