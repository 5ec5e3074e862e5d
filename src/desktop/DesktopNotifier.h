// A note on the desktop (org.freedesktop.Notifications on the session bus), sent without
// waiting for an answer. Without a session bus or a notification service nothing shows and
// nothing fails. Runs on the user-interface thread.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace tb {

class DesktopNotifier {
public:
    // desktopEntry: the program's desktop entry without ".desktop", for the icon and the name.
    explicit DesktopNotifier(const QString &desktopEntry, QDBusConnection bus = QDBusConnection::sessionBus());
    void Notify(const QString &summary, const QString &body);

    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";

private:
    QString desktopEntry_;
    QDBusConnection bus_;
};

} // namespace tb
