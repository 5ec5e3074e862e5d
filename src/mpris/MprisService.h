// The player on the session bus, as desktop media controls, media keys and playerctl see it: the
// name org.mpris.MediaPlayer2.tonebridge (".instance" and the process id added when another
// Tonebridge holds it) with the MPRIS root and Player interfaces at /org/mpris/MediaPlayer2.
// A view of the application core, like the main window: commands go to the core's player, and
// every change of what the interfaces show is announced with PropertiesChanged (Qt does not do
// that by itself), a jump of the position with Seeked. Without a session bus it publishes nothing
// and fails nothing.
// User-interface thread only.
#pragma once

#include "MprisAdaptors.h"
#include "MprisPlayer.h"
#include "appstate/EventLink.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <functional>

namespace tb {

class ApplicationCore;

// The object registered on the bus. Qt hands the call being delivered to an adaptor's parent,
// so this object, as the QDBusContext, answers for the adaptors.
class MprisService : public QObject, protected QDBusContext, private MprisCalls {
    Q_OBJECT
public:
    static constexpr const char *ServiceName = "org.mpris.MediaPlayer2.tonebridge";
    static constexpr const char *ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char *PlayerInterface = "org.mpris.MediaPlayer2.Player";

    // raise brings the main window forward.
    MprisService(ApplicationCore &core, std::function<void()> raise,
                 QDBusConnection bus = QDBusConnection::sessionBus());
    ~MprisService() override;

    // The name owned on the bus; empty when the service is not on one.
    const QString &BusName() const { return busName_; }

private:
    void Answer(const MprisPlayer::Answer &answer) override;
    // Sends PropertiesChanged with what differs from the last announcement.
    void Announce();

    MprisPlayer player_;
    QDBusConnection bus_;
    MprisPlayerAdaptor *playerAdaptor_ = nullptr; // a child of this object
    QString busName_;
    QVariantMap announced_;
    // Changes arrive in bursts (a Play changes the activity, the file and its status): one
    // announcement follows each burst, once the program is back in its event loop.
    QTimer pendingChanges_;
    // Last, so it goes first.
    EventLink links_;
};

} // namespace tb
