// What screen readers learn of the main window through Qt's accessibility: every control with
// its name and role, the sliders' values and ranges, the lists' files with their check states,
// and the actions a tool can take on the buttons, tabs and sliders.
#include "app/MainLayout.h"
#include "lists/ConversionLists.h"
#include "player/VolumeControl.h"
#include "skin/BMPSlider.h"
#include "skin/MorphButton.h"
#include "support/AppFixture.h"
#include "support/QtPrinters.h"
#include "toolkit/CheckListBox.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace tb;
using namespace tb::test;

namespace {

// One accessible element found in the window's tree, paired with its control's object name.
struct Node {
    QAccessibleInterface *iface;
    // Empty when the interface has no QObject, so such nodes never match a name in the tests.
    QString object; // the object name of the control behind it
};

// Depth-first and parent before children, appending every descendant of iface but not iface
// itself. Null children are skipped along with everything under them.
void collect(QAccessibleInterface *iface, std::vector<Node> &out)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        out.push_back({child, child->object() ? child->object()->objectName() : QString()});
        collect(child, out);
    }
}

class Accessibility : public ::testing::Test, public AppFixture {
protected:
    std::vector<Node> tree() const
    {
        std::vector<Node> nodes;
        // Starts at the main window, so the nodes cover all of its controls and exclude the window
        // itself.
        collect(QAccessible::queryAccessibleInterface(window.get()), nodes);
        return nodes;
    }
    static QAccessibleInterface *of(QObject *control) { return QAccessible::queryAccessibleInterface(control); }
};

TEST_F(Accessibility, EveryControlHasItsNameAndRole)
{
    TMainFrm &frm = createActive();
    QAccessibleInterface *root = of(&frm);
    EXPECT_EQ(root->role(), QAccessible::Window);
    EXPECT_EQ(root->text(QAccessible::Name), "Tonebridge");

    struct Expected {
        QString object;
        QAccessible::Role role;
        QString name;
    };
    // The morph buttons take their hint as the accessible name. The tabs and lists share their
    // captions, and the labels read their starting text.
    std::vector<Expected> table;
    for (const ButtonPlace &place : mainButtonPlaces())
        table.push_back({place.name, QAccessible::Button, place.hint});
    table.push_back({"btnMp3Wav", QAccessible::PageTab, "MP3 to WAV"});
    table.push_back({"btnWavMp3", QAccessible::PageTab, "WAV to MP3"});
    table.push_back({"lstMp3Wav", QAccessible::List, "MP3 to WAV"});
    table.push_back({"lstWavMp3", QAccessible::List, "WAV to MP3"});
    table.push_back({"prgPlay", QAccessible::Slider, "Position"});
    table.push_back({"trkVolume", QAccessible::Slider, "Volume"});
    table.push_back({"labStatus", QAccessible::StaticText, "Ready... Show current status here."});
    table.push_back({"labMusicInfo", QAccessible::StaticText, "Show current music format information here."});
    table.push_back({"labDurationTime", QAccessible::StaticText, "00:00:00"});
    table.push_back({"labCurrentTime", QAccessible::StaticText, "00:00:00"});

    const std::vector<Node> nodes = tree();
    for (const Expected &e : table) {
        int found = 0;
        for (const Node &n : nodes) {
            if (n.object != e.object)
                continue;
            ++found;
            EXPECT_EQ(n.iface->role(), e.role) << e.object.toStdString();
            EXPECT_EQ(n.iface->text(QAccessible::Name), e.name) << e.object.toStdString();
        }
        // Counting every match makes a control that is missing or appears twice in the tree fail,
        // not only one with a wrong role or name.
        EXPECT_EQ(found, 1) << e.object.toStdString() << " is in the tree once";
    }

    // Whatever the keyboard can reach has a name; decoration stays out of the tree.
    for (const Node &n : nodes) {
        // The check applies only to focusable nodes. Decoration that takes no focus may stay
        // nameless.
        if (n.iface->state().focusable) {
            EXPECT_FALSE(n.iface->text(QAccessible::Name).isEmpty()) << n.object.toStdString() << " has no name";
        }
        EXPECT_NE(n.object, "sknBack");
        EXPECT_NE(n.object, "focusMark");
    }

    // The buttons are on the screen: their pictures are part of the skin, even while hidden.
    for (const ButtonPlace &place : mainButtonPlaces()) {
        // The hover buttons start hidden, yet accessibility must report them as visible and
        // focusable, with the size of their place in the skin.
        ASSERT_FALSE(frm.button(place.name)->isVisible());
        const QAccessible::State state = of(frm.button(place.name))->state();
        EXPECT_FALSE(state.invisible) << place.name;
        EXPECT_TRUE(state.focusable) << place.name;
        EXPECT_EQ(of(frm.button(place.name))->rect().size(), place.rect.size()) << place.name;
    }
}

TEST_F(Accessibility, ANameGoneMissingIsFound)
{
    // The check above must be able to fail: a slider without its name is a focusable nameless control.
    TMainFrm &frm = createActive();
    // Clearing one slider's name must make the focusable-and-nameless scan find a culprit, or that
    // scan proves nothing.
    frm.trkVolume->setAccessibleName(QString());
    bool nameless = false;
    for (const Node &n : tree())
        nameless |= n.iface->state().focusable && n.iface->text(QAccessible::Name).isEmpty();
    EXPECT_TRUE(nameless);
}

