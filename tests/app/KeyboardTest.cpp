// The main window without a mouse: Tab walks every control in screen order with the focus mark
// around it, Space and Enter press the focused control, the shortcuts press their buttons, and
// the sliders take keys and the wheel through the handlers the mouse uses.
#include "app/MainLayout.h"
#include "lists/ConversionLists.h"
#include "player/PlaybackController.h"
#include "player/VolumeControl.h"
#include "skin/BMPSlider.h"
#include "skin/FocusMark.h"
#include "skin/MorphButton.h"
#include "skin/WavePlayer.h"
#include "support/AppFixture.h"
#include "support/EventWait.h"
#include "support/QtPrinters.h"
#include "support/WavWriter.h"
#include "toolkit/CheckListBox.h"
#include "wavepipe/MMWavePlayer.h"

#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace tb;
using namespace tb::test;

namespace {

// Drives the main window with key events. It can replace each button's and tab's command with a
// recorder, so a test checks which control a key pressed without running its command.
class Keyboard : public ::testing::Test, public AppFixture {
protected:
    // A key pressed and released where the keyboard is, as the window system delivers it.
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *to = QApplication::focusWidget();
        // Goes to the focused widget, as the window system would send it, or to the window when
        // nothing has the focus.
        QTest::keyClick(to ? to : window.get(), Qt::Key(k), modifiers);
    }
    static QString focused()
    {
        QWidget *w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }
    // Tab focus reason, so the focus mark treats it as a keyboard move.
    void focus(const char *name) { FocusCycle::focus(window->control(name), Qt::TabFocusReason); }
    // Writes four bytes and appends the file checked to the list for doWhat.
    QString addFile(const char *name, int32_t doWhat = dwMp3ToWav)
    {
        const QString path = folder.write(name, "data");
        window->lists().AppendFile(doWhat, path, true);
        return path;
    }
    // Every button and tab writes its name down when it is clicked, instead of its command.
    QStringList &recordClicks()
    {
        for (const ButtonPlace &place : mainButtonPlaces())
            window->button(place.name)->OnClick = [this](TepMorphButton *b) { clicks << b->objectName(); };
        // The tabs' own clicked connections are cut first, so a tab press only records its name
        // and does not switch lists.
        for (QPushButton *tab : {static_cast<QPushButton *>(window->btnMp3Wav), static_cast<QPushButton *>(window->btnWavMp3)}) {
            QObject::disconnect(tab, &QAbstractButton::clicked, nullptr, nullptr);
            QObject::connect(tab, &QAbstractButton::clicked, [this, tab] { clicks << tab->objectName(); });
        }
        return clicks;
    }
    // The first name of each stop in mainFocusOrder, in walk order.
    static QStringList walkNames()
    {
        QStringList names;
        for (const std::vector<const char *> &stop : mainFocusOrder())
            names << stop.front();
        return names;
    }

    QStringList clicks;
};

TEST_F(Keyboard, TabWalksEveryControlInScreenOrderAndComesRound)
{
    TMainFrm &frm = createActive();
    frm.prgPlay->setEnabled(true); // as while playing
    EXPECT_EQ(focused(), "lstMp3Wav") << "the keyboard starts in the list in front";

    // The walk starts after lstMp3Wav and wraps round. With order [A, lst, B, C] it expects [B, C,
    // A, lst], and the last Tab lands back on the list.
    const QStringList order = walkNames();
    const qsizetype start = order.indexOf("lstMp3Wav");
    QStringList expected = order.mid(start + 1) + order.mid(0, start + 1);
    QStringList reached;
    for (qsizetype i = 0; i < order.size(); ++i) {
        key(Qt::Key_Tab);
        reached << focused();
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        // A hover button must show itself while it has the focus, and the focus mark must sit on
        // exactly that widget.
        EXPECT_TRUE(now->isVisible()) << focused().toStdString() << ": a hover button shows itself for the keyboard";
        EXPECT_EQ(frm.focusMark->markedControl(), now) << focused().toStdString();
    }
    EXPECT_EQ(reached, expected) << "round the window once and back to the list";

    std::reverse(expected.begin(), expected.end());
    reached.clear();
    for (qsizetype i = 0; i < order.size(); ++i) {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        reached << focused();
    }
    // From the list, Shift+Tab reaches the stops in reverse. For [A, lst, B, C] the reversed
    // expectation is [lst, A, C, B], and rotating it by one gives [A, C, B, lst].
    EXPECT_EQ(reached, expected.mid(1) + expected.mid(0, 1)) << "Shift+Tab walks the other way";

    for (const ButtonPlace &place : mainButtonPlaces())
        EXPECT_FALSE(frm.button(place.name)->isVisible()) << place.name << ": hidden again once the keyboard left it";
}

