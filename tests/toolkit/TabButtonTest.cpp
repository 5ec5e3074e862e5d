// A tab over a page: current while its page is shown, pressed by Space and Enter, and a page tab
// to screen readers.
#include "support/QtPrinters.h"
#include "support/TestApplication.h"
#include "toolkit/CheckListBox.h"
#include "toolkit/TabButton.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tb;

namespace {

// Members are built in declaration order, so the application exists before any widget; tab A's
// page stays shown and B's is hidden, making A current.
struct TabRig {
    QApplication &app = test::application();
    QWidget window;
    QWidget pageA{&window}, pageB{&window};
    TTabButton tabA{"&MP3 to WAV", &window}, tabB{"WAV to MP3", &window};

    TabRig()
    {
        tabA.setPage(&pageA);
        tabB.setPage(&pageB);
        pageB.hide();
        window.show();
    }
    // The widget claims key k when it accepts the ShortcutOverride, so k comes to it as a key
    // press instead of firing a window shortcut.
    static bool claims(QWidget *w, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::ShortcutOverride, k, modifiers);
        // The event starts ignored, so only an accept by the widget counts.
        e.ignore();
        QCoreApplication::sendEvent(w, &e);
        return e.isAccepted();
    }
};

TEST(TabButton, ItIsCurrentWhileItsPageIsShown)
{
    TabRig rig;
    EXPECT_TRUE(rig.tabA.isCurrent());
    EXPECT_FALSE(rig.tabB.isCurrent());
    rig.pageA.hide();
    rig.pageB.show();
    EXPECT_FALSE(rig.tabA.isCurrent());
    EXPECT_TRUE(rig.tabB.isCurrent());
    TTabButton alone("alone");
    // A tab made without a page and without a parent window.
    EXPECT_FALSE(alone.isCurrent()) << "no page, never current";
}

TEST(TabButton, SpaceAndEnterPressItBeforeAnyShortcutAndTabReachesIt)
{
    TabRig rig;
    EXPECT_EQ(rig.tabA.focusPolicy(), Qt::TabFocus);
    QSignalSpy clicked(&rig.tabB, &QAbstractButton::clicked);
    for (int k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        // Each of the three keys is both claimed and clicked, giving three clicks in all.
        EXPECT_TRUE(TabRig::claims(&rig.tabB, k)) << k;
        QTest::keyClick(&rig.tabB, Qt::Key(k));
    }
    EXPECT_EQ(clicked.count(), 3);
    // Ctrl+2 is left unclaimed, so a window shortcut on it still fires with the tab focused.
    EXPECT_FALSE(TabRig::claims(&rig.tabB, Qt::Key_2, Qt::ControlModifier));
    rig.tabB.setEnabled(false);
    QTest::keyClick(&rig.tabB, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 3) << "a disabled tab takes no key";
}

TEST(TabButton, TheTooltipShowsItsShortcut)
{
    TabRig rig;
    rig.tabB.setShortcutText("Ctrl+2");
    EXPECT_EQ(rig.tabB.toolTip(), "WAV to MP3 (Ctrl+2)");
}

TEST(TabButton, ScreenReadersSeeAPageTabSelectedWhileItsPageIsShown)
{
    TabRig rig;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&rig.tabA);
    QAccessibleInterface *b = QAccessible::queryAccessibleInterface(&rig.tabB);
    EXPECT_EQ(a->role(), QAccessible::PageTab);
    // The & marking the mnemonic is left out of the accessible name.
    EXPECT_EQ(a->text(QAccessible::Name), "MP3 to WAV");
    EXPECT_TRUE(a->state().selectable);
    EXPECT_TRUE(a->state().selected);
    EXPECT_FALSE(b->state().selected);

    QSignalSpy clicked(&rig.tabB, &QAbstractButton::clicked);
    // The accessible press action clicks the tab once, as a key or mouse press would.
    b->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 1);
}

TEST(CheckListBoxKeys, SpaceTogglesTheCurrentItemsCheckBoxBeforeAnyShortcut)
{
    // The application must exist before any widget; its value is not used here.
    QApplication &app = test::application();
    (void)app;
    QWidget window;
    // The window parents the list, so the list goes with it.
    auto *list = new TCheckListBox(&window);
    list->addItem("a", "/a.mp3", true);
    list->addItem("b", "/b.mp3", true);
    window.show();
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Space, Qt::NoModifier);
    override.ignore();
    QCoreApplication::sendEvent(list, &override);
    EXPECT_TRUE(override.isAccepted());
    QKeyEvent ctrlA(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
    ctrlA.ignore();
    QCoreApplication::sendEvent(list, &ctrlA);
    EXPECT_FALSE(ctrlA.isAccepted()) << "other keys stay the window's";

    QSignalSpy toggled(list, &TCheckListBox::checkBoxToggled);
    // With row 1 current, Space toggles row 1 only and the signal carries 1; row 0 stays checked.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(list->isChecked(1));
    EXPECT_TRUE(list->isChecked(0));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled[0][0].toInt(), 1);

    // Only row 1's check box is disabled, and it is still the current row.
    list->setCheckBoxEnabled(1, false);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(list->isChecked(1)) << "a disabled check box stays as it is";
}

} // namespace
