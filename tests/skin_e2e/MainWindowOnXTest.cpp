// The skinned main window on a real X display: its outline, hover, click and drag, driven with
// real pointer events through xdotool.
#include "app/OptionsFrm.h"
#include "skin/DIBFormShaper.h"
#include "skin/MorphButton.h"
#include "skin/SkinLayout.h"
#include "support/AppFixture.h"
#include "support/XServer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/shape.h>

#include <cstdlib>

using namespace tb;

namespace {

using test::XServer;

// Shared by every test of the suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
XServer *server = nullptr;

// The bounding shape the X server keeps for the window, from the SHAPE extension itself.
QRegion xShapeOf(WId window)
{
    // Without the X11 native interface, such as on another platform, the function yields an empty
    // region, which the test's emptiness check then reports.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    xcb_connection_t *connection = x11->connection();
    // A null reply means the request failed and the result is empty; a non-null reply is allocated
    // by xcb and must be released with free, as done below.
    xcb_shape_get_rectangles_reply_t *reply = xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, xcb_window_t(window), XCB_SHAPE_SK_BOUNDING), nullptr);
    QRegion shape;
    if (!reply)
        return shape;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply);
    // Rectangles are unioned into the region, so overlapping or split rectangles still compare
    // equal to the same area.
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        shape += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    std::free(reply);
    return shape;
}

// Runs the event loop in 5 ms slices for a fixed time with no condition, giving X round trips,
// repaints and fades a chance to finish before the screen is read.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Waits, with the event loop running, until the condition holds or five seconds have passed.
template <typename Condition>
bool waitFor(Condition condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // The condition is checked once more after the loop, so one that turns true right at the
    // deadline still counts.
    return condition();
}

// Waits up to five seconds and ignores the exit status; a failed xdotool shows only as a later
// expectation failing.
void xdotool(const QStringList &args)
{
    QProcess p;
    p.start("xdotool", args);
    p.waitForFinished(5000);
}

// Grabs window 0, the whole screen, so the picture includes whatever lies behind the skinned
// window.
QImage screenPixels(QRect r) { return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(); }

