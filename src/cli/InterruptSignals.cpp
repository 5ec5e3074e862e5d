/*
 * Turns SIGINT, SIGTERM and SIGHUP into calls in the event loop through a pipe. The handler writes
 * the signal's number as one byte. Drain reads every pending byte, keeps the first signal and
 * hands each one to the callback; it runs when the socket notifier sees the read end ready, or
 * when Arrived is called. The constructor saves the previous handlers and the destructor puts them
 * back.
 */
#include "InterruptSignals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tb::cli {

namespace {
constexpr std::array<int, 3> Handled{SIGINT, SIGTERM, SIGHUP};
// The pipe's ends; the write end is all the handler touches.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[Handled.size()];
struct sigaction previousPipe;

// The write may change errno, and the code the signal interrupted may read errno right after, so
// its value is put back.
extern "C" void onSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe drops the byte: enough signals are waiting to be seen already.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}
} // namespace

InterruptSignals::InterruptSignals(std::function<void(int)> interrupted) : interrupted_(std::move(interrupted))
{
    // Both ends are non-blocking: a full pipe makes the handler's write fail instead of block, and
    // Drain's read ends with an error once the pipe is empty instead of waiting.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot make the signal pipe");
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes slow system calls cut by these signals instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &action, &previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });
}

InterruptSignals::~InterruptSignals()
{
    // The notifier goes first, so it stops watching the read end before that end is closed.
    notifier_.reset();
    for (size_t i = 0; i < Handled.size(); ++i)
        ::sigaction(Handled[i], &previous[i], nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

int InterruptSignals::Arrived()
{
    Drain();
    return first_;
}

void InterruptSignals::Drain()
{
    unsigned char received[16];
    ssize_t count;
    // Reads up to 16 bytes at a time until read returns 0 or fails, which it does on the emptied
    // non-blocking pipe.
    while ((count = ::read(pipeEnds[0], received, sizeof received)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            // Only the earliest signal is kept here; every later one still reaches the callback.
            if (first_ == 0)
                first_ = received[i];
            if (interrupted_)
                interrupted_(received[i]);
        }
    }
}

} // namespace tb::cli
