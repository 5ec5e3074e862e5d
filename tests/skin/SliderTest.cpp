/*
 * Exercises the skinned slider TepBMPSlider by driving it with synthetic mouse, key, wheel and
 * focus events and with direct calls, then checking its value, its thumb position and the exact
 * order of the callbacks it raised. SliderRig puts one slider in a window sized like the main
 * client area, gives it a manual timer and fills its log from every callback. The table tests
 * build a fresh rig per case, set the start value and clear the log before acting, so a case's
 * expected events never include the setup's own change. Track lengths come out at 232 pixels
 * (horizontal) and 140 (vertical), with the thumb's travel starting 6 pixels in, which the worked
 * numbers below rely on.
 */
#include "SkinTestSupport.h"
#include "skin/BMPSlider.h"
#include "skin/SkinLayout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tb;
using tb::test::ManualTimer;

namespace {

// Makes a plain opaque white picture, so the thumb widget takes its size from the requested size
// and nothing else.
QImage thumbPicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// The window's two sliders, with every event they raise written down.
struct SliderRig {
    // The application comes before any widget.
    QApplication &app = test::skinApplication();
    // Declared before the slider because the slider is built with the window as parent; members
    // are built in declaration order and destroyed in reverse, so the slider is gone before its
    // parent.
    QWidget window;
    TepBMPSlider slider{&window};
    // The slider takes ownership at setTimer; the rig keeps only this raw pointer to read active
    // and interval and to call fire(), and must not delete it.
    ManualTimer *timer = new ManualTimer;
    // Each callback appends one line here, and tests compare the whole list, so order and count of
    // callbacks both matter.
    QStringList log;

