// A private session bus (dbus-daemon) for a test: connections to it by name, and the environment
// that points a started program at it. Nothing of the desktop's own session bus is touched. The
// daemon has no service files, so nothing is activated on it, and it ends with the test program
// even when that one dies: it is told to (SIGKILL) when its parent goes, and it never holds the
// test's output open.
#pragma once

#include "support/ReportingChild.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/wait.h>

namespace tb::test {

class SessionBus {
public:
    SessionBus()
    {
        const QString config = folder_.write(
            "session.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                            "<busconfig><type>session</type><listen>unix:dir=" +
                                QFile::encodeName(folder_.path()) +
                                "</listen><auth>EXTERNAL</auth>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        const QByteArray configArgument = "--config-file=" + QFile::encodeName(config);
        const ReportingChild daemon = startReporting(
            {"dbus-daemon", configArgument.constData(), "--nofork", "--print-address=3"}, SIGKILL, true);
        pid_ = daemon.pid;
        address_ = QString::fromUtf8(daemon.line);
    }
    ~SessionBus()
    {
        for (const QString &name : names_)
            QDBusConnection::disconnectFromBus(name);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    bool running() const { return !address_.isEmpty(); }
    // Empty when the daemon did not start.
    const QString &address() const { return address_; }

    // A connection of its own to the private bus, closed when the bus goes.
    QDBusConnection connect(const QString &name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

    // The environment of a program on this bus and no other.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert("DBUS_SESSION_BUS_ADDRESS", address_);
        return env;
    }

private:
    TempDir folder_;
    pid_t pid_ = -1;
    QString address_;
    QStringList names_;
};

} // namespace tb::test
