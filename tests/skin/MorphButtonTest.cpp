/*
 * Drives a TepMorphButton with made-up enter, leave, mouse, key and focus events and a manual
 * timer. It checks the picture shown, the fade value and the order in which sounds and callbacks
 * are written to a shared log. Each timer tick moves the fade 0.1 between the up and the active
 * picture. A left press shows the down picture and stops the fade, and a release inside plays the
 * click sound, then clicks, then reports the release. Keys, focus, tooltips and the accessibility
 * interface are checked the same way.
 */
#include "SkinTestSupport.h"
#include "skin/MorphButton.h"
#include "support/QtPrinters.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace tb;
using tb::test::ManualTimer;

namespace {

QImage solid(QSize size, QRgb colour)
{
    // RGB32 images are opaque, so pixel() returns exactly the fill colour at every point.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A 20 x 10 button that fades from black to white; the down picture is blue.
struct ButtonRig {
    // The application comes before any widget.
    QApplication &app = test::skinApplication();
    QWidget window;
    TepMorphButton button{"btnPlay", &window};
    // The button owns the timer after setTimer. The rig keeps the raw pointer only to fire ticks
    // and read active and interval.
    ManualTimer *timer = new ManualTimer;
    TepWavePlayer wavSwitch{"wavSwitch"}, wavClick{"wavClick"};
    // Sounds and callbacks append here in the order they happen, and the tests compare the whole
    // sequence.
    QStringList log;

    ButtonRig()
    {
        test::skinApplication();
        window.resize(100, 100);
        button.setGeometry(10, 10, 20, 10);
        button.setTimer(std::unique_ptr<SkinTimer>(timer));
        // An interval of 1 is what the fade test finds on the timer once the fade starts.
        button.setInterval(1);
        button.setUpGlyph(solid({20, 10}, qRgb(0, 0, 0)));
        button.setActiveGlyph(solid({20, 10}, qRgb(255, 255, 255)));
        button.setDownGlyph(solid({20, 10}, qRgb(0, 0, 255)));
        // Sounds without a wave image: they only report that they were played.
        wavSwitch.BeforePlay = [this](TepWavePlayer *) { log << "hover sound"; };
        wavClick.BeforePlay = [this](TepWavePlayer *) { log << "click sound"; };
        button.setActiveSound(&wavSwitch);
        button.setClickSound(&wavClick);
        button.OnClick = [this](TepMorphButton *) { log << "click"; };
        button.OnMouseEnter = [this](TepMorphButton *) { log << "enter"; };
        button.OnMouseLeave = [this](TepMorphButton *) { log << "leave"; };
        button.OnMouseUp = [this](TepMorphButton *, Qt::MouseButton b, QPoint, QPoint) {
            // The number is the Qt button value: 1 for the left button, 2 for the right.
            log << QString("up %1").arg(int(b));
        };
        window.show();
        button.show();
    }
    void enter()
    {
        QEnterEvent e(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
        QCoreApplication::sendEvent(&button, &e);
    }
    void leave()
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &e);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton b = Qt::LeftButton)
    {
        // A release carries no pressed buttons in its state, as a real release does, while other
        // events list the button given.
        QMouseEvent e(type, QPointF(at), button.mapToGlobal(QPointF(at)), b,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b), Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &e);
    }
    // Every glyph is one flat colour, so a single pixel tells which picture, or which blend of
    // pictures, is shown.
    QRgb shown() const { return button.currentPicture().pixel(3, 3); }