    explicit SliderRig(bool horizontal = true)
    {
        test::skinApplication();
        window.resize(MainClientWidth, MainClientHeight);
        // Installed before any press, so the press-and-hold repeat runs on a timer the test fires
        // by hand instead of on the clock.
        slider.setTimer(std::unique_ptr<SkinTimer>(timer));
        slider.setOrientation(horizontal ? soHorizontal : soVertical);
        slider.setImageHThumb(thumbPicture(PlayThumbSize));
        slider.setImageVThumb(thumbPicture(VolumeThumbSize));
        slider.setGeometry(horizontal ? PlaySliderRect : VolumeSliderRect);
        // Smooth lets a drag land on any value; DraggingWithoutSmoothSnapsToTheIncrement clears it
        // to see snapping instead.
        slider.setOptions(soSmooth);
        slider.setTransparent(true);
        // Logs the value after the change, so "change 40" is the state the slider reached, not the
        // step size.
        slider.OnChange = [this](TepBMPSlider *s) { log << QString("change %1").arg(s->Value()); };
        slider.OnMouseDown = [this](TepBMPSlider *, Qt::MouseButton, QPoint) { log << "down"; };
        slider.OnMouseUp = [this](TepBMPSlider *, Qt::MouseButton, QPoint) { log << "up"; };
        slider.OnThumbMouseDown = [this](TepBMPSlider *, Qt::MouseButton, QPoint) { log << "thumb down"; };
        slider.OnThumbMouseUp = [this](TepBMPSlider *, Qt::MouseButton, QPoint) { log << "thumb up"; };
        slider.OnStepStart = [this](TepBMPSlider *) { log << "step start"; };
        slider.OnStepEnd = [this](TepBMPSlider *) { log << "step end"; };
        window.show();
    }
    // The buttons argument is the state after the event, as Qt reports it: left held for presses
    // and moves, none for the release, so a move counts as a drag.
    void send(QWidget *to, QEvent::Type type, QPoint at)
    {
        QMouseEvent e(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &e);
    }
    // A key pressed (and repeated while held) and released.
    void key(int k, int repeats = 0, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(&slider, &press);
        // Each repeat is an auto-repeat release and press pair (the true argument); the slider
        // must tell these from the final real release, which carries no repeat flag.
        for (int i = 0; i < repeats; ++i) {
            QKeyEvent up(QEvent::KeyRelease, k, modifiers, QString(), true);
            QCoreApplication::sendEvent(&slider, &up);
            QKeyEvent down(QEvent::KeyPress, k, modifiers, QString(), true);
            QCoreApplication::sendEvent(&slider, &down);
        }
        QKeyEvent release(QEvent::KeyRelease, k, modifiers);
        QCoreApplication::sendEvent(&slider, &release);
    }
    // Only the angle delta is given; pixel delta stays null and inverted stands for natural
    // scrolling.
    void wheel(QPoint angle, bool inverted = false)
    {
        QWheelEvent e(QPointF(5, 5), slider.mapToGlobal(QPointF(5, 5)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, inverted);
        QCoreApplication::sendEvent(&slider, &e);
    }
};

// Value 0 puts the vertical thumb at 146 and value 100 at 6, 140 pixels apart, the full track;
// value 50 at 76 is halfway, with the largest value at the top.
TEST(BMPSlider, TheWindowsSlidersHaveTheirTrackLengths)
{
    SliderRig play(true), volume(false);
    EXPECT_EQ(play.slider.TrackLength(), 232);
    EXPECT_EQ(volume.slider.TrackLength(), 140);
    volume.slider.setValue(100);
    EXPECT_EQ(volume.slider.ThumbPosition(), 6) << "the largest value at the top";
    volume.slider.setValue(0);
    EXPECT_EQ(volume.slider.ThumbPosition(), 175 - 23 - 6);
    volume.slider.setValue(50);
    EXPECT_EQ(volume.slider.ThumbPosition(), 175 - 70 - 23 - 6);
    EXPECT_EQ(volume.slider.thumb()->x(), (23 - 13) / 2) << "centred across";
}

// Each case gives orientation, start value, one action and the value and log it must produce; a
// track press or key moves one increment of 10 from the start, so 37 goes up to 40 and down to 20,
// and Page keys move to quarter marks (37 up to 50, 60 down to 50, 50 down to 25).
TEST(BMPSlider, PressesDragsAndKeys)
{
    enum Kind { TrackPress, Drag, SetValue, Key };
    struct Case {
        const char *what;
        bool horizontal;
        int start;
        Kind kind;
        // Meaning of at depends on kind: pointer pixel for a track press, where the thumb's
        // leading edge must end for a drag, the value for SetValue, and the Qt key code for Key.
        int at;       // pixel along the slider (press), thumb edge (drag), value or key
        int expected; // value afterwards
        QStringList events;
    };
    const Case cases[] = {
        {"right of the thumb steps up", true, 37, TrackPress, 200, 40, {"down", "change 40", "up"}},
        {"left of the thumb steps down", true, 37, TrackPress, 40, 20, {"down", "change 20", "up"}},
        {"above a vertical thumb steps up", false, 37, TrackPress, 10, 40, {"down", "change 40", "up"}},
        {"below a vertical thumb steps down", false, 37, TrackPress, 170, 20, {"down", "change 20", "up"}},
        {"thumb edge at 122", true, 0, Drag, 122, 50, {"thumb down", "change 50", "thumb up"}},
        {"thumb dragged past the end", true, 0, Drag, 400, 100, {"thumb down", "change 100", "thumb up"}},
        {"vertical thumb dragged to the top", false, 0, Drag, 6, 100, {"thumb down", "change 100", "thumb up"}},
        {"150 is clamped", true, 0, SetValue, 150, 100, {"change 100"}},
        {"-5 is clamped", true, 30, SetValue, -5, 0, {"change 0"}},
        {"the same value raises nothing", true, 30, SetValue, 30, 30, {}},
        // Keys raise no mouse event: their move is one step, framed by its start and end.
        {"Home", true, 37, Key, Qt::Key_Home, 0, {"step start", "change 0", "step end"}},
        {"End", true, 37, Key, Qt::Key_End, 100, {"step start", "change 100", "step end"}},
        {"Right steps up", true, 37, Key, Qt::Key_Right, 40, {"step start", "change 40", "step end"}},
        {"Left steps down", true, 37, Key, Qt::Key_Left, 20, {"step start", "change 20", "step end"}},
        {"Up on a vertical slider", false, 37, Key, Qt::Key_Up, 40, {"step start", "change 40", "step end"}},
        {"Down on a vertical slider", false, 37, Key, Qt::Key_Down, 20, {"step start", "change 20", "step end"}},
        {"Up raises a horizontal slider too", true, 37, Key, Qt::Key_Up, 40, {"step start", "change 40", "step end"}},
        {"Left lowers a vertical slider too", false, 37, Key, Qt::Key_Left, 20, {"step start", "change 20", "step end"}},
        {"Page Up to the next quarter", true, 37, Key, Qt::Key_PageUp, 50, {"step start", "change 50", "step end"}},
        {"Page Down to the quarter below", false, 60, Key, Qt::Key_PageDown, 50, {"step start", "change 50", "step end"}},
        {"Page Down from a quarter", false, 50, Key, Qt::Key_PageDown, 25, {"step start", "change 25", "step end"}},
        {"Page Up at the end", true, 100, Key, Qt::Key_PageUp, 100, {"step start", "step end"}},
        {"a key the slider does not take", true, 37, Key, Qt::Key_Space, 37, {}},
    };
    // A new rig per case keeps timer, focus, drag and log state from leaking into the next case.
    for (const Case &c : cases) {
        SliderRig rig(c.horizontal);
        rig.slider.setValue(c.start);
        rig.log.clear();
        // Turns a distance along the slider into a point, with the cross coordinate fixed at 9
        // (horizontal) or 11 (vertical) so it falls inside the slider.
        const auto along = [&](int v) { return c.horizontal ? QPoint(v, 9) : QPoint(11, v); };
        switch (c.kind) {
        case TrackPress:
            rig.send(&rig.slider, QEvent::MouseButtonPress, along(c.at));
            rig.send(&rig.slider, QEvent::MouseButtonRelease, along(c.at));
            break;
        // The press is at (2,2) in the thumb's own coordinates; the move is to the target minus
        // the thumb's position, plus that same 2-pixel grab offset, so the leading edge lands on
        // at: edge 122 is 6 + 116, half of 232, giving 50.
        case Drag: {
            QWidget *thumb = rig.slider.thumb();
            rig.send(thumb, QEvent::MouseButtonPress, QPoint(2, 2));
            const QPoint edge = along(c.at) - thumb->pos();
            const QPoint grab = c.horizontal ? QPoint(edge.x() + 2, 2) : QPoint(2, edge.y() + 2);
            rig.send(thumb, QEvent::MouseMove, grab);
            rig.send(thumb, QEvent::MouseButtonRelease, grab);
            break;
        }
        case SetValue:
            rig.slider.setValue(c.at);
            break;
        case Key:
            rig.key(c.at);
            break;
        }
        // The case's name goes with each failure, as the loop runs all cases in one test.
        EXPECT_EQ(rig.slider.Value(), c.expected) << c.what;
        EXPECT_EQ(rig.log, c.events) << c.what;
    }
}

// Three repeats give four steps (37 to 40, 50, 60, 70) inside a single start and end pair, which
// only the final non-repeat release closes.
TEST(BMPSlider, AHeldKeyStepsAtEachRepeatAndEndsItsStepWhenItComesUp)
{
    SliderRig rig;
    rig.slider.setValue(37);
    rig.log.clear();
    rig.key(Qt::Key_Right, 3);
    EXPECT_EQ(rig.slider.Value(), 70);
    EXPECT_EQ(rig.log, (QStringList{"step start", "change 40", "change 50", "change 60", "change 70", "step end"}));

    // With a modifier the key belongs to the window (Alt+Left is Previous).
    rig.log.clear();
    rig.key(Qt::Key_Left, 0, Qt::AltModifier);
    EXPECT_EQ(rig.slider.Value(), 70);
    EXPECT_TRUE(rig.log.isEmpty());
}

// A step started by a key must end when focus leaves even though no release has come.
TEST(BMPSlider, TheFocusLeavingWhileAKeyIsHeldEndsTheStep)
{
    SliderRig rig;
    QWidget other(&rig.window);
    other.setFocusPolicy(Qt::StrongFocus);
    rig.window.activateWindow();
    rig.slider.setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(&rig.slider, &press);
    // FocusOut is also sent directly, so the slider sees it whether or not the platform delivers
    // one for setFocus.
    other.setFocus();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&rig.slider, &out);
    EXPECT_EQ(rig.log, (QStringList{"step start", "change 100", "step end"}));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
    QCoreApplication::sendEvent(&rig.slider, &release);
    EXPECT_EQ(rig.log.size(), 3) << "the release that comes later ends nothing more";
}

// A notch is 120 units of angle delta; deltas are added up, so three turns of 40 make one step,
// and 60 then -30 leaves 30, short of a notch, raising nothing; horizontal tilt raises on a
// negative x, and natural scrolling reverses direction.
TEST(BMPSlider, TheWheelStepsOncePerNotch)
{
    struct Case {
        const char *what;
        bool horizontal;
        std::vector<QPoint> turns; // angle deltas, one wheel event each
        bool inverted;
        int expected; // from 37
        QStringList events;
    };
    const Case cases[] = {
        {"a notch up raises", true, {{0, 120}}, false, 40, {"step start", "change 40", "step end"}},
        {"a notch down lowers", false, {{0, -120}}, false, 20, {"step start", "change 20", "step end"}},
        {"two notches at once", true, {{0, 240}}, false, 50, {"step start", "change 40", "change 50", "step end"}},
        {"natural scrolling turns it round", true, {{0, 120}}, true, 20, {"step start", "change 20", "step end"}},
        {"a tilt to the right raises", true, {{-120, 0}}, false, 40, {"step start", "change 40", "step end"}},
        {"parts of a notch add up", true, {{0, 40}, {0, 40}, {0, 40}}, false, 40,
         {"step start", "change 40", "step end"}},
        {"less than a notch does nothing", true, {{0, 60}, {0, -30}}, false, 37, {}},
    };
    for (const Case &c : cases) {
        SliderRig rig(c.horizontal);
        rig.slider.setValue(37);
        rig.log.clear();
        for (QPoint turn : c.turns)
            rig.wheel(turn, c.inverted);
        EXPECT_EQ(rig.slider.Value(), c.expected) << c.what;
        EXPECT_EQ(rig.log, c.events) << c.what;
    }
}

// Events are sent straight to the widget, and MoveByUser and StepByUser are plain calls that Qt's
// disabled-widget filtering cannot stop, so the slider itself must refuse them.
TEST(BMPSlider, ADisabledSliderTakesNoKeysNoWheelAndNoMoveByATool)
{
    SliderRig rig;
    rig.slider.setValue(37);
    rig.slider.setEnabled(false);
    rig.log.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&rig.slider, &press);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&rig.slider, &wheel);
    rig.slider.MoveByUser(80);
    rig.slider.StepByUser(true);
    EXPECT_EQ(rig.slider.Value(), 37);
    EXPECT_TRUE(rig.log.isEmpty());
}

