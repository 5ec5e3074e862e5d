// What assistive tools (screen readers over AT-SPI) learn of the skin's controls: a hover button
// is a push button named by its hint, a bitmap slider a slider with its value and range.
#pragma once

#include <QAccessibleWidget>

namespace tb {

class TepMorphButton;
class TepBMPSlider;

// Registers the interfaces with Qt's accessibility; the controls call it when made.
void installSkinAccessibility();

class MorphButtonAccessible : public QAccessibleWidget {
public:
    explicit MorphButtonAccessible(TepMorphButton *button);
    QString text(QAccessible::Text t) const override;
    // The skin shows the button's picture while its widget is hidden: the button is on the
    // screen whenever its window is.
    QAccessible::State state() const override;
    QRect rect() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    TepMorphButton *button() const;
};

class BMPSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BMPSliderAccessible(TepBMPSlider *slider);
    void *interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    // The thumb is part of the slider, not a control of its own.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

    QVariant currentValue() const override;
    // A value set by a tool moves the slider as the user does, through the window's handlers.
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TepBMPSlider *slider() const;
};

} // namespace tb
