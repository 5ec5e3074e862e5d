// The keyboard's walk over the controls of a skin and the focus mark drawn around the control
// it has reached.
#include "SkinTestSupport.h"
#include "skin/FocusCycle.h"
#include "skin/FocusMark.h"
#include "skin/MorphButton.h"

#include <QFocusEvent>
#include <cmath>
#include <gtest/gtest.h>

using namespace tb;

namespace {

// Three controls and two pages sharing one place, on a shown window.
struct CycleRig {
    // Members are built in declaration order, so the application exists before any widget below
    // it.
    QApplication &app = test::skinApplication();
    QWidget window;
    // The test expects this button to stay hidden even on a shown window, yet the cycle still
    // stops at it.
    TepMorphButton hover{"hover", &window};
    // pageA and pageB form one stop. Whichever page is shown stands for it, and pageB starts
    // hidden.
    QWidget first{&window}, pageA{&window}, pageB{&window}, last{&window};
    FocusCycle cycle;

    CycleRig()
    {
        // StrongFocus lets Tab reach each widget. The cycle later passes over widgets whose policy
        // no longer allows that.
        for (QWidget *w : {&first, &pageA, &pageB, &last})
            w->setFocusPolicy(Qt::StrongFocus);
        first.setObjectName("first");
        pageA.setObjectName("pageA");
        pageB.setObjectName("pageB");
        last.setObjectName("last");
        pageB.hide();
        // The order of addStop calls is the Tab order: first, hover, the pages, last.
        cycle.addStop({&first});
        cycle.addStop({&hover});
        cycle.addStop({&pageA, &pageB});
        cycle.addStop({&last});
        window.show();
    }
    // A null result prints as "none", so a failed comparison stays readable.
    static QString name(const QWidget *w) { return w ? w->objectName() : "none"; }
};

TEST(FocusCycle, TabWalksTheStopsRoundAndBackAndTakesTheHiddenHoverButton)
{
    CycleRig rig;
    ASSERT_TRUE(rig.hover.isHidden());
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.first, true)), "hover");
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.hover, true)), "pageA");
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.pageA, true)), "last");
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.last, true)), "first") << "round again";
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.first, false)), "last");
    // A start that is no stop, such as nullptr or the window, gives the first stop going forward
    // and the last going back.
    EXPECT_EQ(CycleRig::name(rig.cycle.next(nullptr, true)), "first") << "from outside: the first";
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.window, false)), "last") << "or the last";

    // The page in front takes the stop; what is disabled or not reached by Tab is passed over.
    rig.pageA.hide();
    rig.pageB.show();
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.hover, true)), "pageB");
    rig.pageB.setEnabled(false);
    rig.last.setFocusPolicy(Qt::ClickFocus);
    // From hover forward, pageB is disabled and last takes focus only by click, so the walk wraps
    // round to first.
    EXPECT_EQ(CycleRig::name(rig.cycle.next(&rig.hover, true)), "first");
    rig.hover.setEnabled(false);
    rig.first.setEnabled(false);
    // pageA is hidden, and pageB, hover and first are disabled, while last accepts no Tab. No stop
    // is left, so next returns nullptr.
    EXPECT_EQ(rig.cycle.next(&rig.first, true), nullptr) << "nothing can take the focus";
}

TEST(FocusCycle, AControlThatCanNoLongerHoldTheFocusGivesItToItsPlaceOrTheNextStop)
{
    CycleRig rig;
    rig.pageB.show();
    rig.pageA.hide();
    // A hidden page hands the focus to the page shown in the same stop. A disabled control hands
    // it to the next stop.
    EXPECT_EQ(CycleRig::name(rig.cycle.replacement(&rig.pageA)), "pageB") << "the page now in front";
    rig.first.setEnabled(false);
    EXPECT_EQ(CycleRig::name(rig.cycle.replacement(&rig.first)), "hover");

    // Focusing the hidden hover button shows it first, so the window's focus widget becomes that
    // button.
    FocusCycle::focus(&rig.hover, Qt::TabFocusReason);
    EXPECT_TRUE(rig.hover.isVisible());
    EXPECT_EQ(rig.window.focusWidget(), &rig.hover);
}

struct MarkRig {
    QApplication &app = test::skinApplication();
    QWidget window;
    QWidget a{&window}, b{&window}, untracked{&window};
    // Created with the window as parent, so Qt deletes it with the window.
    TSkinFocusMark *mark = new TSkinFocusMark(&window);

