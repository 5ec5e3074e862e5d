#include "ReplacingFile.h"

#include "BackgroundRemoval.h"
#include "Temporaries.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tb::codec {

namespace {
// The permissions a newly created file would get: 0666 less the process's umask, read without
// changing it (umask() itself is not safe while other threads create files).
mode_t newFileMode()
{
    mode_t mask = 022;
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name to replace for `path`: links the user made are followed, one by one; the first link
// made by someone else (or the first name that is not a link) ends the walk. False with `error`
// set for a loop of links.
bool resolveOwnLinks(const std::string &path, std::string &resolved, int &error)
{
    constexpr int MaxLinks = 40; // as the system allows in one path
    const uid_t me = ::geteuid();
    resolved = path;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || info.st_uid != me)
            return true;
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(resolved.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<size_t>(length) >= target.size())
            return true; // changed meanwhile: replace the name itself
        target.resize(static_cast<size_t>(length));
        resolved = target.starts_with('/') ? target : folderOf(resolved) + target;
    }
    error = ELOOP;
    return false;
}

// Writes the folder's entries to the disk; file systems that cannot do this for a folder say so,
// and the file is then as durable as they make it.
void syncFolder(const std::string &path)
{
    const std::string folder = folderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool replaceable(const struct stat &info) { return S_ISREG(info.st_mode) || S_ISLNK(info.st_mode); }
} // namespace

ReplacingFile::~ReplacingFile() { abandon(); }

bool ReplacingFile::failWith(int error)
{
    return failWith(error, std::strerror(error));
}

bool ReplacingFile::failWith(int error, const std::string &text)
{
    errorNumber_ = error;
    error_ = text;
    return false;
}

bool ReplacingFile::create(const std::string &destination)
{
    abandon();
    error_.clear();
    errorNumber_ = 0;
    foreignLink_ = false;
    int loop = 0;
    if (!resolveOwnLinks(destination, destination_, loop))
        return failWith(loop);
    mode_t mode = newFileMode();
    struct stat info {};
    if (::lstat(destination_.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            foreignLink_ = true; // replaced itself, never followed
        } else if (S_ISDIR(info.st_mode)) {
            return failWith(EISDIR);
        } else if (!S_ISREG(info.st_mode)) {
            return failWith(0, "not a regular file");
        } else {
            // A read-only file stays as it is, also for a user whom the system would let replace it.
            if ((info.st_mode & 0222) == 0 || ::access(destination_.c_str(), W_OK) != 0)
                return failWith(EACCES);
            mode = info.st_mode & 07777;
        }
    } else if (errno != ENOENT) {
        return failWith(errno);
    }

    // A hidden name in the same folder, so the rename stays within one file system.
    std::string temporary = temporaryTemplate(folderOf(destination_), nameOf(destination_));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failWith(errno);
    if (::fchmod(fd, mode) != 0 || !(stream_ = ::fdopen(fd, "wb"))) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return failWith(error);
    }
    temporary_ = std::move(temporary);
    return true;
}

bool ReplacingFile::commit()
{
    if (!stream_)
        return true;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int error = ok ? 0 : errno;
    if (ok && durable_ && ::fsync(::fileno(stream_)) != 0) {
        ok = false;
        error = errno;
    }
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        error = errno;
    }
    stream_ = nullptr;
    if (!ok)
        failWith(error != 0 ? error : EIO);
    else
        ok = replaceDestination();
    if (!ok)
        ::unlink(temporary_.c_str());
    temporary_.clear();
    return ok;
}

// The complete temporary takes the destination's name. An existing file is swapped with it in one
// step (renameat2 RENAME_EXCHANGE) rather than renamed over: a rename over a file makes ext4 write
// the new file out and free the old one's blocks before it returns, which would hold the writer
// up for tens of milliseconds. The old file, now under the temporary name, goes on another thread
// (a crash before that leaves it as an orphaned temporary, removed at the next start).
bool ReplacingFile::replaceDestination()
{
    struct stat existing {};
    if (::lstat(destination_.c_str(), &existing) == 0 && replaceable(existing)) {
        if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) == 0) {
            struct stat swapped {};
            if (::lstat(temporary_.c_str(), &swapped) != 0 || !replaceable(swapped)) {
                // Something else than a file took the name meanwhile: it gets its name back.
                ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE);
                return failWith(EEXIST, "the destination changed while it was written");
            }
            if (durable_) {
                syncFolder(destination_);
                ::unlink(temporary_.c_str());
            } else {
                removeLater(temporary_);
            }
            return true;
        }
        // File systems without the exchange, or a name gone meanwhile, take a plain rename.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOENT && errno != EOPNOTSUPP)
            return failRename(errno);
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
        return failRename(errno);
    if (durable_)
        syncFolder(destination_);
    return true;
}

bool ReplacingFile::failRename(int error)
{
    if (foreignLink_ && (error == EPERM || error == EACCES))
        return failWith(error, std::string("the destination is a link owned by another user: ") + std::strerror(error));
    return failWith(error);
}

void ReplacingFile::abandon()
{
    if (!stream_)
        return;
    std::fclose(stream_);
    stream_ = nullptr;
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

} // namespace tb::codec
