/*
 * Paints the skin picture and hands each mouse move, press and release over it to whichever
 * callback is set, with the position in widget and in screen coordinates. WindowDrag turns a held
 * press into a window move: press records the point, move waits out the drag distance and then
 * calls begin, which either hands the move to the platform or starts following the pointer, and
 * release clears both states.
 */
#include "SkinImage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace tb {

TSkinImage::TSkinImage(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    // Tracking makes mouseMoveEvent arrive with no button held, which the hover test needs.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSkinImage::setPicture(const QImage &picture)
{
    picture_ = picture;
    update();
}

void TSkinImage::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (picture_.isNull())
        p.fillRect(event->rect(), palette().window());
    else
        p.drawImage(QPointF(0, 0), picture_);
}

void TSkinImage::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, event->buttons(), event->position().toPoint(), event->globalPosition().toPoint());
}

void TSkinImage::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->position().toPoint(), event->globalPosition().toPoint());
}

void TSkinImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->position().toPoint(), event->globalPosition().toPoint());
}

void WindowDrag::press(QPoint globalPos)
{
    pressed_ = true;
    following_ = false;
    pressedAt_ = globalPos;
}

void WindowDrag::move(QPoint globalPos)
{
    if (!pressed_)
        return;
    if (following_) {
        window_.window()->move(globalPos - grab_);
        return;
    }
    // The distance is the Manhattan length: with a drag distance of 10, a move of (4, 5) from the
    // press sums to 9 and is ignored.
    if ((globalPos - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // From where the press was, so the window keeps its place under the pointer.
    begin(pressedAt_);
    // begin clears following_ when the platform took the move, so the window is moved here only
    // when it follows the pointer itself.
    if (following_)
        window_.window()->move(globalPos - grab_);
}

void WindowDrag::release()
{
    pressed_ = false;
    following_ = false;
}

void WindowDrag::begin(QPoint globalPos)
{
    QWidget *window = window_.window();
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    QWindow *handle = window->windowHandle();
    if (handle && handle->startSystemMove()) {
        // The platform moves the window now and keeps the button's release to itself.
        pressed_ = following_ = false;
        return;
    }
    following_ = true;
    // move subtracts this offset so the same point of the window stays under the pointer: a frame
    // at (100, 50) pressed at (130, 60) gives (30, 10), and the pointer at (200, 90) puts the
    // frame at (170, 80).
    grab_ = globalPos - window->frameGeometry().topLeft();
}


} // namespace tb
