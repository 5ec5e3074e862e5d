/*
 * Implements a skinned slider as two controls: the slider paints the ruler, the tick points and
 * the focus frame, and a child thumb control paints the thumb picture and hands its mouse events
 * back. Values and pixels meet in positionOf and valueAt, which map the range onto the travel
 * between the two margins, with the minimum at the left or at the bottom. Every change of value
 * goes through changeValue, which clamps it, places the thumb and raises OnChange only on a real
 * change; moves by key, wheel or assistive tool are bracketed by OnStepStart and OnStepEnd.
 */
#include "BMPSlider.h"

#include "SkinAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>

namespace tb {

namespace {
// Halves round to even, as everywhere values meet pixels.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
} // namespace

TepSliderThumb::TepSliderThumb(TepBMPSlider &slider) : QWidget(&slider), slider_(slider) {}

void TepSliderThumb::setPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void TepSliderThumb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!picture_.isNull())
        p.drawImage(QPointF(0, 0), picture_);
}

void TepSliderThumb::mousePressEvent(QMouseEvent *event) { slider_.thumbPressed(event); }
void TepSliderThumb::mouseMoveEvent(QMouseEvent *event) { slider_.thumbMoved(event); }
void TepSliderThumb::mouseReleaseEvent(QMouseEvent *event) { slider_.thumbReleased(event); }

TepBMPSlider::TepBMPSlider(QWidget *parent) : QWidget(parent), thumb_(new TepSliderThumb(*this))
{
    // The constructor creates the real repeat timer and places the thumb for the default range;
    // the thumb control already exists, since updateThumbPicture uses it.
    installSkinAccessibility();
    resize(140, 40);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setTimer(std::make_unique<QtSkinTimer>());
    updateThumbPicture();
}

void TepBMPSlider::setTimer(std::unique_ptr<SkinTimer> timer)
{
    repeat_ = std::move(timer);
    // The previous timer is destroyed here; a test can put in its own timer and fire its onTimeout
    // to drive repeatStep.
    repeat_->onTimeout = [this] { repeatStep(); };
}

void TepBMPSlider::setOrientation(TSliderOrientation orientation)
{
    orientation_ = orientation;
    updateThumbPicture();
}

void TepBMPSlider::setRange(int minValue, int maxValue)
{
    min_ = minValue;
    // A maximum below the minimum is raised to it, leaving a range of one value; the current value
    // is then clamped again, which can raise OnChange.
    max_ = std::max(minValue, maxValue);
    setValue(value_);
    placeThumb(positionOf(value_));
}

void TepBMPSlider::setOptions(TSliderOptions options)
{
    options_ = options;
    update();
}

void TepBMPSlider::setImageHThumb(const QImage &image)
{
    hThumb_ = image;
    updateThumbPicture();
}
void TepBMPSlider::setImageVThumb(const QImage &image)
{
    vThumb_ = image;
    updateThumbPicture();
}
void TepBMPSlider::setImageHRuler(const QImage &image)
{
    hRuler_ = image;
    update();
}
void TepBMPSlider::setImageVRuler(const QImage &image)
{
    vRuler_ = image;
    update();
}
void TepBMPSlider::setEdgeSize(int size)
{
    edgeSize_ = size;
    update();
}

void TepBMPSlider::setTransparent(bool on)
{
    transparent_ = on;
    // Background filling is turned off so that the parent shows through.
    setAutoFillBackground(!on);
    update();
}

QSize TepBMPSlider::thumbSize() const
{
    const QImage &picture = horizontal() ? hThumb_ : vThumb_;
    if (!picture.isNull())
        return picture.deviceIndependentSize().toSize();
    // Without a picture the thumb is 11 by 21 pixels, lying across the slider's direction.
    return horizontal() ? QSize(11, 21) : QSize(21, 11);
}

int TepBMPSlider::thumbLength() const { return horizontal() ? thumbSize().width() : thumbSize().height(); }

