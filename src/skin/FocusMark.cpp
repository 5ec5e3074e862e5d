/*
 * Draws a ring and a softer glow around the outline of the control that has the keyboard focus.
 * track precomputes each control's paths and bounds and watches its focus events. Focus-in by Tab,
 * Shift+Tab or a shortcut shows the mark over that control, and focus-in by the mouse hides it. A
 * focus-out hides the mark only when it leaves the marked control for a reason other than another
 * window or a pop-up. The widget is sized to the mark and raised over its siblings. paintEvent
 * fills the stored paths.
 */
#include "FocusMark.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPathStroker>

namespace tb {

namespace {
// From the control's outline to the ring, the ring's width and its glow's, in client pixels.
constexpr double RingGap = 1.5;
constexpr double RingWidth = 2.0;
constexpr double GlowWidth = 2.2;
// The skin's light accent, and the accent its buttons glow in.
const QColor RingColour(0x9c, 0xc8, 0xff);
const QColor GlowColour(0x5a, 0xa0, 0xff, 110);

// Stroking with a pen of width 2 * by reaches by pixels to each side of the outline. Uniting the
// stroke with the outline fills the inside, so the result is the outline grown by `by`.
QPainterPath grown(const QPainterPath &outline, double by)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * by);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(outline).united(outline).simplified();
}
} // namespace

TSkinFocusMark::TSkinFocusMark(QWidget *window) : QWidget(window)
{
    setObjectName("focusMark");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

QPainterPath TSkinFocusMark::ringAround(const QPainterPath &outline)
{
    // The band between the outline grown by 1.5 and by 3.5 pixels, which is 2 pixels wide.
    return grown(outline, RingGap + RingWidth).subtracted(grown(outline, RingGap));
}

QPainterPath TSkinFocusMark::glowAround(const QPainterPath &outline)
{
    // The band from 3.5 to 5.7 pixels out, which lies just outside the ring.
    return grown(outline, RingGap + RingWidth + GlowWidth).subtracted(grown(outline, RingGap + RingWidth));
}

void TSkinFocusMark::track(QWidget *control, const QPainterPath &outline)
{
    Mark mark{ringAround(outline), glowAround(outline), {}};
    // Covers both paths with one spare pixel on each side, so antialiased edges stay inside the
    // widget.
    mark.bounds = mark.glow.boundingRect().united(mark.ring.boundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    marks_[control] = mark;
    control->installEventFilter(this);
    // Dropping the entry keeps paintEvent and focusIn from looking up a control that no longer
    // exists.
    connect(control, &QObject::destroyed, this, [this, control] {
        marks_.erase(control);
        if (current_ == control) {
            current_ = nullptr;
            hide();
        }
    });
}

bool TSkinFocusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        auto *control = static_cast<QWidget *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (event->type() == QEvent::FocusIn)
            focusIn(control, reason);
        else
            focusOut(control, reason);
    }
    // The watched control still receives its focus events.
    return false;
}

void TSkinFocusMark::focusIn(QWidget *control, Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        keyboard_ = true;
        break;
    case Qt::MouseFocusReason:
        keyboard_ = false;
        break;
    // Any other reason keeps the current mode, so the ring comes back as it was.
    default: // the window came back, a menu closed, the program moved the focus: as it was
        break;
    }
    current_ = control;
    if (!keyboard_) {
        hide();
        return;
    }
    // Only tracked controls have this filter installed, so the lookup finds an entry.
    setGeometry(marks_.at(control).bounds);
    // Keeps the mark above controls shown after it.
    raise();
    show();
    update();
}

void TSkinFocusMark::focusOut(QWidget *control, Qt::FocusReason reason)
{
    // While another window or a pop-up menu has the focus, the mark stays where it will return.
    if (control != current_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    current_ = nullptr;
    hide();
}

void TSkinFocusMark::paintEvent(QPaintEvent *)
{
    if (!current_)
        return;
    const Mark &mark = marks_.at(current_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The paths are in the window's coordinates and this widget's parent is the window, so
    // shifting by -pos() maps them onto this widget.
    p.translate(-pos());
    p.setPen(Qt::NoPen);
    // The glow is drawn first so the ring lies over it.
    p.fillPath(mark.glow, GlowColour);
    p.fillPath(mark.ring, RingColour);
}

} // namespace tb
