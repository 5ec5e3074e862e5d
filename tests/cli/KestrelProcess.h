// The real program started as `kestrel --convert ...` by the tests: arguments as bytes (names that
// are not UTF-8 included), no display, no sound setting and no Qt platform in its environment,
// standard error read apart from standard output, or all three on a pseudo-terminal. The process
// is killed when the object goes, whatever the test asserted before.
#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tb::test {

class KestrelProcess {
public:
    struct Setup {
        QByteArray programFolder;  // where its options file is (TONEBRIDGE_PROGRAM_FOLDER)
        QByteArray workingFolder;
        bool terminal = false;     // standard input, output and error on one pseudo-terminal
        // Variables set for it (an empty value removes the variable).
        std::map<QByteArray, QByteArray> environment;
        QByteArray program;        // by default the kestrel beside the test program
    };

    KestrelProcess(const std::vector<QByteArray> &arguments, const Setup &setup)
    {
        const QByteArray program = setup.program.isEmpty() ? (executableFolder() + "kestrel").toUtf8() : setup.program;
        std::vector<QByteArray> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::map<QByteArray, QByteArray> env;
        for (char **e = environ; *e; ++e) {
            const QByteArray entry(*e);
            const qsizetype eq = entry.indexOf('=');
            if (eq > 0)
                env[entry.left(eq)] = entry.mid(eq + 1);
        }
        // Nothing graphical and no sound: the converter must not need them.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TONEBRIDGE_AUDIO"})
            env.erase(name);
        env["TONEBRIDGE_PROGRAM_FOLDER"] = setup.programFolder;
        for (const auto &[name, value] : setup.environment) {
            if (value.isEmpty())
                env.erase(name);
            else
                env[name] = value;
        }
        std::vector<QByteArray> envStrings;
        for (const auto &[name, value] : env)
            envStrings.push_back(name + "=" + value);
        // Everything the child needs is made before the fork: after it, only exec.
        std::vector<char *> argp, envp;
        for (QByteArray &a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (QByteArray &e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const QByteArray folder = setup.workingFolder;

        if (setup.terminal) {
            winsize size{};
            size.ws_col = 100;
            size.ws_row = 30;
            int master = -1;
            pid_ = ::forkpty(&master, nullptr, nullptr, &size);
            if (pid_ == 0)
                execChild(folder, argp, envp);
            terminal_ = master;
            return;
        }
        int outPipe[2], errPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int nothing = ::open("/dev/null", O_RDONLY);
            ::dup2(nothing, 0);
            ::dup2(outPipe[1], 1);
            ::dup2(errPipe[1], 2);
            execChild(folder, argp, envp);
        }
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
    }

    ~KestrelProcess()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {outFd_, errFd_, terminal_})
            if (fd >= 0)
                ::close(fd);
    }
    KestrelProcess(const KestrelProcess &) = delete;
    KestrelProcess &operator=(const KestrelProcess &) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) const { ::kill(pid_, number); }
    // Bytes for its standard input: the terminal (keys as typed), or nothing without one.
    void type(const QByteArray &bytes) const
    {
        if (terminal_ >= 0)
            [[maybe_unused]] const ssize_t written = ::write(terminal_, bytes.constData(), size_t(bytes.size()));
    }

    // Reads what it writes until done() holds; false when it ended (or the guard ran out) first.
    // The guard only keeps a broken build from hanging the suite.
    bool waitFor(const std::function<bool()> &done, int guardMs = 300000)
    {
        QElapsedTimer guard;
        guard.start();
        while (!done()) {
            if (!pump(20) || guard.elapsed() > guardMs)
                return done();
        }
        return true;
    }
    // Reads until it ends; its exit status, or 128 + the signal that ended it.
    int wait(int guardMs = 600000)
    {
        QElapsedTimer guard;
        guard.start();
        while (pump(50) && guard.elapsed() < guardMs) {
        }
        if (ended_)
            return status_;
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        ended_ = true;
        return status_ = -1;
    }

    QByteArray out; // standard output (empty on a terminal, where everything is in err)
    QByteArray err; // standard error, or all the terminal showed
    // err as lines, without their ends.
    QList<QByteArray> errLines() const
    {
        QList<QByteArray> lines = err.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    [[noreturn]] static void execChild(const QByteArray &folder, std::vector<char *> &argp, std::vector<char *> &envp)
    {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.isEmpty() && ::chdir(folder.constData()) != 0)
            ::_exit(126);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }

    // Reads what is there (waiting up to timeoutMs); false once the process has ended and
    // everything it wrote is read.
    bool pump(int timeoutMs)
    {
        pollfd fds[3];
        int *owners[3];
        nfds_t count = 0;
        QByteArray *sinks[3];
        for (auto [fd, sink] : {std::pair{&outFd_, &out}, std::pair{&errFd_, &err}, std::pair{&terminal_, &err}}) {
            if (*fd >= 0) {
                fds[count] = {*fd, POLLIN, 0};
                owners[count] = fd;
                sinks[count] = sink;
                ++count;
            }
        }
        if (count > 0 && ::poll(fds, count, timeoutMs) > 0) {
            for (nfds_t i = 0; i < count; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[8192];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->append(buffer, n);
                } else if (n == 0 || errno != EINTR) {
                    // The end of a pipe, or EIO once the terminal's last user has gone.
                    ::close(*owners[i]);
                    *owners[i] = -1;
                }
            }
        }
        if (outFd_ < 0 && errFd_ < 0 && terminal_ < 0 && !ended_) {
            int raw = 0;
            ::waitpid(pid_, &raw, 0);
            ended_ = true;
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
        }
        return !ended_;
    }

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1, terminal_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

} // namespace tb::test
