// A tab over a page: a push button that brings its page in front. To the keyboard and to screen
// readers it is a page tab, selected while its page is shown.
#pragma once

#include <QAccessibleWidget>
#include <QPointer>
#include <QPushButton>

namespace tb {

class TTabButton : public QPushButton {
    Q_OBJECT
public:
    explicit TTabButton(const QString &caption, QWidget *parent = nullptr);

    // The page the tab brings in front; the tab is the current one while its page is shown.
    void setPage(QWidget *page);
    QWidget *page() const { return page_; }
    bool isCurrent() const { return page_ && !page_->isHidden(); }
    // The tooltip: the caption, and the shortcut in brackets when there is one.
    void setShortcutText(const QString &keys);

protected:
    // Space and Enter press the tab, before any shortcut of the window.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> page_;
};

class TabButtonAccessible : public QAccessibleWidget {
public:
    explicit TabButtonAccessible(TTabButton *tab);
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    TTabButton *tab() const;
};

} // namespace tb