    MarkRig()
    {
        window.resize(200, 100);
        a.setGeometry(20, 20, 40, 20);
        b.setGeometry(120, 20, 40, 20);
        QPainterPath outline;
        outline.addEllipse(QRectF(a.geometry()));
        // a is tracked with an ellipse outline and b with a rectangle; untracked is never passed
        // to track.
        mark->track(&a, outline);
        outline = QPainterPath();
        outline.addRect(QRectF(b.geometry()));
        mark->track(&b, outline);
        window.show();
    }
    // Sends a made-up focus event straight to the widget without moving the real focus, so the
    // mark reacts only to the event's type and reason.
    void focus(QWidget *w, Qt::FocusReason reason, QEvent::Type type = QEvent::FocusIn)
    {
        QFocusEvent e(type, reason);
        QCoreApplication::sendEvent(w, &e);
    }
};

TEST(FocusMark, ItGoesAroundTheControlTheKeyboardReachedAndAwayForTheMouse)
{
    MarkRig rig;
    EXPECT_EQ(rig.mark->markedControl(), nullptr);
    rig.focus(&rig.a, Qt::OtherFocusReason);
    // A first focus-in for a reason other than the keyboard sets no mark.
    EXPECT_EQ(rig.mark->markedControl(), nullptr) << "the program moved the focus: no mark yet";
    rig.focus(&rig.a, Qt::TabFocusReason);
    EXPECT_EQ(rig.mark->markedControl(), &rig.a);
    EXPECT_TRUE(rig.mark->geometry().contains(rig.a.geometry())) << "around the control";
    EXPECT_TRUE(rig.mark->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Moving on: the mark follows, also when the program moves the focus after the keyboard did.
    rig.focus(&rig.a, Qt::TabFocusReason, QEvent::FocusOut);
    // Once the keyboard has placed the mark, a focus-in for another reason still moves it to the
    // new control.
    rig.focus(&rig.b, Qt::OtherFocusReason);
    EXPECT_EQ(rig.mark->markedControl(), &rig.b);
    EXPECT_TRUE(rig.mark->geometry().contains(rig.b.geometry()));

    // A menu or another window takes the focus for a while: the mark waits where it is.
    rig.focus(&rig.b, Qt::PopupFocusReason, QEvent::FocusOut);
    EXPECT_EQ(rig.mark->markedControl(), &rig.b);
    rig.focus(&rig.b, Qt::ActiveWindowFocusReason, QEvent::FocusOut);
    EXPECT_EQ(rig.mark->markedControl(), &rig.b);

    // The mouse: away until the keyboard moves the focus again.
    rig.focus(&rig.b, Qt::MouseFocusReason, QEvent::FocusOut);
    // A mouse focus-in removes the mark, and a later focus-in for another reason leaves it off
    // until Tab or Backtab brings it back.
    rig.focus(&rig.a, Qt::MouseFocusReason);
    EXPECT_EQ(rig.mark->markedControl(), nullptr);
    rig.focus(&rig.a, Qt::OtherFocusReason);
    EXPECT_EQ(rig.mark->markedControl(), nullptr);
    rig.focus(&rig.a, Qt::BacktabFocusReason);
    EXPECT_EQ(rig.mark->markedControl(), &rig.a);

    // Focus on a control it does not know: no mark.
    rig.focus(&rig.a, Qt::TabFocusReason, QEvent::FocusOut);
    EXPECT_EQ(rig.mark->markedControl(), nullptr);
}

TEST(FocusMark, TheRingFollowsTheOutlineAFewPixelsOutside)
{
    QPainterPath circle;
    // A circle of radius 20 centred at (50,50), probed in eight directions 45 degrees apart.
    circle.addEllipse(QPointF(50, 50), 20, 20);
    const QPainterPath ring = TSkinFocusMark::ringAround(circle);
    const QPainterPath glow = TSkinFocusMark::glowAround(circle);
    for (double angle = 0; angle < 360; angle += 45) {
        auto at = [angle](double radius) {
            const double r = angle * M_PI / 180;
            return QPointF(50 + radius * std::cos(r), 50 + radius * std::sin(r));
        };
        // For a 20 pixel radius: 19 is inside the control and 20.5 in the gap, both outside the
        // ring. 22.5 is on the ring, 25 beyond it, and the glow covers 24.5 but not 22.5, so the
        // glow lies outside the ring.
        EXPECT_FALSE(ring.contains(at(19))) << angle << ": the control itself stays clear";
        EXPECT_FALSE(ring.contains(at(20.5))) << angle << ": a gap between control and ring";
        EXPECT_TRUE(ring.contains(at(22.5))) << angle;
        EXPECT_FALSE(ring.contains(at(25))) << angle;
        EXPECT_TRUE(glow.contains(at(24.5))) << angle << ": a glow outside the ring";
        EXPECT_FALSE(glow.contains(at(22.5))) << angle;
    }
}

} // namespace
