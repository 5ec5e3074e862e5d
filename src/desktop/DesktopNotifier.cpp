/*
 * Sends each note as one Notify call to the notification service and returns at once; a bus that
 * is not connected drops the note.
 */
#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace tb {

DesktopNotifier::DesktopNotifier(const QString &desktopEntry, QDBusConnection bus)
    : desktopEntry_(desktopEntry), bus_(std::move(bus))
{
}

void DesktopNotifier::Notify(const QString &summary, const QString &body)
{
    // Without a session bus there is nobody to tell, and no error is raised.
    if (!bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(Path),
                                                       QString::fromLatin1(Service), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    // Notify's arguments, in order: application name, id 0 for a new note, icon, summary, body, no
    // actions, hints, and -1 for the server's default timeout.
    call << QStringLiteral("Tonebridge") << uint(0) << desktopEntry_ << summary << body << QStringList() << hints
         << int(-1);
    // Nobody waits for the answer: a desktop without the service simply shows nothing.
    call.setAutoStartService(false);
    // The pending reply is dropped, so answers and errors are ignored.
    bus_.asyncCall(call);
}

} // namespace tb
