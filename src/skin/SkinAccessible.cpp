/*
 * Gives the skin's hover buttons and bitmap sliders accessibility interfaces that Qt's own widgets
 * would not supply. A button reports its hint as its name and its shortcut as its key binding. It
 * reports itself on screen and focusable even while hidden over its picture, and it answers press
 * and focus actions through click and takeFocus. A slider exposes the value interface, so
 * assistive tools can read its value and range and can move or step it as a user would.
 */
#include "SkinAccessible.h"

#include "BMPSlider.h"
#include "MorphButton.h"
#include "toolkit/AccessibleFactory.h"

namespace tb {

void installSkinAccessibility()
{
    // Registers each interface class for its widget type, so Qt builds these interfaces for every
    // instance.
    useAccessibleInterface<TepMorphButton, MorphButtonAccessible>();
    useAccessibleInterface<TepBMPSlider, BMPSliderAccessible>();
}

MorphButtonAccessible::MorphButtonAccessible(TepMorphButton *button) : QAccessibleWidget(button, QAccessible::Button)
{
}

TepMorphButton *MorphButtonAccessible::button() const { return static_cast<TepMorphButton *>(widget()); }

QString MorphButtonAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        // An explicit accessible name takes precedence, and the hint is used only when none is
        // set.
        return widget()->accessibleName().isEmpty() ? button()->Hint() : widget()->accessibleName();
    case QAccessible::Description:
        // The tooltip would only repeat the name; the shortcut is the button's key binding.
        return widget()->accessibleDescription();
    case QAccessible::Accelerator:
        return button()->ShortcutText();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State MorphButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    const QWidget *window = widget()->window();
    // A button hidden over its picture would otherwise be reported invisible. While its window is
    // shown and not minimized, the button counts as on screen.
    if (window->isVisible() && !window->isMinimized()) {
        state.invisible = false;
        state.offscreen = false;
    }
    // Focusable whenever enabled, hidden or not, because takeFocus shows the button first.
    state.focusable = widget()->isEnabled();
    // pressed() covers both a held mouse button and a held Space or Enter.
    state.pressed = button()->pressed();
    return state;
}

QRect MorphButtonAccessible::rect() const
{
    // Built from the position and size rather than from visibility, so a hidden button still
    // reports where it sits.
    return QRect(widget()->mapToGlobal(QPoint(0, 0)), widget()->size());
}

QStringList MorphButtonAccessible::actionNames() const { return {pressAction(), setFocusAction()}; }

void MorphButtonAccessible::doAction(const QString &actionName)
{
    // click() does nothing when the button is disabled or already held down.
    if (actionName == pressAction())
        button()->click();
    else if (actionName == setFocusAction())
        button()->takeFocus(Qt::OtherFocusReason);
}

QStringList MorphButtonAccessible::keyBindingsForAction(const QString &actionName) const
{
    // Only the press action has a binding, and only when a shortcut is set.
    if (actionName == pressAction() && !button()->ShortcutText().isEmpty())
        return {button()->ShortcutText()};
    return {};
}

BMPSliderAccessible::BMPSliderAccessible(TepBMPSlider *slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

TepBMPSlider *BMPSliderAccessible::slider() const { return static_cast<TepBMPSlider *>(widget()); }

void *BMPSliderAccessible::interface_cast(QAccessible::InterfaceType t)
{
    // Answering the value query with this object lets tools use currentValue and the other value
    // functions below.
    if (t == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString BMPSliderAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return QString::number(slider()->Value());
    return QAccessibleWidget::text(t);
}

QStringList BMPSliderAccessible::actionNames() const
{
    return {increaseAction(), decreaseAction(), setFocusAction()};
}

void BMPSliderAccessible::doAction(const QString &actionName)
{
    if (actionName == increaseAction())
        slider()->StepByUser(true);
    else if (actionName == decreaseAction())
        slider()->StepByUser(false);
    else
        QAccessibleWidget::doAction(actionName);
}

QVariant BMPSliderAccessible::currentValue() const { return slider()->Value(); }
// QVariant::toInt yields 0 for a value that does not convert to a number.
void BMPSliderAccessible::setCurrentValue(const QVariant &value) { slider()->MoveByUser(value.toInt()); }
QVariant BMPSliderAccessible::maximumValue() const { return slider()->MaxValue(); }
QVariant BMPSliderAccessible::minimumValue() const { return slider()->MinValue(); }
// One increment of the slider is reported as the smallest step.
QVariant BMPSliderAccessible::minimumStepSize() const { return slider()->Increment(); }

} // namespace tb
