// The mark around the control that has the keyboard focus, drawn on the skin: a lit ring that
// follows the control's outline (a button's round face, the list panel, a slider's track). It
// shows while the keyboard moves the focus (Tab, Shift+Tab, a shortcut) and goes when the mouse
// gives the focus, since the user then sees where they clicked.
#pragma once

#include <QPainterPath>
#include <QWidget>
#include <map>

namespace tb {

class TSkinFocusMark : public QWidget {
    Q_OBJECT
public:
    // Lies over every other control of the window and lets the mouse through.
    explicit TSkinFocusMark(QWidget *window);

    // The control's outline, in the window's coordinates; the ring goes around it.
    void track(QWidget *control, const QPainterPath &outline);
    // The control the ring is around now, or null when it is not shown.
    QWidget *markedControl() const { return isVisible() ? current_ : nullptr; }
    // Whether the last move of the focus came from the keyboard.
    bool keyboardMode() const { return keyboard_; }

    // The ring and its glow around an outline, in the outline's coordinates.
    static QPainterPath ringAround(const QPainterPath &outline);
    static QPainterPath glowAround(const QPainterPath &outline);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Mark {
        QPainterPath ring, glow; // in the window's coordinates
        QRect bounds;
    };
    void focusIn(QWidget *control, Qt::FocusReason reason);
    void focusOut(QWidget *control, Qt::FocusReason reason);

    std::map<const QWidget *, Mark> marks_;
    QWidget *current_ = nullptr;
    bool keyboard_ = false;
};

} // namespace tb