    // The keyboard's side: presses and the focus written down too.
    void keyboard()
    {
        // Installed only by the key and focus tests. Keyboard presses report the left button at
        // 9,4 on this 20 by 10 button, and the button is already pressed when this callback runs.
        button.OnMouseDown = [this](TepMorphButton *b, Qt::MouseButton m, QPoint at, QPoint) {
            log << QString("down %1 at %2,%3").arg(int(m)).arg(at.x()).arg(at.y());
            EXPECT_TRUE(b->pressed());
        };
        button.OnEnter = [this](TepMorphButton *, Qt::FocusReason r) { log << QString("focus in %1").arg(int(r)); };
        button.OnExit = [this](TepMorphButton *, Qt::FocusReason r) { log << QString("focus out %1").arg(int(r)); };
    }
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent e(type, k, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(&button, &e);
    }
    // Whether the button keeps the key from the window's shortcuts.
    bool claims(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The event starts out ignored. If the button accepts it, the button keeps the key before
        // the window's shortcuts can take it.
        QKeyEvent e(QEvent::ShortcutOverride, k, modifiers);
        e.ignore();
        QCoreApplication::sendEvent(&button, &e);
        return e.isAccepted();
    }
    void focusOut(Qt::FocusReason reason)
    {
        QFocusEvent e(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(&button, &e);
    }
};

TEST(MorphButton, EnteringFadesInStepByStepAndLeavingFadesOut)
{
    ButtonRig rig;
    EXPECT_EQ(rig.shown(), qRgb(0, 0, 0));
    rig.enter();
    EXPECT_EQ(rig.log, (QStringList{"hover sound", "enter"}));
    EXPECT_TRUE(rig.timer->active);
    EXPECT_EQ(rig.timer->interval, 1);
    // One tick adds 0.1: 0.1 times 255 is 25.5, shown as 26. Five ticks give 0.5, so 127.5, shown
    // as 128.
    rig.timer->fire();
    EXPECT_DOUBLE_EQ(rig.button.fade(), 0.1);
    EXPECT_EQ(rig.shown(), qRgb(26, 26, 26)); // round(0.1 x 255) = round(25.5)
    for (int i = 0; i < 4; ++i)
        rig.timer->fire();
    EXPECT_EQ(rig.shown(), qRgb(128, 128, 128)); // 127.5 rounds to even
    // The fade reaches 1.0 on the tenth tick and the timer stops. The extra ticks change nothing.
    for (int i = 0; i < 10; ++i)
        rig.timer->fire();
    EXPECT_FALSE(rig.timer->active) << "the fade stops once it reaches the active picture";
    EXPECT_EQ(rig.button.fade(), 1.0);
    EXPECT_EQ(rig.shown(), qRgb(255, 255, 255));

    // Leaving starts the fade back down; twelve ticks are enough to reach 0.
    rig.leave();
    EXPECT_EQ(rig.log.last(), "leave");
    EXPECT_TRUE(rig.timer->active);
    for (int i = 0; i < 12; ++i)
        rig.timer->fire();
    EXPECT_FALSE(rig.timer->active);
    EXPECT_EQ(rig.button.fade(), 0.0);
    EXPECT_EQ(rig.shown(), qRgb(0, 0, 0));
}

TEST(MorphButton, AClickInsidePlaysTheClickSoundThenClicksThenReportsTheRelease)
{
    ButtonRig rig;
    rig.enter();
    rig.log.clear();
    rig.mouse(QEvent::MouseButtonPress, {5, 5});
    EXPECT_TRUE(rig.button.pressed());
    EXPECT_FALSE(rig.timer->active) << "the down picture stops the fade";
    EXPECT_EQ(rig.shown(), qRgb(0, 0, 255));
    rig.mouse(QEvent::MouseButtonRelease, {5, 5});
    // The click sound comes before the click callback, and the release report comes last.
    EXPECT_EQ(rig.log, (QStringList{"click sound", "click", "up 1"}));
    EXPECT_EQ(rig.shown(), qRgb(255, 255, 255)) << "back to the active picture";
}

TEST(MorphButton, PressLeaveAndReleaseOutsideNeitherClicksNorSounds)
{
    ButtonRig rig;
    rig.enter();
    rig.mouse(QEvent::MouseButtonPress, {5, 5});
    rig.log.clear();
    rig.mouse(QEvent::MouseMove, {40, 5});
    // Moving out while pressed reports the leave at once but leaves the fade at 1.0.
    EXPECT_FALSE(rig.button.mouseInside());
    EXPECT_EQ(rig.log, QStringList{"leave"});
    EXPECT_EQ(rig.button.fade(), 1.0);
    // A release outside reports only the release, with no sound and no click, and ends the press.
    rig.mouse(QEvent::MouseButtonRelease, {40, 5});
    EXPECT_EQ(rig.log, (QStringList{"leave", "up 1"}));
    EXPECT_FALSE(rig.button.pressed());
    EXPECT_NE(rig.shown(), qRgb(0, 0, 255)) << "the faded picture replaces the down picture";
}

TEST(MorphButton, HiddenWhilePressedTheButtonForgetsThePress)
{
    ButtonRig rig;
    rig.enter();
    rig.mouse(QEvent::MouseButtonPress, {5, 5});
    // Hiding ends the press, so after showing it again a fresh press and release click normally.
    rig.button.hide();
    EXPECT_FALSE(rig.button.pressed());
    rig.button.show();
    rig.enter();
    rig.log.clear();
    rig.mouse(QEvent::MouseButtonPress, {5, 5});
    rig.mouse(QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(rig.log, (QStringList{"click sound", "click", "up 1"}));
}

TEST(MorphButton, WithoutSoundsItStillFades)
{
    ButtonRig rig;
    rig.button.setActiveSound(nullptr);
    rig.button.setClickSound(nullptr);
    rig.enter();
    for (int i = 0; i < 3; ++i)
        rig.timer->fire();
    // Three additions of 0.1 are not exactly 0.3 in binary floating point, hence the tolerance.
    EXPECT_NEAR(rig.button.fade(), 0.3, 1e-12);
    rig.mouse(QEvent::MouseButtonPress, {5, 5});
    rig.mouse(QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(rig.log, (QStringList{"enter", "click", "up 1"}));
}

TEST(MorphButton, OtherButtonsOnlyReportTheirRelease)
{
    ButtonRig rig;
    rig.enter();
    rig.log.clear();
    // A right press does not press the button; its release is still reported, as "up 2".
    rig.mouse(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    EXPECT_FALSE(rig.button.pressed());
    rig.mouse(QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton);
    EXPECT_EQ(rig.log, QStringList{"up 2"});
}

TEST(MorphButton, ADestroyedSoundIsClearedAndAMissingPictureShowsOnlyTheBackground)
{
    ButtonRig rig;
    auto sound = std::make_unique<TepWavePlayer>("wavClick");
    rig.button.setClickSound(sound.get());
    // Destroying the sound clears the button's pointer to it, so the later click plays nothing.
    sound.reset();
    EXPECT_EQ(rig.button.ClickSound(), nullptr);
    rig.button.click();
    EXPECT_EQ(rig.log, (QStringList{"click", "up 1"}));
    // With a null active glyph, the current picture comes back null.
    rig.button.setActiveGlyph(QImage());
    EXPECT_TRUE(rig.button.currentPicture().isNull());
}

TEST(MorphButton, BlendRoundsEachChannelAndCutsALargerActivePicture)
{
    struct Case {
        QRgb up, active;
        double f;
        QRgb expected;
    };
    for (const Case &c : {Case{qRgb(0, 0, 0), qRgb(255, 255, 255), 0.5, qRgb(128, 128, 128)},
                          Case{qRgb(10, 200, 31), qRgb(20, 100, 30), 0.25, qRgb(12, 175, 31)},
                          Case{qRgb(10, 20, 30), qRgb(250, 240, 230), 1.7, qRgb(250, 240, 230)},
                          Case{qRgb(10, 20, 30), qRgb(250, 240, 230), -0.3, qRgb(10, 20, 30)}}) {
        // The result takes the up image's size, 3 by 2, cutting the larger active image. The fade
        // is clamped, so 1.7 gives the active colour and -0.3 the up colour. At 0.25, 10 and 20
        // give 12.5, which rounds to even 12.
        const QImage out = TepMorphButton::Blend(solid({3, 2}, c.up), solid({5, 4}, c.active), c.f);
        EXPECT_EQ(out.size(), QSize(3, 2));
        EXPECT_EQ(out.pixel(2, 1), c.expected) << c.f;
    }
}

TEST(MorphButton, TransparentGlyphsLeaveOutTheirBottomLeftColour)
{
    ButtonRig rig;
    QImage up = solid({20, 10}, qRgb(255, 0, 255)), active = up;
    up.setPixel(5, 5, qRgb(1, 2, 3));
    active.setPixel(5, 5, qRgb(201, 202, 203));
    rig.button.setUpGlyph(up);
    rig.button.setActiveGlyph(active);
    // The bottom-left pixel (0,9) gives the colour made transparent. It disappears everywhere,
    // including (12,2), while the different pixel at (5,5) keeps the up colour because the fade is
    // still 0.
    rig.button.setGlyphsTransparent(true);
    const QImage shown = rig.button.currentPicture();
    EXPECT_EQ(qAlpha(shown.pixel(0, 9)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(12, 2)), 0);
    EXPECT_EQ(shown.pixel(5, 5), qRgb(1, 2, 3));
}

TEST(HoverButtonKeys, SpaceAndEnterPressTheButtonAsTheLeftMouseButtonDoes)
{
    for (int k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select}) {
        // A fresh rig for each key, so every key starts from an unpressed button and an empty log.
        ButtonRig rig;
        rig.keyboard();
        rig.key(QEvent::KeyPress, k);
        EXPECT_EQ(rig.log, QStringList{"down 1 at 9,4"}) << k << ": at the button's centre";
        EXPECT_EQ(rig.button.currentPicture().pixel(3, 3), qRgb(0, 0, 255)) << k << ": the down picture";
        // Auto-repeated presses and releases are ignored. Only the real release ends the press and
        // clicks.
        rig.key(QEvent::KeyPress, k, Qt::NoModifier, true);
        rig.key(QEvent::KeyRelease, k, Qt::NoModifier, true);
        EXPECT_EQ(rig.log.size(), 1) << k << ": a held key does not press again";
        rig.key(QEvent::KeyRelease, k);
        EXPECT_EQ(rig.log, (QStringList{"down 1 at 9,4", "click sound", "click", "up 1"})) << k;
        EXPECT_FALSE(rig.button.pressed());
        // The button was never hovered, so after the press it shows the black up picture again.
        EXPECT_EQ(rig.button.currentPicture().pixel(3, 3), qRgb(0, 0, 0)) << k << ": back to its picture";
    }
}

TEST(HoverButtonKeys, TheKeysThatPressItComeBeforeTheWindowsShortcutsAndOthersPassOn)
{
    ButtonRig rig;
    rig.keyboard();
    EXPECT_TRUE(rig.claims(Qt::Key_Space));
    EXPECT_TRUE(rig.claims(Qt::Key_Return));
    EXPECT_TRUE(rig.claims(Qt::Key_Enter, Qt::KeypadModifier));
    // Enter on the keypad is claimed, but Return with Ctrl is left to the window.
    EXPECT_FALSE(rig.claims(Qt::Key_Return, Qt::ControlModifier)) << "Ctrl+Enter is the window's";
    EXPECT_FALSE(rig.claims(Qt::Key_Delete));
    // Space with Ctrl and an unrelated key do not press the button and log nothing.
    rig.key(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    rig.key(QEvent::KeyPress, Qt::Key_A);
    EXPECT_TRUE(rig.log.isEmpty());
}

TEST(HoverButtonKeys, TheFocusLeavingWhileAKeyIsDownEndsThePressUnclicked)
{
    ButtonRig rig;
    rig.keyboard();
    rig.key(QEvent::KeyPress, Qt::Key_Space);
    // Losing focus while Space is down ends the press without a click, so the later release does
    // nothing.
    rig.focusOut(Qt::TabFocusReason);
    EXPECT_FALSE(rig.button.pressed());
    rig.key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(rig.log, (QStringList{"down 1 at 9,4", QString("focus out %1").arg(int(Qt::TabFocusReason))}))
        << "no click, no sound, no release that would pop a menu up";
}

TEST(HoverButtonKeys, ClickIsAWholePressAndTakingTheFocusShowsTheButton)
{
    ButtonRig rig;
    rig.keyboard();
    // click() plays out a whole press: a down at the centre, the click sound, the click and the
    // release.
    rig.button.click();
    EXPECT_EQ(rig.log, (QStringList{"down 1 at 9,4", "click sound", "click", "up 1"}));
    rig.button.setEnabled(false);
    rig.log.clear();
    rig.button.click();
    EXPECT_TRUE(rig.log.isEmpty()) << "a disabled button takes no click";
    rig.button.setEnabled(true);

    rig.button.hide();
    EXPECT_EQ(rig.button.focusPolicy(), Qt::TabFocus) << "Tab reaches it, a click leaves the focus alone";
    // Taking the focus shows a hidden button, so it becomes visible and the window's focus widget.
    rig.button.takeFocus(Qt::TabFocusReason);
    EXPECT_TRUE(rig.button.isVisible());
    EXPECT_EQ(rig.window.focusWidget(), &rig.button);
}

TEST(HoverButtonKeys, TheTooltipHoldsTheHintAndTheShortcut)
{
    ButtonRig rig;
    rig.keyboard();
    rig.button.setHint("Play checked files.");
    EXPECT_EQ(rig.button.toolTip(), "Play checked files.");
    rig.button.setShortcutText("Space");
    EXPECT_EQ(rig.button.Hint(), "Play checked files.");
    // The tooltip appends the shortcut text in brackets, while Hint() keeps the plain hint.
    EXPECT_EQ(rig.button.toolTip(), "Play checked files. (Space)");
}

TEST(HoverButtonAccessibility, AButtonIsAPushButtonNamedByItsHintAndShownWithItsWindow)
{
    ButtonRig rig;
    rig.keyboard();
    rig.button.setHint("Play checked files.");
    rig.button.setShortcutText("Space");
    rig.button.hide();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&rig.button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), "Play checked files.");
    EXPECT_EQ(iface->text(QAccessible::Description), "");
    EXPECT_EQ(iface->text(QAccessible::Accelerator), "Space");
    EXPECT_TRUE(rig.button.isHidden());
    // The hidden widget is still reported as visible while its window is shown, and its rect is
    // the button's place mapped through the window to global coordinates.
    EXPECT_FALSE(iface->state().invisible) << "its picture is on the skin";
    EXPECT_EQ(iface->rect(), QRect(rig.window.mapToGlobal(QPoint(10, 10)), QSize(20, 10)));
    rig.window.hide();
    EXPECT_TRUE(iface->state().invisible) << "with the window gone, so is the button";

    rig.button.setAccessibleName("Play");
    // An accessible name set on the button replaces the hint as its name.
    EXPECT_EQ(iface->text(QAccessible::Name), "Play") << "a name given to it comes first";
    QAccessibleActionInterface *actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The press action runs the same whole sequence as click().
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rig.log, (QStringList{"down 1 at 9,4", "click sound", "click", "up 1"}));
}

} // namespace
