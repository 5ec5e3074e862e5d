/*
 * Puts the player on the session bus. The constructor builds both adaptors, registers the object
 * and then a name, and only once a name is held does it tie the core's change signals to a
 * zero-interval single-shot timer. That timer turns a burst of signals into one Announce, which
 * compares the Player properties with the last announced map and sends only the differences in
 * PropertiesChanged. Answer flushes any pending announcement before it replies, so the changes a
 * command made are signalled before its caller hears back.
 */
#include "MprisService.h"

#include "core/ApplicationCore.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QStringList>

namespace tb {

MprisService::MprisService(ApplicationCore &core, std::function<void()> raise, QDBusConnection bus)
    : player_(core, std::move(raise)), bus_(std::move(bus))
{
    // With no bus connection nothing is registered and busName_ stays empty, so the destructor
    // unregisters nothing.
    if (!bus_.isConnected())
        return;
    // Both adaptors are children of this object; only the Player one is kept, to emit Seeked.
    new MprisRootAdaptor(this, *this, player_);
    playerAdaptor_ = new MprisPlayerAdaptor(this, *this, player_);
    // The object answers before its name is seen.
    if (!bus_.registerObject(QString::fromLatin1(ObjectPath), this, QDBusConnection::ExportAdaptors))
        return;
    // A Tonebridge started from another folder may hold the name: then one of its own.
    const QString name = QString::fromLatin1(ServiceName);
    // The shared name is tried first, then one with the process id, e.g.
    // org.mpris.MediaPlayer2.tonebridge.instance4321 for process 4321.
    for (const QString &candidate :
         {name, name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        if (bus_.registerService(candidate)) {
            busName_ = candidate;
            break;
        }
    }
    // Without a name the registered object is withdrawn, leaving the service off the bus as if
    // none were connected.
    if (busName_.isEmpty()) {
        bus_.unregisterObject(QString::fromLatin1(ObjectPath));
        return;
    }

    // The starting values are the baseline, so the first announcement carries only what changed
    // after construction.
    announced_ = player_.AnnouncedProperties();
    pendingChanges_.setSingleShot(true);
    pendingChanges_.setInterval(0);
    links_.on(&pendingChanges_, &QTimer::timeout, this, [this] { Announce(); });
    // Restarting a timer that is already running still gives one timeout, so several signals in
    // one pass of the event loop produce one Announce.
    const auto changed = [this] { pendingChanges_.start(); };
    links_.connect(&core, &ApplicationCore::playerChanged, this, changed);
    links_.connect(&core, &ApplicationCore::activityStateChanged, this, changed);
    links_.connect(&core, &ApplicationCore::volumeChanged, this, changed);
    links_.connect(&core, &ApplicationCore::optionsChanged, this, changed);
    // The core reports milliseconds and Seeked takes microseconds, so a jump to 1500 ms is sent as
    // 1500000.
    links_.connect(&core, &ApplicationCore::playerSeeked, this,
                   [this](qint64 milliseconds) { emit playerAdaptor_->Seeked(milliseconds * 1000); });
}

MprisService::~MprisService()
{
    // The links are cut first so that no signal restarts the timer or emits Seeked while the
    // service leaves the bus.
    links_.clear();
    if (!busName_.isEmpty()) {
        bus_.unregisterService(busName_);
        bus_.unregisterObject(QString::fromLatin1(ObjectPath));
    }
}

void MprisService::Answer(const MprisPlayer::Answer &answer)
{
    if (pendingChanges_.isActive()) {
        pendingChanges_.stop();
        Announce();
    }
    // Only a refused call that arrived over the bus gets an error reply; with no refusal, Qt sends
    // the normal reply.
    if (answer && calledFromDBus())
        sendErrorReply(answer->name, answer->text);
}

void MprisService::Announce()
{
    const QVariantMap now = player_.AnnouncedProperties();
    QVariantMap changed;
    // A key missing from announced_ yields an invalid QVariant, which differs from any value, so a
    // new property counts as changed.
    for (auto property = now.cbegin(); property != now.cend(); ++property)
        if (announced_.value(property.key()) != property.value())
            changed.insert(property.key(), property.value());
    announced_ = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(ObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The arguments follow PropertiesChanged: the interface name, the changed values, then an
    // empty list of invalidated names.
    signal << QString::fromLatin1(PlayerInterface) << changed << QStringList();
    bus_.send(signal);
}

} // namespace tb
