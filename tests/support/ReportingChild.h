// A helper program of an end-to-end test (an X server, a bus daemon) that writes one line on
// descriptor 3 once it is ready: its display number, its address. It dies with the test program
// (the signal given is sent to it when its parent goes), so nothing is left behind holding a
// display or the output ctest waits on.
#pragma once

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace tb::test {

struct ReportingChild {
    pid_t pid = -1;  // -1 when it could not be started
    QByteArray line; // without its line feed; empty when it ended before writing one
};

// quiet: its standard input and outputs go to /dev/null.
inline ReportingChild startReporting(std::initializer_list<const char *> argv, int deathSignal, bool quiet)
{
    ReportingChild child;
    std::vector<const char *> arguments(argv);
    arguments.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return child;
    const pid_t parent = getpid();
    child.pid = fork();
    if (child.pid == 0) {
        prctl(PR_SET_PDEATHSIG, deathSignal);
        if (getppid() != parent) // the parent went before the line above
            _exit(127);
        if (quiet) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        dup2(fds[1], 3);
        execvp(arguments[0], const_cast<char *const *>(arguments.data()));
        _exit(127);
    }
    close(fds[1]);
    // A signal may cut the wait short.
    char c = 0;
    while (child.pid > 0) {
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        child.line += c;
    }
    close(fds[0]);
    return child;
}

} // namespace tb::test
