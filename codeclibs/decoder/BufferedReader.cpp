/*
 * Serves libmpg123's read and seek callbacks from a 64 KiB buffer over fd_. The library sees
 * offsets relative to origin_, while the reader works in file offsets. bufferEnd_ is both the fd's
 * offset and the end of the buffered bytes, so the current position is bufferEnd_ - filled_ +
 * next_. A seek inside the buffer only moves next_; any other seek lseeks and empties the buffer.
 */
#include "BufferedReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tb::decoder {

BufferedReader::BufferedReader(int fd, const std::atomic<bool> *cancel, off_t origin)
    : fd_(fd), cancel_(cancel), buffer_(BufferBytes), bufferEnd_(origin), origin_(origin)
{
    struct stat info {};
    // expectedEnd_ stays 0 for anything but a regular file, so the cut-short check never fires
    // there.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        expectedEnd_ = info.st_size;
}

ssize_t BufferedReader::read(void *self, void *to, size_t bytes)
{
    return static_cast<BufferedReader *>(self)->readSome(static_cast<uint8_t *>(to), bytes);
}

off_t BufferedReader::seek(void *self, off_t offset, int whence)
{
    auto *reader = static_cast<BufferedReader *>(self);
    // Only SEEK_SET is shifted by origin_: with origin 100, a seek to 0 lands on file offset 100
    // and reports 0.
    const off_t position = reader->seekTo(whence == SEEK_SET ? offset + reader->origin_ : offset, whence);
    // Only a SEEK_END seek can get here below origin_; the reader is put back at the stream's
    // start before failing.
    if (position >= 0 && position < reader->origin_) {
        // From the end to before the stream's beginning.
        reader->seekTo(reader->origin_, SEEK_SET);
        errno = EINVAL;
        return -1;
    }
    return position < 0 ? position : position - reader->origin_;
}

ssize_t BufferedReader::readSome(uint8_t *to, size_t bytes)
{
    if (cancel_ && *cancel_) {
        errno = ECANCELED;
        return -1;
    }
    size_t done = 0;
    while (done < bytes) {
        if (next_ == filled_) {
            ssize_t got;
            do {
                got = ::read(fd_, buffer_.data(), buffer_.size());
            } while (got < 0 && errno == EINTR);
            if (got < 0)
                return done > 0 ? static_cast<ssize_t>(done) : -1;
            // With a file of 1000 bytes at construction that is truncated to 600, the read at 600
            // returns 0 while 600 < 1000.
            if (got == 0 && bufferEnd_ < expectedEnd_) {
                // Shorter than it was: what was there is gone, so the stream is not whole.
                cutShort_ = true;
                if (done > 0)
                    break;
                errno = EIO;
                return -1;
            }
            if (got == 0)
                break; // end of file
            next_ = 0;
            filled_ = static_cast<size_t>(got);
            bufferEnd_ += got;
        }
        size_t take = std::min(bytes - done, filled_ - next_);
        std::memcpy(to + done, buffer_.data() + next_, take);
        next_ += take;
        done += take;
    }
    return static_cast<ssize_t>(done);
}

off_t BufferedReader::seekTo(off_t offset, int whence)
{
    // With bufferEnd_ 65636, filled_ 65536 and next_ 10, the buffer starts at 100 and the position
    // is 110.
    off_t bufferStart = bufferEnd_ - static_cast<off_t>(filled_);
    off_t current = bufferStart + static_cast<off_t>(next_);
    off_t target;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = current + offset;
    else {
        // From the end: the file decides.
        target = ::lseek(fd_, offset, SEEK_END);
        if (target < 0)
            return -1;
        next_ = filled_ = 0;
        bufferEnd_ = target;
        return target;
    }
    if (target < origin_) {
        errno = EINVAL;
        return -1;
    }
    // Reaching bufferEnd_ needs no lseek, because the fd already sits there.
    if (target >= bufferStart && target <= bufferEnd_) {
        next_ = static_cast<size_t>(target - bufferStart);
        return target;
    }
    if (::lseek(fd_, target, SEEK_SET) < 0)
        return -1;
    next_ = filled_ = 0;
    bufferEnd_ = target;
    return target;
}

} // namespace tb::decoder
