/*
 * Show throttles updates by percent and time, and Hide resets the state; both reach Send, which
 * emits one Update signal carrying the application URI and the progress properties. A lastPercent_
 * of -1 means no bar is shown.
 */
#include "LauncherProgress.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace tb {

namespace {
// The launcher redraws at most this often.
constexpr qint64 MinIntervalMs = 250;
} // namespace

LauncherProgress::LauncherProgress(const QString &desktopFile, QDBusConnection bus)
    : appUri_(QStringLiteral("application://") + desktopFile), bus_(std::move(bus))
{
}

void LauncherProgress::Show(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The percent is floored, for example 0.4567 gives 45.
    const int percent = int(std::floor(fraction * 100));
    const bool first = lastPercent_ < 0;
    // After the first update, a call is skipped if its percent is unchanged or if less than 250 ms
    // have passed since the last one sent.
    if (!first && (percent == lastPercent_ || (sinceLast_.isValid() && sinceLast_.elapsed() < MinIntervalMs)))
        return;
    lastPercent_ = percent;
    sinceLast_.start();
    Send(fraction, true);
}

void LauncherProgress::Hide()
{
    // Hiding a bar that was never shown sends nothing.
    if (lastPercent_ < 0)
        return;
    // Setting the percent back to -1 makes the next Show count as a first update.
    lastPercent_ = -1;
    Send(0.0, false);
}

void LauncherProgress::Send(double fraction, bool visible)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(ObjectPath), QString::fromLatin1(Interface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), fraction);
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << appUri_ << properties;
    bus_.send(signal);
}

} // namespace tb
