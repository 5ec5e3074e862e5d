// Gives the widgets of one class their own accessible interface: what screen readers learn of
// them when Qt's own interface for their base class says too little.
#pragma once

#include <QAccessible>

namespace tb {

// From now on every widget of class Widget is seen through Interface (made as Interface(widget)).
// Registered with Qt once per program; a widget's constructor may call it each time.
template <class Widget, class Interface> void useAccessibleInterface()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString &className, QObject *object) -> QAccessibleInterface * {
            if (className != QLatin1String(Widget::staticMetaObject.className()))
                return nullptr;
            auto *widget = qobject_cast<Widget *>(object);
            return widget ? new Interface(widget) : nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace tb
