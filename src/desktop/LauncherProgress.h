// The progress of a batch on the desktop's launcher (the dock or task bar entry): the
// com.canonical.Unity.LauncherEntry signal that KDE Plasma and Ubuntu's dock honour, sent on the
// session bus. Without a session bus nothing is sent and nothing fails.
// Runs on the user-interface thread.
#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QString>

namespace tb {

class LauncherProgress {
public:
    // desktopFile: the program's desktop entry, e.g. "org.tonebridge.Tonebridge.desktop".
    explicit LauncherProgress(const QString &desktopFile,
                              QDBusConnection bus = QDBusConnection::sessionBus());

    // A fraction 0 .. 1 shows the bar; updates closer than a display rate are left out, except
    // the first and the last.
    void Show(double fraction);
    void Hide();

    static constexpr const char *Interface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *ObjectPath = "/org/tonebridge/Tonebridge/LauncherEntry";

private:
    void Send(double fraction, bool visible);

    QString appUri_;
    QDBusConnection bus_;
    QElapsedTimer sinceLast_;
    int lastPercent_ = -1;
};

} // namespace tb
