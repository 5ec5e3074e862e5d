/*
 * Constructors only: each adaptor attaches to the object registered on the bus and keeps the
 * answer channel and the player it forwards to.
 */
#include "MprisAdaptors.h"

namespace tb {

MprisRootAdaptor::MprisRootAdaptor(QObject *parent, MprisCalls &calls, MprisPlayer &player)
    : QDBusAbstractAdaptor(parent), calls_(calls), player_(player)
{
}

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject *parent, MprisCalls &calls, MprisPlayer &player)
    : QDBusAbstractAdaptor(parent), calls_(calls), player_(player)
{
}

} // namespace tb