// Each call is framed by its own start and end; the step down from 64 lands on 50.
TEST(BMPSlider, AMoveByAToolIsOneStep)
{
    SliderRig rig;
    rig.slider.MoveByUser(64);
    rig.slider.StepByUser(false);
    EXPECT_EQ(rig.log, (QStringList{"step start", "change 64", "step end", "step start", "change 50", "step end"}));
}

// The press moves one step at once (37 to 40) and starts a 400 ms timer; the six fires outnumber
// the three steps still needed, and the value must still stop at 70.
TEST(BMPSlider, AHeldPressRepeatsEvery400msUntilTheThumbReachesThePointer)
{
    SliderRig rig;
    rig.slider.setValue(37);
    rig.log.clear();
    // Value 70 puts the thumb's leading edge at 6 + 162 = 168; the pointer waits at 180.
    rig.send(&rig.slider, QEvent::MouseButtonPress, QPoint(180, 9));
    EXPECT_EQ(rig.slider.Value(), 40);
    EXPECT_TRUE(rig.timer->active);
    EXPECT_EQ(rig.timer->interval, 400);
    for (int i = 0; i < 6; ++i)
        rig.timer->fire();
    EXPECT_EQ(rig.slider.Value(), 70) << "the thumb now covers the pointer";
    EXPECT_FALSE(rig.timer->active);
    rig.send(&rig.slider, QEvent::MouseButtonRelease, QPoint(180, 9));
    EXPECT_EQ(rig.log, (QStringList{"down", "change 40", "change 50", "change 60", "change 70", "up"}));
}

