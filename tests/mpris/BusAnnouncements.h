// A client's ear on the MPRIS object of a session bus: what PropertiesChanged announced for the
// Player interface, and the positions Seeked announced.
#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <vector>

namespace tb::test {

// A dictionary as it comes off the bus.
inline QVariantMap mapOf(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

class BusAnnouncements : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;   // of org.mpris.MediaPlayer2.Player, in order
    std::vector<qlonglong> seeks; // (an empty QList of numbers cannot be compared under the sanitizer)

public slots:
    void propertiesChanged(const QDBusMessage &message)
    {
        if (message.arguments().value(0).toString() == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes << mapOf(message.arguments().value(1));
    }
    void seeked(const QDBusMessage &message) { seeks.push_back(message.arguments().value(0).toLongLong()); }
};

} // namespace tb::test