TEST_F(Keyboard, TheWalkPassesOverWhatCannotTakeTheFocusAndTakesTheListInFront)
{
    TMainFrm &frm = createActive();
    auto walk = [this] {
        QStringList reached;
        // One step per stop. Duplicates are dropped because fewer stops are reachable than
        // mainFocusOrder lists, so the walk comes round early.
        for (size_t i = 0; i < mainFocusOrder().size(); ++i) {
            key(Qt::Key_Tab);
            if (!reached.contains(focused()))
                reached << focused();
        }
        return reached;
    };
    QStringList idle = walkNames();
    idle.removeAll("prgPlay");
    QStringList reached = walk();
    // Both lists are sorted because the walk starts wherever the focus is, and only which stops
    // are reached is compared.
    reached.sort();
    idle.sort();
    EXPECT_EQ(reached, idle) << "the position slider is disabled while nothing plays";

    // The other tab by its shortcut: the keyboard stays in the list, now the one in front.
    focus("lstMp3Wav");
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(frm.state().DoWhat, dwWavToMp3);
    EXPECT_EQ(focused(), "lstWavMp3");
    EXPECT_EQ(frm.focusMark->markedControl(), frm.lstWavMp3);
    EXPECT_TRUE(walk().contains("lstWavMp3"));
    EXPECT_FALSE(walk().contains("lstMp3Wav"));

    // The tabs greyed while a batch runs are passed over; one that had the focus gives it on.
    focus("btnWavMp3");
    // Greying the tab that has the focus moves the focus on to the list in front, as the next line
    // checks.
    ConvertingLook::GreyTab(frm.btnMp3Wav);
    ConvertingLook::GreyTab(frm.btnWavMp3);
    EXPECT_EQ(focused(), "lstWavMp3");
    reached = walk();
    EXPECT_FALSE(reached.contains("btnMp3Wav"));
    EXPECT_FALSE(reached.contains("btnWavMp3"));
}

TEST_F(Keyboard, ShortcutsPressTheirButtonsAndTheTooltipsShowThem)
{
    TMainFrm &frm = createActive();
    int clickSounds = 0;
    frm.wavClick->BeforePlay = [&](TepWavePlayer *) { ++clickSounds; };
    QStringList &log = recordClicks();
    // The volume slider leaves these keys to the window, so each shortcut presses its button and
    // the focus stays put.
    focus("trkVolume"); // a control with no use for these keys
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *presses;
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, "btnPlay"},
        {Qt::Key_O, Qt::ControlModifier, "btnAdd"},
        {Qt::Key_Delete, Qt::NoModifier, "btnRemove"},
        {Qt::Key_Return, Qt::ControlModifier, "btnConvert"},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "btnConvert"},
        {Qt::Key_Comma, Qt::ControlModifier, "btnOptions"},
        {Qt::Key_Q, Qt::ControlModifier, "btnExit"},
        {Qt::Key_Left, Qt::AltModifier, "btnPrevious"},
        {Qt::Key_Right, Qt::AltModifier, "btnNext"},
        {Qt::Key_2, Qt::ControlModifier, "btnWavMp3"},
        {Qt::Key_1, Qt::ControlModifier, "btnMp3Wav"},
    };
    for (const Case &c : cases) {
        log.clear();
        clickSounds = 0;
        key(c.key, c.modifiers);
        EXPECT_EQ(log, QStringList{c.presses}) << QKeySequence(c.key | c.modifiers).toString().toStdString();
        // The tabs are not morph buttons, so button() gives none for them and no click sound is
        // expected.
        if (frm.button(c.presses)) {
            EXPECT_EQ(clickSounds, 1) << c.presses << ": pressed with its click sound";
        }
        EXPECT_EQ(focused(), "trkVolume");
    }

    const std::pair<const char *, const char *> tooltips[] = {
        {"btnPlay", "Play checked files. (Space)"},
        {"btnPause", "Pause (Space)"},
        {"btnAdd", "Add files to current list. (Ctrl+O)"},
        {"btnRemove", "Remove selected files from current list. (Delete)"},
        {"btnConvert", "Convert checked files. (Ctrl+Enter)"},
        {"btnOptions", "Options... (Ctrl+,)"},
        {"btnHelp", "Help (F1)"},
        {"btnSysHelp", "Help (F1)"},
        {"btnExit", "Close (Ctrl+Q)"},
        {"btnSysExit", "Close (Ctrl+Q)"},
        {"btnPrevious", "Previous (Alt+Left)"},
        {"btnNext", "Next (Alt+Right)"},
        {"btnStop", "Stop"},
        {"btnOpen", "Open list..."},
        {"btnMp3Wav", "MP3 to WAV (Ctrl+1)"},
        {"btnWavMp3", "WAV to MP3 (Ctrl+2)"},
        {"lstMp3Wav", "Right-click to show pop-up menu. (Shift+F10)"},
        {"lstWavMp3", "Right-click to show pop-up menu. (Shift+F10)"},
    };
    for (const auto &[name, tooltip] : tooltips)
        EXPECT_EQ(frm.control(name)->toolTip(), tooltip) << name;
}

