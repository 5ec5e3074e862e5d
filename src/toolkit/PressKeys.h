// The keys that press a focused button, and how a control keeps the keys it uses from the
// window's shortcuts.
#pragma once

#include <QKeyEvent>

namespace tb {

// Space, Enter or Return (Select on some keyboards), with no modifier but the keypad's.
inline bool isPressKey(const QKeyEvent &event)
{
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

// Qt asks the focused control first whether a key with a shortcut is its own (ShortcutOverride);
// answers yes for the keys `keeps` names. Returns whether the event was such a question answered.
template <class Keeps> bool keepFromShortcuts(QEvent *event, Keeps keeps)
{
    if (event->type() != QEvent::ShortcutOverride || !keeps(*static_cast<QKeyEvent *>(event)))
        return false;
    event->accept();
    return true;
}

} // namespace tb