class MainWindowOnX : public ::testing::Test {
protected:
    // Both variables are set before any test makes its fixture, so the windows created afterwards
    // open on this display through the xcb platform.
    static void SetUpTestSuite()
    {
        server = new XServer;
        qputenv("DISPLAY", server->display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_FALSE(server->display().isEmpty()) << "Xvfb did not start";
        fixture = std::make_unique<test::AppFixture>();
        frm = &fixture->create();
        frm->show();
        // Waits for the window to be exposed and settles before recording origin, the reference
        // every position check and drag compares against.
        ASSERT_TRUE(waitFor([this] { return frm->isVisible() && frm->windowHandle()->isExposed(); }));
        settle(100);
        origin = frm->geometry().topLeft();
    }
    // Destroying the fixture closes the window, so the next test starts with a new one at a fresh
    // origin.
    void TearDown() override { fixture.reset(); }
    void pointerTo(QPoint client)
    {
        // Client coordinates are mapped to global ones because xdotool moves the pointer in screen
        // coordinates.
        const QPoint at = frm->mapToGlobal(client);
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    }

    std::unique_ptr<test::AppFixture> fixture;
    TMainFrm *frm = nullptr;
    QPoint origin;
};

TEST_F(MainWindowOnX, TheWindowIsCutToTheSkinsOutline)
{
    EXPECT_TRUE(frm->windowFlags() & Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(std::abs(frm->geometry().center().x() - screen.center().x()), 1) << "centred";
    const QRegion outline = frm->sknShaper->Region();
    // The widget mask must be exactly the shaper's outline, and that outline must differ from the
    // full rectangle, or the shape test below would prove nothing.
    EXPECT_EQ(frm->mask(), outline);
    EXPECT_NE(outline, QRegion(frm->rect()));

    // The X server's own idea of the shape: its extents are the outline's, not the window's.
    QProcess info;
    info.start("xwininfo", {"-id", QString::number(frm->winId()), "-shape"});
    info.waitForFinished(5000);
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    const QRect box = outline.boundingRect();
    // The expected text is built in xwininfo's layout, width x height + x + y, from the outline's
    // bounding box.
    EXPECT_TRUE(text.contains(QString("Window shape extents:  %1x%2+%3+%4")
                                  .arg(box.width()).arg(box.height()).arg(box.x()).arg(box.y())))
        << text.toStdString();

    // Every rectangle of it, not only the extents.
    const QRegion xShape = xShapeOf(frm->winId());
    EXPECT_FALSE(xShape.isEmpty());
    // The symmetric difference is empty only when both regions cover the same pixels; on failure
    // its rectangle count tells how far they differ.
    EXPECT_TRUE(xShape.xored(outline).isEmpty()) << "rectangles that differ: " << xShape.xored(outline).rectCount();

    // Where the skin is red, the screen shows what lies behind the window.
    const QImage corner = screenPixels(QRect(origin + QPoint(0, MainClientHeight - 6), QSize(6, 6)));
    // Pixel (0,5) of the grab is the window's bottom-left pixel; it must not show the skin's red
    // and must match the screen's top-left pixel, which the centred window does not cover.
    EXPECT_NE(corner.pixelColor(0, 5).rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(corner.pixelColor(0, 5).rgb(), screenPixels(QRect(QPoint(0, 0), QSize(1, 1))).pixelColor(0, 0).rgb());
}

TEST_F(MainWindowOnX, APointerOverAButtonShowsItAndItFadesToItsActivePicture)
{
    // The button becomes visible only under the pointer, and its fade reaching 1.0 marks the end
    // of the change to the active picture.
    TepMorphButton *play = frm->button("btnPlay");
    const QRect r = play->geometry();
    const QImage before = screenPixels(QRect(origin + r.topLeft(), r.size()));
    pointerTo(r.center() + QPoint(0, 8));
    ASSERT_TRUE(waitFor([&] { return play->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return play->fade() == 1.0; }));
    settle(100);
    // Both pictures go to RGB32 so pixels compare in one format; more than 90 % of them matching
    // the active glyph allows for edges and blending.
    const QImage after = screenPixels(QRect(origin + r.topLeft(), r.size())).convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(before.convertToFormat(QImage::Format_RGB32), after);
    const QImage active = play->ActiveGlyph().convertToFormat(QImage::Format_RGB32);
    int same = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            same += after.pixel(x, y) == active.pixel(x, y);
    EXPECT_GT(same, r.width() * r.height() * 9 / 10) << "the screen shows the active picture";

    pointerTo(QPoint(200, 200)); // over the list
    EXPECT_TRUE(waitFor([&] { return !play->isVisible(); })) << "hidden again once the pointer has left";
}

TEST_F(MainWindowOnX, AClickOnTheOptionsButtonOpensTheOptionsDialog)
{
    // The timer fires in whatever event loop is running, including one the dialog may run, so it
    // can record that the dialog appeared and close it without the mouse.
    TOptionsFrm options(frm->options(), frm->context(), frm->core());
    frm->setDialogs(&options, nullptr);
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (options.isVisible()) {
            shown = true;
            options.reject();
        }
    });
    watch.start(20);
    const QRect r = frm->button("btnOptions")->geometry();
    pointerTo(r.center());
    // Hovering first makes the button visible, so the click lands on it and not on the skin
    // behind.
    ASSERT_TRUE(waitFor([&] { return frm->button("btnOptions")->isVisible(); }));
    xdotool({"click", "1"});
    EXPECT_TRUE(waitFor([&] { return shown; }));
}

// Five moves of 12 by 8 pixels with the button held add up to 60 by 40, where the window must end.
TEST_F(MainWindowOnX, ADragOnTheSkinMovesTheWindow)
{
    pointerTo(QPoint(200, 10)); // the title strip
    settle(50);
    xdotool({"mousedown", "1"});
    settle(50);
    for (int step = 1; step <= 5; ++step) {
        const QPoint target = origin + QPoint(200 + 12 * step, 10 + 8 * step);
        xdotool({"mousemove", QString::number(target.x()), QString::number(target.y())});
        settle(30);
    }
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(waitFor([&] { return frm->geometry().topLeft() == origin + QPoint(60, 40); }))
        << frm->geometry().topLeft().x() << "," << frm->geometry().topLeft().y();
}

// Checks the two cases where a drag must not start: moves after a finished click, and a press held
// still for 150 ms then released.
TEST_F(MainWindowOnX, AClickOnTheSkinWithoutMovingMovesNothingAndLeavesNoMovePending)
{
    pointerTo(QPoint(200, 10)); // the title strip
    settle(50);
    xdotool({"click", "1"});
    settle(100);
    // Moving afterwards, with no button held, must not drag the window along.
    for (int step = 1; step <= 5; ++step) {
        pointerTo(QPoint(200 + 15 * step, 10 + 10 * step));
        settle(30);
    }
    settle(100);
    EXPECT_EQ(frm->geometry().topLeft(), origin);
    // A press held still does not move it either, and its release leaves nothing behind.
    pointerTo(QPoint(200, 10));
    settle(50);
    xdotool({"mousedown", "1"});
    settle(150);
    xdotool({"mouseup", "1"});
    pointerTo(QPoint(260, 60));
    settle(150);
    EXPECT_EQ(frm->geometry().topLeft(), origin);
}

// The dialog is closed by the timer, not the mouse; the pointer stays over the button, so the
// second click must open the dialog a second time and must not move the window.
TEST_F(MainWindowOnX, TheFirstClickOnAButtonAfterADialogClosesCounts)
{
    TOptionsFrm options(frm->options(), frm->context(), frm->core());
    frm->setDialogs(&options, nullptr);
    int shown = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (options.isVisible()) {
            ++shown;
            // The dialog opens over the pointer and takes it; it is closed without the mouse.
            options.reject();
        }
    });
    watch.start(20);
    TepMorphButton *btnOptions = frm->button("btnOptions");
    pointerTo(btnOptions->geometry().center());
    ASSERT_TRUE(waitFor([&] { return btnOptions->isVisible(); }));
    xdotool({"click", "1"});
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    settle(200);
    // The pointer has not moved since: the very next click is the button's.
    xdotool({"click", "1"});
    EXPECT_TRUE(waitFor([&] { return shown == 2; })) << "the first click after the dialog was lost";
    EXPECT_EQ(frm->geometry().topLeft(), origin) << "and it moved nothing";
}

} // namespace