TEST_F(Keyboard, SpacePlaysOrPausesWhereTheFocusedControlHasNoOtherUseForIt)
{
    TMainFrm &frm = createActive();
    addFile("a.mp3");
    addFile("b.mp3");
    QStringList &log = recordClicks();

    // The slider is enabled by hand so it can take the focus while nothing plays.
    frm.prgPlay->setEnabled(true);
    focus("prgPlay");
    ASSERT_EQ(focused(), "prgPlay");
    key(Qt::Key_Space);
    EXPECT_EQ(log, QStringList{"btnPlay"}) << "idle: Play";
    // Only the activity state changes, so Space chooses Pause from the state alone without a real
    // playback.
    frm.state().ActivityState = asPlaying; // playing and not paused
    log.clear();
    key(Qt::Key_Space);
    EXPECT_EQ(log, QStringList{"btnPause"});
    frm.state().ActivityState = asIdle;

    // In a list Space toggles the current file's check box, as in every check-box list.
    focus("lstMp3Wav");
    // Row 1 is current. Both rows came in checked, so Space unchecks row 1 alone and presses no
    // button.
    frm.lstMp3Wav->setCurrentIndex(frm.lstMp3Wav->model()->index(1, 0));
    frm.state().ListsChanged = false;
    log.clear();
    key(Qt::Key_Space);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(frm.lstMp3Wav->isChecked(0));
    EXPECT_FALSE(frm.lstMp3Wav->isChecked(1));
    EXPECT_TRUE(frm.state().ListsChanged);
    key(Qt::Key_Space);
    EXPECT_TRUE(frm.lstMp3Wav->isChecked(1));

    // On a button or a tab, Space and Enter press it.
    for (int k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        focus("btnStop");
        log.clear();
        key(k);
        EXPECT_EQ(log, QStringList{"btnStop"}) << k;
        focus("btnWavMp3");
        log.clear();
        key(k);
        EXPECT_EQ(log, QStringList{"btnWavMp3"}) << k;
    }
}