// Example: a horizontal slider 140 wide with an 11-wide thumb has 140 - 12 - 11 = 117 pixels of
// travel; a slider too short for its thumb gets 0.
int TepBMPSlider::TrackLength() const { return std::max(0, length() - 2 * Margin - thumbLength()); }

int TepBMPSlider::positionOf(int value) const
{
    const int range = max_ - min_;
    // Example: range 0..100, value 50, travel 117 gives along = 58.5, rounded to 58, so the
    // thumb's left edge is at 64. On a vertical slider 140 high with the same travel, the minimum
    // sits at 123 and the maximum at 6.
    const int along = range == 0 ? 0 : roundEven(double(TrackLength()) * (value - min_) / range);
    return horizontal() ? Margin + along : height() - along - thumbLength() - Margin;
}

int TepBMPSlider::valueAt(int position) const
{
    const int l = TrackLength();
    if (l == 0)
        return min_;
    const int along = horizontal() ? position - Margin : height() - thumbLength() - Margin - position;
    // The inverse of positionOf: position 64 in the example above gives along 58, and 58 * 100 /
    // 117 = 49.6 rounds to 50.
    return min_ + roundEven(double(along) * (max_ - min_) / l);
}

int TepBMPSlider::ThumbPosition() const { return horizontal() ? thumb_->x() : thumb_->y(); }

void TepBMPSlider::placeThumb(int position)
{
    const QSize size = thumbSize();
    if (horizontal())
        thumb_->setGeometry(position, (height() - size.height()) / 2, size.width(), size.height());
    else
        thumb_->setGeometry((width() - size.width()) / 2, position, size.width(), size.height());
}

void TepBMPSlider::updateThumbPicture()
{
    thumb_->setPicture(horizontal() ? hThumb_ : vThumb_);
    placeThumb(positionOf(value_));
}

void TepBMPSlider::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeThumb(positionOf(value_));
}

void TepBMPSlider::changeValue(int value, int thumbAt)
{
    // The thumb is placed even when the value does not change, so a drag keeps it under the
    // pointer; thumbAt -1 puts it where the value belongs.
    value = std::clamp(value, min_, max_);
    placeThumb(thumbAt >= 0 ? thumbAt : positionOf(value));
    if (value == value_)
        return;
    value_ = value;
    // Assistive tools hear the new value only while accessibility is active and only when the
    // value really changed.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, value_);
        QAccessible::updateAccessibility(&changed);
    }
    if (OnChange)
        OnChange(this);
}

void TepBMPSlider::setValue(int value) { changeValue(value, -1); }

// Both steps land on a multiple of Increment: with Increment 10, 25 goes up to 30 and 30 goes down
// to 20; setValue then clamps the result.
void TepBMPSlider::StepUp() { setValue(increment_ * (value_ / increment_ + 1)); }
void TepBMPSlider::StepDown() { setValue(increment_ * (value_ / increment_ - 1)); }

int TepBMPSlider::sideOf(QPoint at) const
{
    const int p = horizontal() ? at.x() : at.y();
    const int lead = ThumbPosition();
    if (p >= lead && p < lead + thumbLength())
        return 0;
    const bool beyond = p >= lead + thumbLength();
    // Right of the thumb steps up on a horizontal slider; above it on a vertical one.
    return horizontal() ? (beyond ? 1 : -1) : (beyond ? -1 : 1);
}

void TepBMPSlider::repeatStep()
{
    // Runs on each tick of a held press and stops once the thumb covers the pointer or has passed
    // it, since sideOf then gives 0 or the other side.
    const int side = sideOf(pointer_);
    if (side != repeatSide_ || side == 0) {
        repeat_->stop();
        return;
    }
    if (side > 0)
        StepUp();
    else
        StepDown();
}

void TepBMPSlider::mousePressEvent(QMouseEvent *event)
{
    // OnMouseDown is raised for every button, first of all; only the left button steps.
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint());
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    pointer_ = event->position().toPoint();
    repeatSide_ = sideOf(pointer_);
    if (repeatSide_ == 0)
        return;
    // One step at once, then one every RepeatInterval while the press is held.
    if (repeatSide_ > 0)
        StepUp();
    else
        StepDown();
    repeat_->start(RepeatInterval);
}