TEST(BMPSlider, DraggingWithoutSmoothSnapsToTheIncrement)
{
    SliderRig rig;
    rig.slider.setOptions(0);
    QWidget *thumb = rig.slider.thumb();
    rig.send(thumb, QEvent::MouseButtonPress, QPoint(0, 2));
    rig.send(thumb, QEvent::MouseMove, QPoint(6 + 81 - thumb->x(), 2)); // 81 px is 34.9 %
    EXPECT_EQ(rig.slider.Value(), 30);
    EXPECT_EQ(rig.slider.ThumbPosition(), 6 + 70);
}

// setValue still moves a disabled slider's thumb: 37 % of 232 is 85.84, drawn at 86, plus the
// 6-pixel start.
TEST(BMPSlider, ADisabledSliderTakesNoInputButFollowsTheProgram)
{
    SliderRig rig;
    rig.slider.setEnabled(false);
    rig.slider.setValue(37);
    EXPECT_EQ(rig.slider.ThumbPosition(), 6 + 86);
    rig.log.clear();
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(200, 9), QPointF(200, 9), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&rig.slider, &e); // Qt holds input back from a disabled widget
    }
    EXPECT_EQ(rig.slider.Value(), 37);
    EXPECT_TRUE(rig.log.isEmpty());
}

// Built with no parent and no rig, so size, range, increment, options and focus policy are those
// the constructor sets.
TEST(BMPSlider, ACreatedSliderHasItsDefaults)
{
    test::skinApplication();
    TepBMPSlider s;
    EXPECT_EQ(s.size(), QSize(140, 40));
    EXPECT_EQ(s.Orientation(), soHorizontal);
    EXPECT_EQ(s.MinValue(), 0);
    EXPECT_EQ(s.MaxValue(), 100);
    EXPECT_EQ(s.Increment(), 10);
    EXPECT_EQ(s.EdgeSize(), 2);
    EXPECT_EQ(s.Options(), unsigned(soShowFocus | soShowPoints | soSmooth));
    EXPECT_EQ(s.focusPolicy(), Qt::StrongFocus);
}

} // namespace
