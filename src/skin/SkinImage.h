// The skin picture under every other control of the window. It reports the mouse moving over
// it (the window's hover test) and presses on it (the window drag).
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

namespace tb {

class TSkinImage : public QWidget {
    Q_OBJECT
public:
    using TMouseEvent = std::function<void(TSkinImage *Sender, Qt::MouseButton Button, QPoint pos, QPoint globalPos)>;
    using TMouseMoveEvent = std::function<void(TSkinImage *Sender, Qt::MouseButtons Buttons, QPoint pos, QPoint globalPos)>;

    explicit TSkinImage(const QString &name, QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    const QImage &Picture() const { return picture_; }

    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage picture_;
};

// Moves a window with the mouse. The move begins only once the pointer has gone the drag
// distance with the button held, so a click moves nothing and leaves nothing pending; then the
// platform's own move takes over when it offers one, else the window follows the pointer until
// the button is released.
class WindowDrag {
public:
    explicit WindowDrag(QWidget &window) : window_(window) {}
    // The left button went down at globalPos.
    void press(QPoint globalPos);
    // The pointer moved with the left button held.
    void move(QPoint globalPos);
    // The button came up.
    void release();
    bool pressed() const { return pressed_; }
    bool following() const { return following_; }

private:
    void begin(QPoint globalPos);

    QWidget &window_;
    bool pressed_ = false;
    bool following_ = false;
    QPoint pressedAt_;
    QPoint grab_; // from the window's top-left corner to the pointer
};

} // namespace tb