// Qt delivers moves here only while a button is held unless mouse tracking is on; the position is
// kept so repeatStep can tell when the thumb reaches the pointer.
void TepBMPSlider::mouseMoveEvent(QMouseEvent *event) { pointer_ = event->position().toPoint(); }

void TepBMPSlider::mouseReleaseEvent(QMouseEvent *event)
{
    repeat_->stop();
    repeatSide_ = 0;
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->position().toPoint());
}

void TepBMPSlider::thumbPressed(QMouseEvent *event)
{
    if (OnThumbMouseDown)
        OnThumbMouseDown(this, event->button(), thumb_->mapToParent(event->position().toPoint()));
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    dragging_ = true;
    // The offset is in the thumb's own coordinates, so the thumb keeps the same point under the
    // pointer while dragged; positions passed to the handlers are mapped to slider coordinates.
    grabOffset_ = horizontal() ? event->position().toPoint().x() : event->position().toPoint().y();
}

void TepBMPSlider::thumbMoved(QMouseEvent *event)
{
    const QPoint at = thumb_->mapToParent(event->position().toPoint());
    if (dragging_) {
        const int wanted = (horizontal() ? at.x() : at.y()) - grabOffset_;
        // The leading edge is kept within the travel: low is the smallest position and low +
        // TrackLength the largest.
        const int low = horizontal() ? Margin : height() - thumbLength() - Margin - TrackLength();
        const int position = std::clamp(wanted, low, low + TrackLength());
        // In smooth mode the thumb follows the pointer exactly and the value is read from where it
        // stands.
        if (options_ & soSmooth) {
            changeValue(valueAt(position), position);
        } else {
            const int along = horizontal() ? position - Margin : height() - thumbLength() - Margin - position;
            const double exact = TrackLength() == 0 ? 0 : double(along) * (max_ - min_) / TrackLength();
            // Otherwise the value snaps to the minimum plus a multiple of Increment and the thumb
            // jumps to that value's place: range 0..100, Increment 10, along 55 on a 117-pixel
            // travel gives 47.0, and 4.70 rounds to 5, so 50.
            const int snapped = min_ + increment_ * roundEven(exact / increment_);
            changeValue(snapped, -1);
        }
    }
    // Reported on every move over the thumb, dragging or not.
    if (OnThumbMouseMove)
        OnThumbMouseMove(this, at);
}

void TepBMPSlider::thumbReleased(QMouseEvent *event)
{
    // Any button's release ends the drag.
    dragging_ = false;
    if (OnThumbMouseUp)
        OnThumbMouseUp(this, event->button(), thumb_->mapToParent(event->position().toPoint()));
}

void TepBMPSlider::beginStep()
{
    if (OnStepStart)
        OnStepStart(this);
}

void TepBMPSlider::endStep()
{
    if (OnStepEnd)
        OnStepEnd(this);
}

void TepBMPSlider::MoveByUser(int value)
{
    // A disabled slider ignores assistive moves and raises neither step event.
    if (!isEnabled())
        return;
    beginStep();
    setValue(value);
    endStep();
}

void TepBMPSlider::StepByUser(bool up)
{
    if (!isEnabled())
        return;
    beginStep();
    if (up)
        StepUp();
    else
        StepDown();
    endStep();
}

