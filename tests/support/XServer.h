// A virtual X server (Xvfb) for an end-to-end test program, and xdotool on its display.
#pragma once

#include "support/ReportingChild.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tb::test {

class XServer {
public:
    // The display number is the server's choice, read back through -displayfd.
    XServer()
    {
        // Test programs run side by side: two servers choosing their display at the same moment
        // can both try the same number, and the loser removes the winner's socket file on its
        // way to the next one. One choice at a time, across processes.
        const Choosing choosing;
        // A server that named its display but takes no clients is replaced by another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            start();
            if (display_.isEmpty() || run("xdpyinfo", {"-queryExtensions"}).contains("SHAPE"))
                break;
            stop();
        }
    }
    // A server on its way out still holds its display's socket for a moment: no other server
    // chooses a display until it is gone, or that one could take the number and lose the socket.
    ~XServer()
    {
        const Choosing choosing;
        stop();
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    const QString &display() const { return display_; }

    // Runs an X client (xdotool, xprop) on this display and returns what it printed.
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display_);
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        p.waitForFinished(60000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }
    QString xdotool(const QStringList &arguments) const { return run("xdotool", arguments); }

private:
    // Held while a server chooses its display or goes away, across processes.
    class Choosing {
    public:
        Choosing() : fd_(open("/tmp/tonebridge-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
        {
            if (fd_ >= 0)
                flock(fd_, LOCK_EX);
        }
        ~Choosing()
        {
            if (fd_ >= 0)
                close(fd_);
        }
        Choosing(const Choosing &) = delete;
        Choosing &operator=(const Choosing &) = delete;

    private:
        int fd_;
    };

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        display_.clear();
    }
    // -noreset: by default the server resets whenever its last client leaves (xdpyinfo above, the
    // AT-SPI launcher), and a client connecting during the reset is turned away.
    void start()
    {
        const ReportingChild xvfb = startReporting(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, SIGTERM, false);
        pid_ = xvfb.pid;
        if (!xvfb.line.isEmpty())
            display_ = ":" + QString::fromLatin1(xvfb.line);
    }

    pid_t pid_ = -1;
    QString display_;
};

} // namespace tb::test
