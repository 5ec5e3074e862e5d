#include "TabButton.h"

#include "AccessibleFactory.h"
#include "PressKeys.h"

#include <QKeyEvent>

namespace tb {

TTabButton::TTabButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    useAccessibleInterface<TTabButton, TabButtonAccessible>();
    // Tab reaches it; a click leaves the focus where it was, as on a tab bar.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(caption);
}

void TTabButton::setPage(QWidget *page)
{
    if (page_)
        page_->removeEventFilter(this);
    page_ = page;
    if (page_)
        page_->installEventFilter(this);
}

void TTabButton::setShortcutText(const QString &keys)
{
    setToolTip(keys.isEmpty() ? text() : text() + " (" + keys + ")");
}

bool TTabButton::event(QEvent *event)
{
    return keepFromShortcuts(event, isPressKey) || QPushButton::event(event);
}

void TTabButton::keyPressEvent(QKeyEvent *event)
{
    // Space is the push button's own (down on the press, click on the release); Enter clicks.
    if (isPressKey(*event) && event->key() != Qt::Key_Space) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

bool TTabButton::eventFilter(QObject *watched, QEvent *event)
{
    // The page comes in front or goes behind: the tab is selected or no longer.
    if (watched == page_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        QAccessible::isActive()) {
        QAccessible::State selected;
        selected.selected = true;
        QAccessibleStateChangeEvent changed(this, selected);
        QAccessible::updateAccessibility(&changed);
    }
    return false;
}

TabButtonAccessible::TabButtonAccessible(TTabButton *tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

TTabButton *TabButtonAccessible::tab() const { return static_cast<TTabButton *>(widget()); }

QString TabButtonAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QString(tab()->text()).remove(QLatin1Char('&'));
    if (t == QAccessible::Description)
        return widget()->accessibleDescription();
    return QAccessibleWidget::text(t);
}

QAccessible::State TabButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = tab()->isCurrent();
    return state;
}

QStringList TabButtonAccessible::actionNames() const { return {pressAction(), setFocusAction()}; }

void TabButtonAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        tab()->click();
    else
        QAccessibleWidget::doAction(actionName);
}

} // namespace tb