std::function<void()> TepBMPSlider::keyMove(const QKeyEvent &event)
{
    // Any modifier but the keypad flag refuses the key, so Shift or Ctrl with an arrow goes on to
    // QWidget's own handling.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return nullptr;
    switch (event.key()) {
    case Qt::Key_Home:
        return [this] { setValue(min_); };
    case Qt::Key_End:
        return [this] { setValue(max_); };
    // Right and Up raise the value whichever way the slider lies, as on every slider.
    case Qt::Key_Right:
    case Qt::Key_Up:
        return [this] { StepUp(); };
    case Qt::Key_Left:
    case Qt::Key_Down:
        return [this] { StepDown(); };
    // Page Up and Page Down go to the next mark of PageSize above or below the value.
    case Qt::Key_PageUp:
        // With PageSize 25, 30 goes up to 50 and down to 25; 50, already on a mark, goes up to 75
        // and down to 25.
        return [this] { setValue(pageSize_ * static_cast<int>(std::floor(double(value_) / pageSize_) + 1)); };
    case Qt::Key_PageDown:
        return [this] { setValue(pageSize_ * static_cast<int>(std::ceil(double(value_) / pageSize_) - 1)); };
    default:
        return nullptr;
    }
}

void TepBMPSlider::keyPressEvent(QKeyEvent *event)
{
    const std::function<void()> move = keyMove(*event);
    if (!move) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Only the first press of a held key starts the gesture; auto-repeated presses move the value
    // without another OnStepStart.
    if (!keyStepping_) {
        keyStepping_ = true;
        beginStep();
    }
    move();
}

void TepBMPSlider::keyReleaseEvent(QKeyEvent *event)
{
    // The same key test decides whether the release belongs to the slider.
    if (!keyMove(*event)) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Auto-repeat releases arrive between repeated presses and are passed over; only the real
    // release ends the gesture.
    if (event->isAutoRepeat() || !keyStepping_)
        return;
    keyStepping_ = false;
    endStep();
}

void TepBMPSlider::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // The key's release goes elsewhere now: the gesture ends here, so nothing waits for it.
    if (keyStepping_) {
        keyStepping_ = false;
        endStep();
    }
}

void TepBMPSlider::wheelEvent(QWheelEvent *event)
{
    const QPoint turn = event->angleDelta();
    // The vertical turn is used when there is one, else the horizontal turn with its sign flipped;
    // an inverted turn is flipped back.
    int delta = turn.y() != 0 ? turn.y() : -turn.x();
    if (event->inverted())
        delta = -delta;
    // Fine-grained wheels and touchpads send parts of a notch; whole notches step.
    wheelTurn_ += delta;
    // Division truncates towards zero and the rest is kept: three turns of 40 make one notch and
    // leave 0, and a turn of -200 gives -1 notch and keeps -80.
    const int notches = wheelTurn_ / WheelNotch;
    wheelTurn_ -= notches * WheelNotch;
    // The event is accepted even with no whole notch, so the parent does not scroll on part of a
    // notch.
    event->accept();
    if (notches == 0)
        return;
    // All notches of one event form one gesture, framed once by OnStepStart and OnStepEnd.
    beginStep();
    for (int i = 0; i < std::abs(notches); ++i) {
        if (notches > 0)
            StepUp();
        else
            StepDown();
    }
    endStep();
}

void TepBMPSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QImage &ruler = horizontal() ? hRuler_ : vRuler_;
    if (!ruler.isNull()) {
        // The ruler picture is centred in the slider at its device-independent size.
        const QSizeF size = ruler.deviceIndependentSize();
        p.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), ruler);
    }
    if ((options_ & soShowPoints) && increment_ > 0 && max_ > min_) {
        p.setPen(palette().color(QPalette::WindowText));
        for (int v = min_; v <= max_; v += increment_) {
            // Each point marks a multiple of Increment from the minimum, at the thumb's centre for
            // that value, edgeSize_ pixels in from the bottom or right edge.
            const int at = positionOf(v) + thumbLength() / 2;
            if (horizontal())
                p.drawPoint(at, height() - edgeSize_);
            else
                p.drawPoint(width() - edgeSize_, at);
        }
    }
    if ((options_ & soShowFocus) && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame is inset by half the edge size on each side.
        focus.rect = rect().adjusted(edgeSize_ / 2, edgeSize_ / 2, -edgeSize_ / 2, -edgeSize_ / 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace tb
