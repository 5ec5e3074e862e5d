// Moving the skinned window with the mouse: nothing moves until the pointer has gone the drag
// distance with the button held, and a click leaves nothing pending.
#include "SkinTestSupport.h"

#include "skin/SkinImage.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

struct DragRig {
    DragRig() { window.setGeometry(100, 100, 300, 200); }
    QPoint at(int dx, int dy) const { return QPoint(150 + dx, 110 + dy); }
    QApplication &application = skinApplication(); // first: the window needs it
    QWidget window;
    WindowDrag drag{window};
};

TEST(WindowDrag, AClickWithoutMovingMovesNothingAndLeavesNothingPending)
{
    DragRig rig;
    const QPoint before = rig.window.pos();
    rig.drag.press(rig.at(0, 0));
    EXPECT_TRUE(rig.drag.pressed());
    EXPECT_FALSE(rig.drag.following()) << "no move has begun at the press";
    rig.drag.release();
    EXPECT_FALSE(rig.drag.pressed());
    EXPECT_FALSE(rig.drag.following());
    // Moves after the click, as the pointer goes on its way, change nothing.
    rig.drag.move(rig.at(40, 30));
    EXPECT_EQ(rig.window.pos(), before);
}

TEST(WindowDrag, TheWindowFollowsOnlyBeyondTheDragDistanceAndKeepsItsPlaceUnderThePointer)
{
    DragRig rig;
    const QPoint before = rig.window.pos();
    const int distance = QApplication::startDragDistance();
    rig.drag.press(rig.at(0, 0));
    rig.drag.move(rig.at(distance - 1, 0));
    EXPECT_EQ(rig.window.pos(), before) << "a trembling hand moves nothing";
    EXPECT_FALSE(rig.drag.following());
    rig.drag.move(rig.at(distance + 10, 7));
    // Offscreen there is no platform move, so the window follows the pointer itself.
    EXPECT_TRUE(rig.drag.following());
    EXPECT_EQ(rig.window.pos(), before + QPoint(distance + 10, 7));
    rig.drag.move(rig.at(60, 40));
    EXPECT_EQ(rig.window.pos(), before + QPoint(60, 40));
    rig.drag.release();
    rig.drag.move(rig.at(90, 90));
    EXPECT_EQ(rig.window.pos(), before + QPoint(60, 40)) << "released: it stays";
}

} // namespace
