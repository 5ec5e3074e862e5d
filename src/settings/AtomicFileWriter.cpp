/*
 * Turns system error numbers into the run-time library's messages, and writes a whole file through
 * a replacing file in three steps: create it durable, write every byte through its descriptor,
 * then commit. Any failure on the way throws EInOutError, whose text is the message, a line break
 * and the displayed path.
 */
#include "AtomicFileWriter.h"

#include "platform/Exception.h"
#include "platform/PathBytes.h"
#include "common/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tb {

QString runtimeErrorText(int error)
{
    // Related error numbers share one text, so EROFS and EPERM both read as "File access denied";
    // any other number falls back to the C library's own message.
    switch (error) {
    case ENOENT:
        return QStringLiteral("File not found");
    case ENOTDIR:
        return QStringLiteral("Path not found");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return QStringLiteral("File access denied");
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Disk full");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many open files");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString fileErrorText(const QString &text, const QString &path) { return text + QLatin1Char('\n') + displayPath(path); }

QString fileErrorText(int error, const QString &path) { return fileErrorText(runtimeErrorText(error), path); }

namespace {
bool writeAll(int fd, const char *data, size_t size, size_t bufferSize)
{
    // Each call writes at most bufferSize bytes and the loop moves on by what the call took, so a
    // short write is finished on the next pass; EINTR retries the same piece, and any other error
    // returns false with errno still set.
    while (size > 0) {
        size_t piece = std::min(size, bufferSize);
        ssize_t written = ::write(fd, data, piece);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

[[noreturn]] void fail(const codec::ReplacingFile &file, const QString &path)
{
    // A failure without a system error number carries its own words.
    if (file.errorNumber() == 0)
        throw EInOutError(fileErrorText(QString::fromStdString(file.error()), path));
    throw EInOutError(fileErrorText(file.errorNumber(), path));
}
} // namespace

void writeFileAtomically(const QString &path, const std::string &content, size_t bufferSize)
{
    codec::ReplacingFile file;
    file.setDurable(true);
    if (!file.create(pathToStdBytes(path)))
        fail(file, path);
    if (!writeAll(::fileno(file.stream()), content.data(), content.size(), bufferSize)) {
        // errno is copied before abandon runs, so the error reported is the write's own.
        const int error = errno;
        file.abandon();
        throw EInOutError(fileErrorText(error, path));
    }
    if (!file.commit())
        fail(file, path);
}

} // namespace tb