TEST_F(Accessibility, TheSlidersTellTheirValuesAndRangesAndTakeAValueAsTheUserGivesIt)
{
    TMainFrm &frm = createActive();
    // 37 is set on the position slider. The volume slider starts at the null mixer's 100.
    frm.prgPlay->setValue(37);
    for (auto [slider, value] : {std::pair{frm.prgPlay, 37}, std::pair{frm.trkVolume, 100}}) {
        QAccessibleValueInterface *v = of(slider)->valueInterface();
        ASSERT_NE(v, nullptr) << slider->objectName().toStdString();
        EXPECT_EQ(v->currentValue().toInt(), value);
        EXPECT_EQ(v->minimumValue().toInt(), 0);
        EXPECT_EQ(v->maximumValue().toInt(), 100);
        // The step of 10 is the same step the keyboard's Up and Down keys use.
        EXPECT_EQ(v->minimumStepSize().toInt(), 10);
        EXPECT_EQ(of(slider)->text(QAccessible::Value), QString::number(value));
        EXPECT_EQ(of(slider)->childCount(), 0) << "the thumb is part of the slider";
    }
    // Disabled, but the value and range are still reported.
    EXPECT_TRUE(of(frm.prgPlay)->state().disabled) << "nothing plays";

    // A value set by a tool reaches the mixer as a move by the user does.
    of(frm.trkVolume)->valueInterface()->setCurrentValue(40);
    EXPECT_EQ(frm.trkVolume->Value(), 40);
    // 40 x 655.35 = 26214, which reaches the mixer on channel 0's left side. The increase action
    // then adds one step to 50, and 50 x 655.35 = 32767.5 rounds to 32768.
    EXPECT_EQ(frm.Mixer().GetLineVolume(static_cast<int16_t>(frm.volume().VolumeLine()), 0).left, 26214u);
    of(frm.trkVolume)->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(frm.trkVolume->Value(), 50);
    EXPECT_EQ(frm.Mixer().GetLineVolume(static_cast<int16_t>(frm.volume().VolumeLine()), 0).left, 32768u);
}

TEST_F(Accessibility, TheListsHoldTheirFilesAsItemsWithTheirCheckStates)
{
    TMainFrm &frm = createActive();
    // Three and four bytes of content give the "-- 3Bytes" and "-- 4Bytes" row names. The third
    // argument is the check state.
    frm.lists().AppendFile(dwMp3ToWav, folder.write("a.mp3", "aaa"), true);
    frm.lists().AppendFile(dwMp3ToWav, folder.write("b.mp3", "bbbb"), false);
    QAccessibleInterface *list = of(frm.lstMp3Wav);
    ASSERT_EQ(list->role(), QAccessible::List);
    std::vector<QAccessibleInterface *> rows;
    // Only ListItem children are kept, so any other child the list exposes is not counted as a
    // row.
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->role() == QAccessible::ListItem)
            rows.push_back(list->child(i));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->text(QAccessible::Name), "a.mp3 -- 3Bytes");
    EXPECT_EQ(rows[1]->text(QAccessible::Name), "b.mp3 -- 4Bytes");
    EXPECT_TRUE(rows[0]->state().checkable);
    EXPECT_TRUE(rows[0]->state().checked);
    EXPECT_FALSE(rows[1]->state().checked);

    frm.lstMp3Wav->setChecked(1, true);
    // The tree is queried again so the new check state is read now, not from an interface fetched
    // earlier.
    EXPECT_TRUE(of(frm.lstMp3Wav)->child(1)->state().checked);

    // While the check boxes are switched off (playing, converting) the marks are still read.
    frm.lstMp3Wav->setCheckBoxesEnabled(false);
    EXPECT_TRUE(of(frm.lstMp3Wav)->child(0)->state().checked);
    EXPECT_TRUE(of(frm.lstMp3Wav)->child(1)->state().checked);
}

TEST_F(Accessibility, ButtonsArePressedAndFocusedThroughTheirActions)
{
    TMainFrm &frm = createActive();
    QAccessibleInterface *add = of(frm.button("btnAdd"));
    QAccessibleActionInterface *actions = add->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press action's key binding matches the Add shortcut.
    EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()), QStringList{"Ctrl+O"});

    // The queued answer is what Add's file dialog returns, so pressing Add puts one file in the
    // list.
    dialogs.openAnswers.push_back({folder.write("song.mp3", "abc")});
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(frm.lstMp3Wav->count(), 1) << "pressed, the Add command ran";

    // Giving focus through the action must also show the hover button, since hidden buttons would
    // otherwise take the focus unseen.
    actions->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(QApplication::focusWidget(), frm.button("btnAdd"));
    EXPECT_TRUE(frm.button("btnAdd")->isVisible());
    EXPECT_TRUE(add->state().focused);
}

TEST_F(Accessibility, ATabIsSelectedWhileItsListIsInFront)
{
    TMainFrm &frm = createActive();
    QAccessibleInterface *mp3Wav = of(frm.btnMp3Wav), *wavMp3 = of(frm.btnWavMp3);
    // The tab whose list is in front reports itself selected. Pressing the other tab moves the
    // selection along with DoWhat.
    EXPECT_TRUE(mp3Wav->state().selected);
    EXPECT_FALSE(wavMp3->state().selected);

    wavMp3->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(frm.state().DoWhat, dwWavToMp3);
    EXPECT_FALSE(mp3Wav->state().selected);
    EXPECT_TRUE(wavMp3->state().selected);
}

} // namespace
