/*
 * Writes raw bytes to a file descriptor with the POSIX calls, and asks the terminal for its width
 * when the descriptor is one.
 */
#include "Console.h"

#include "platform/PathBytes.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tb::cli {

Console::Console(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

int Console::Columns() const
{
    winsize size {};
    if (terminal_ && ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // Also returned when the descriptor is no terminal, when the query fails or when it reports
    // zero columns.
    return 80;
}

void Console::Write(const QByteArray &bytes) const
{
    const char *at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, at, size_t(left));
        // Retried when a signal interrupts it; any other failure ends the write without an error.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += written;
        left -= written;
    }
}

QByteArray Console::Path(const QString &path) { return pathToBytes(path); }

QByteArray Console::PathSays(const QString &path, const QString &text) { return Path(path) + ": " + text.toUtf8(); }

} // namespace tb::cli