TEST_F(Keyboard, AKeyPressesAButtonAsTheMouseDoes)
{
    TMainFrm &frm = createActive();
    TepMorphButton *add = frm.button("btnAdd");
    QStringList order;
    frm.wavClick->BeforePlay = [&](TepWavePlayer *) { order << "click sound"; };
    add->OnMouseDown = [&](TepMorphButton *, Qt::MouseButton, QPoint, QPoint) { order << "down"; };
    add->OnMouseUp = [&](TepMorphButton *, Qt::MouseButton, QPoint, QPoint) { order << "up"; };
    // The Add command is kept and wrapped, so the log shows where the click falls between the
    // key's down and up while Add still runs.
    const auto command = std::move(add->OnClick);
    add->OnClick = [&](TepMorphButton *b) {
        order << "click";
        command(b);
    };
    // The queued answer is what Add's file dialog returns, which gives the list exactly one file.
    dialogs.openAnswers.push_back({folder.write("song.mp3", "abc")});
    focus("btnAdd");

    QTest::keyPress(add, Qt::Key_Space);
    EXPECT_TRUE(add->pressed());
    EXPECT_EQ(add->currentPicture(), add->DownGlyph()) << "held down, it shows its down picture";
    EXPECT_EQ(order, QStringList{"down"});
    QTest::keyRelease(add, Qt::Key_Space);
    EXPECT_FALSE(add->pressed());
    // The release gives the click sound, then the click, then the up event, the same order a mouse
    // release gives.
    EXPECT_EQ(order, (QStringList{"down", "click sound", "click", "up"}));
    ASSERT_EQ(frm.lstMp3Wav->count(), 1) << "the Add command ran";

    // Enter on the help key pops the help menu up at it, as its release under the mouse does.
    focus("btnHelp");
    key(Qt::Key_Return);
    EXPECT_TRUE(frm.menHelp->isVisible());
    EXPECT_TRUE(frm.menHelp->geometry().contains(frm.button("btnHelp")->mapToGlobal(QPoint(10, 10))));
    frm.menHelp->hide();

    // Minimize and the system minimize key.
    for (const char *name : {"btnMinimize", "btnSysMinimize"}) {
        // Each round restores and activates the window, since the previous round minimized it and
        // keys need an active window.
        frm.showNormal();
        frm.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
        focus(name);
        key(Qt::Key_Space);
        EXPECT_TRUE(frm.isMinimized()) << name;
    }
}

TEST_F(Keyboard, DeleteRemovesTheSelectedFilesWithTheRemoveCommandsGuards)
{
    TMainFrm &frm = createActive();
    addFile("a.mp3");
    addFile("b.mp3");
    focus("lstMp3Wav");

    // Nothing is selected yet, so Delete only brings up the same refusal the Remove button gives.
    key(Qt::Key_Delete);
    EXPECT_EQ(dialogs.messages(), QStringList{"At least select one item!"});
    frm.lstMp3Wav->setSelected(0, true);
    // While playing or converting, Delete is refused with the matching message and both files
    // stay.
    for (auto [state, refusal] : {std::pair{asPlaying, "Please stop playing at first!"},
                                  std::pair{asConverting, "Please stop converting at first!"}}) {
        dialogs.shown.clear();
        frm.state().ActivityState = state;
        key(Qt::Key_Delete);
        EXPECT_EQ(dialogs.messages(), QStringList{refusal});
        EXPECT_EQ(frm.lstMp3Wav->count(), 2);
    }
    frm.state().ActivityState = asIdle;
    dialogs.shown.clear();
    key(Qt::Key_Delete);
    EXPECT_TRUE(dialogs.shown.empty());
    ASSERT_EQ(frm.lstMp3Wav->count(), 1);
    EXPECT_EQ(frm.lstMp3Wav->item(0).text.left(5), "b.mp3");
}

TEST_F(Keyboard, CtrlAChecksEveryFileOfTheListInFrontWhenThePopUpMenuWouldOpen)
{
    TMainFrm &frm = createActive();
    addFile("a.mp3");
    addFile("b.mp3");
    addFile("c.wav", dwWavToMp3);
    // Every row is unchecked first, so Ctrl+A's effect shows.
    frm.lstMp3Wav->setCheckedStates({false, false});
    frm.lstWavMp3->setChecked(0, false);

    // With the select menu disabled, as it is while playing, Ctrl+A does nothing.
    frm.lists().setSelectMenuEnabled(false); // playing
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(frm.lstMp3Wav->isChecked(0));

    frm.lists().setSelectMenuEnabled(true);
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(frm.lstMp3Wav->isChecked(0));
    EXPECT_TRUE(frm.lstMp3Wav->isChecked(1));
    EXPECT_FALSE(frm.lstWavMp3->isChecked(0)) << "the list behind keeps its checks";
}

TEST_F(Keyboard, TheMenuKeyOpensThePopUpMenuOfTheListAtItsCurrentFile)
{
    TMainFrm &frm = createActive();
    addFile("a.mp3");
    addFile("b.mp3");
    focus("lstMp3Wav");
    frm.lstMp3Wav->setCurrentIndex(frm.lstMp3Wav->model()->index(1, 0));
    // The bottom-left of the current row in global coordinates: the menu's top should sit there,
    // within 2 pixels.
    const QRect row = frm.lstMp3Wav->visualRect(frm.lstMp3Wav->currentIndex());
    const QPoint under = frm.lstMp3Wav->viewport()->mapToGlobal(row.bottomLeft());

    // Shift+F10 and the Menu key are both tried, and the menu is hidden after each so the next key
    // opens it afresh.
    for (auto [k, modifiers] : {std::pair{int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                std::pair{int(Qt::Key_Menu), Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        key(k, modifiers);
        ASSERT_TRUE(frm.menSelect->isVisible()) << k;
        EXPECT_LE(std::abs(frm.menSelect->y() - under.y()), 2) << "just under the current file";
        frm.menSelect->hide();
    }

    // While playing the menu does not open, by the mouse or the keyboard.
    frm.lists().setSelectMenuEnabled(false);
    key(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_FALSE(frm.menSelect->isVisible());

    // From a help key it is the help menu.
    focus("btnSysHelp");
    key(Qt::Key_Menu);
    EXPECT_TRUE(frm.menHelp->isVisible());
    frm.menHelp->hide();
}

TEST_F(Keyboard, F1OpensTheHelpPage)
{
    TMainFrm &frm = createActive();
    key(Qt::Key_F1);
    // The shell fake records the URL it was asked to open: a file URL to kestrel.html in the
    // library folder.
    EXPECT_EQ(shell.opened, QStringList{"file:" + frm.context().libraryFolder + "kestrel.html"});
}

TEST_F(Keyboard, TheVolumeSliderTakesKeysAndTheWheelThroughItsMouseHandler)
{
    TMainFrm &frm = createActive();
    // Down takes 100 to 90, and 90 x 655.35 = 58981.5 rounds to 58982. PageDown goes to the
    // quarter mark 75, giving 49151. Home goes to 0.
    ASSERT_EQ(frm.trkVolume->Value(), 100) << "the null mixer's volume";
    auto mixerVolume = [&frm] {
        return frm.Mixer().GetLineVolume(static_cast<int16_t>(frm.volume().VolumeLine()), 0).left;
    };
    focus("trkVolume");
    key(Qt::Key_Down);
    EXPECT_EQ(frm.trkVolume->Value(), 90);
    EXPECT_EQ(mixerVolume(), 58982u) << "round(90 x 655.35)";
    key(Qt::Key_PageDown);
    EXPECT_EQ(frm.trkVolume->Value(), 75) << "the quarter below";
    EXPECT_EQ(mixerVolume(), 49151u);
    key(Qt::Key_Home);
    EXPECT_EQ(mixerVolume(), 0u);

    const QPointF at(5, 50);
    // One upward notch of 120 moves the slider one step from 0 to 10, and 10 x 655.35 = 6553.5
    // rounds to 6554.
    QWheelEvent notch(at, frm.trkVolume->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(frm.trkVolume, &notch);
    EXPECT_EQ(frm.trkVolume->Value(), 10);
    EXPECT_EQ(mixerVolume(), 6554u) << "the wheel moves the mixer too";
}

TEST_F(Keyboard, ThePositionSliderSeeksWhenItsKeyComesUpAsAReleasedDragDoes)
{
    TMainFrm &frm = createActive();
    Tone tone;
    // Ten seconds at 44100 frames a second, so a quarter of the slider is 2500 in Position's
    // units.
    tone.frames = 44100 * 10;
    // Ctrl+2 brings the WAV list to the front, so Play takes the WAV file appended there.
    key(Qt::Key_2, Qt::ControlModifier);
    frm.lists().AppendFile(dwWavToMp3, folder.write("tone.wav", sineWav(tone)), true);
    frm.button("btnPlay")->click();
    ASSERT_EQ(frm.state().ActivityState, asPlaying);
    ASSERT_TRUE(frm.prgPlay->isEnabled());

    focus("prgPlay");
    QTest::keyPress(frm.prgPlay, Qt::Key_PageUp);
    EXPECT_EQ(frm.prgPlay->Value(), 25);
    // While the key is held the slider counts as dragged, so the player's position updates do not
    // move it. The seek comes only with the release.
    EXPECT_TRUE(frm.player().IsSliderDragging()) << "while the key is down the player leaves the slider alone";
    QTest::keyRelease(frm.prgPlay, Qt::Key_PageUp);
    EXPECT_FALSE(frm.player().IsSliderDragging());
    EXPECT_GE(frm.wavPlayer().Position(), 2500) << "a quarter into the ten seconds";

    const QPointF at(50, 9);
    QWheelEvent notch(at, frm.prgPlay->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(frm.prgPlay, &notch);
    // The wheel moves the slider and seeks at once, without a drag state. Checks use at-least
    // because playback keeps running.
    EXPECT_GE(frm.prgPlay->Value(), 30);
    EXPECT_GE(frm.wavPlayer().Position(), 3000);
    EXPECT_FALSE(frm.player().IsSliderDragging());
    frm.button("btnStop")->click();
    EXPECT_EQ(frm.state().ActivityState, asIdle);
}

TEST_F(Keyboard, TheFocusMarkGoesAroundTheControlForTheKeyboardOnly)
{
    TMainFrm &frm = createActive();
    addFile("a.mp3");
    EXPECT_EQ(frm.focusMark->markedControl(), nullptr) << "nothing marked before the keyboard moves";

    // Window pictures taken before and after the mark appears are compared pixel by pixel.
    const QImage before = frm.grab().toImage();
    key(Qt::Key_Tab); // on to the volume slider
    ASSERT_EQ(focused(), "trkVolume");
    ASSERT_EQ(frm.focusMark->markedControl(), frm.trkVolume);
    const QImage after = frm.grab().toImage();
    // The ring lies around the slider, a few pixels outside it, and changes the picture there.
    const QRect slider = frm.trkVolume->geometry();
    const qreal ratio = after.devicePixelRatio();
    // Logical points are scaled by the image's device pixel ratio to index real pixels.
    auto pixel = [ratio](const QImage &image, QPoint at) { return image.pixel(at * ratio); };
    // A point 9 pixels left of the slider's centre must change, and one 20 pixels outside its left
    // edge must not.
    const QPoint left(slider.center().x() - 9, slider.center().y());
    EXPECT_NE(pixel(before, left), pixel(after, left));
    const QPoint far(slider.left() - 20, slider.center().y());
    EXPECT_EQ(pixel(before, far), pixel(after, far));

    // A click puts it away; the keyboard brings it back.
    QTest::mouseClick(frm.lstMp3Wav->viewport(), Qt::LeftButton, {}, QPoint(30, 8));
    EXPECT_EQ(focused(), "lstMp3Wav");
    EXPECT_EQ(frm.focusMark->markedControl(), nullptr);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    // The mouse focus left the mark off. Shift+Tab from the list goes to the previous stop,
    // btnWavMp3, and marks it.
    EXPECT_EQ(frm.focusMark->markedControl(), frm.btnWavMp3);
}

TEST_F(Keyboard, AHoverButtonStaysShownWhileTheKeyboardIsOnIt)
{
    TMainFrm &frm = createActive();
    TepMorphButton *play = frm.button("btnPlay");
    focus("btnPlay");
    ASSERT_TRUE(play->isVisible());
    // Synthetic enter and leave events stand for the mouse, so visibility can be checked under
    // each mix of mouse and keyboard.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(play, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(play, &leave);
    EXPECT_TRUE(play->isVisible()) << "the mouse left, the keyboard is still there";
    key(Qt::Key_Tab);
    EXPECT_FALSE(play->isVisible());

    // The mouse over it when the keyboard leaves: it stays until the mouse goes too.
    focus("btnPlay");
    QApplication::sendEvent(play, &enter);
    key(Qt::Key_Tab);
    EXPECT_TRUE(play->isVisible());
    QApplication::sendEvent(play, &leave);
    EXPECT_FALSE(play->isVisible());
}

} // namespace
