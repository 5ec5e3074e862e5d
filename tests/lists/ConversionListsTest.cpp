/*
 * Tests for the two conversion lists, one per direction, driven through the button and menu
 * handlers of `lists` and `playLists`, with the fixture's scripted dialogs answering for the user.
 * Each test queues answers in `dialogs` (open, save, browse, confirm), calls a handler, and then
 * checks several things: which list holds which path, the checked and selected flags, the messages
 * and questions shown, `state.DoWhat`, `state.ListsChanged`, and counters such as `clickSounds`,
 * `repaints` and the cursor's busy count and depth. Files are routed to a list by extension, and
 * duplicates are dropped across both lists. Commands that change the lists refuse while playing or
 * converting, and paths handed over while busy are held and added once the lists are free.
 */
#include "ListsFixture.h"

#include "support/WavWriter.h"

#include <QDir>
#include <QMenu>
#include <QPixmap>

using namespace tb;
using tb::test::ListsFixture;
using tb::test::Tone;
using tb::test::writeSineWav;

namespace {

// Adds two helpers to ListsFixture: one answers the next open dialog and presses Add, the other
// fills the front list with made-up items.
class ConversionListsTest : public ListsFixture {
protected:
    // Queues `files` as the answer to the next open dialog and then presses Add; an empty list
    // acts as a cancelled dialog, which CancelledAddDoesNothing relies on.
    void add(const QStringList &files)
    {
        dialogs.openAnswers.push_back(files);
        ErrorReport::run([this] { lists.btnAddClick(); });
    }
    // Items a..(a+n-1) in the front list, checked as given.
    void fillFront(const std::vector<bool> &checked)
    {
        // Item i gets the text fi and the path /m/fi.mp3, so {true,false,true} yields f0..f2 with
        // f1 unchecked; the items go straight into the active list, bypassing the extension
        // routing of Add.
        for (size_t i = 0; i < checked.size(); ++i)
            lists.activeList().addItem(QString("f%1").arg(i), QString("/m/f%1.mp3").arg(i), checked[i]);
        // Reset after filling so that only the command under test can set the flag again.
        state.ListsChanged = false;
    }
};

// Before any click the Mp3→Wav tab carries the first colour and its list is in front; the
// tab-switch test shows this first colour is the active one, since it then appears in the WavMp3
// button's style sheet.
TEST_F(ConversionListsTest, InitialLayout)
{
    EXPECT_EQ(lists.tabColour(dwMp3ToWav), QColor(122, 150, 223));
    EXPECT_EQ(lists.tabColour(dwWavToMp3), QColor(51, 102, 153));
    EXPECT_EQ(frontList(), lstMp3Wav);
    EXPECT_EQ(lstMp3Wav->toolTip(), "Right-click to show pop-up menu.");
    EXPECT_EQ(lstWavMp3->toolTip(), "Right-click to show pop-up menu.");
    EXPECT_EQ(lstMp3Wav->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// One click on the inactive tab changes DoWhat, marks the lists changed, plays one click sound and
// swaps the colours and the front list; clicking back adds a second sound, so each real switch
// sounds once.
TEST_F(ConversionListsTest, TabSwitchColoursBringsTheListInFrontAndCounts)
{
    lists.btnWavMp3Click();
    EXPECT_EQ(state.DoWhat, dwWavToMp3);
    EXPECT_TRUE(state.ListsChanged);
    EXPECT_EQ(clickSounds, 1);
    EXPECT_EQ(lists.tabColour(dwWavToMp3), TConversionLists::ActiveTabColour);
    EXPECT_EQ(lists.tabColour(dwMp3ToWav), TConversionLists::InactiveTabColour);
    EXPECT_EQ(frontList(), lstWavMp3);
    EXPECT_EQ(&lists.activeList(), lstWavMp3);
    // The active colour reaches the button through its style sheet, in the #rrggbb form that
    // QColor::name gives.
    EXPECT_TRUE(btnWavMp3->styleSheet().contains(QColor(122, 150, 223).name()));

    lists.btnMp3WavClick();
    EXPECT_EQ(state.DoWhat, dwMp3ToWav);
    EXPECT_EQ(frontList(), lstMp3Wav);
    EXPECT_EQ(clickSounds, 2);
}

// Pressing the tab that is already active plays no sound and leaves ListsChanged false; the
// playlist tests count sounds on the same basis.
TEST_F(ConversionListsTest, ClickingTheActiveTabDoesNothing)
{
    lists.btnMp3WavClick();
    EXPECT_EQ(clickSounds, 0);
    EXPECT_FALSE(state.ListsChanged);
    EXPECT_EQ(state.DoWhat, dwMp3ToWav);
}

// Add shows one multi-select open dialog with the filter string below and no start folder, then
// sends each chosen file to the list of its type: a.mp3 to Mp3→Wav and b.wav to Wav→Mp3. Both new
// items are checked and show the name plus a size, and the front list stays as it was. The whole
// add costs one repaint and one busy-cursor period.
TEST_F(ConversionListsTest, AddRoutesEachFileAndLeavesTheFrontListInFront)
{
    const QString a = makeFile("a.mp3", 512), b = makeFile("b.wav", 1536);
    add({a, b});
    EXPECT_EQ(dialogs.shown.at(0).kind, "open");
    EXPECT_EQ(dialogs.shown.at(0).text,
              "All Supported File|*.mp3;*mp2;*.mp1;*.wav|MP3 File (*.mp3;*.mp2;*.mp1)|*.mp3;*mp2;*.mp1|"
              "Wave File (*.wav)|*.wav|All File (*.*)|*.*");
    EXPECT_TRUE(dialogs.lastMultiSelect);
    // No start folder is set before the first Add; later Adds start in the folder last added from,
    // as AddOpensInTheFolderLastAddedFrom shows.
    EXPECT_TRUE(dialogs.lastStartFolder.isEmpty());
    EXPECT_EQ(paths(mp3Wav()), QStringList{a});
    EXPECT_EQ(paths(wavMp3()), QStringList{b});
    EXPECT_EQ(texts(mp3Wav()), QStringList{"a.mp3 -- 512Bytes"});
    // The text for 1536 bytes is checked only up to its first digit; the 2048-byte case in the
    // playlist tests shows the KB form of that text.
    EXPECT_TRUE(wavMp3().item(0).text.startsWith("b.wav -- 1")) << wavMp3().item(0).text.toStdString();
    EXPECT_TRUE(mp3Wav().isChecked(0));
    EXPECT_TRUE(wavMp3().isChecked(0));
    EXPECT_EQ(frontList(), lstMp3Wav);
    EXPECT_EQ(state.DoWhat, dwMp3ToWav);
    EXPECT_TRUE(state.ListsChanged);
    EXPECT_EQ(repaints, 1);
    // One busy period covers the whole add, not one per file, and a depth of 0 shows the busy
    // cursor was fully undone.
    EXPECT_EQ(cursor.busyCount, 1);
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_EQ(dialogs.messages(), QStringList{});
}

// A file that belongs to neither type (here .ogg) joins whichever list is active: Mp3→Wav at
// first, Wav→Mp3 after switching tabs.
TEST_F(ConversionListsTest, AnyOtherExtensionFollowsTheActiveDirection)
{
    const QString ogg = makeFile("tune.ogg");
    add({ogg});
    EXPECT_EQ(paths(mp3Wav()), QStringList{ogg});
    // Cleared first so that the second add of the same path is not dropped as a duplicate.
    lists.ClearLists();
    lists.btnWavMp3Click();
    add({ogg});
    EXPECT_EQ(paths(wavMp3()), QStringList{ogg});
    EXPECT_EQ(mp3Wav().count(), 0);
}

TEST_F(ConversionListsTest, ZeroByteFile)
{
    add({makeFile("empty.mp3", 0)});
    EXPECT_EQ(texts(mp3Wav()), QStringList{"empty.mp3 -- 0Bytes"});
}

// Paths are compared without case and across both lists: SONG.MP3 matches the song.mp3 already in
// Mp3→Wav, Take.WAV matches the take.wav in Wav→Mp3, and a itself comes again. None of them is
// added, no message appears and ListsChanged stays false.
TEST_F(ConversionListsTest, DuplicatesAcrossBothListsAreSkippedSilently)
{
    const QString a = makeFile("song.mp3"), w = makeFile("take.wav");
    add({a, w});
    state.ListsChanged = false;
    QString upperA = a, upperW = w;
    upperA.replace("song.mp3", "SONG.MP3");
    upperW.replace("take.wav", "Take.WAV");
    // The duplicate test comes before the file is opened: these upper-case names do not exist.
    add({upperA, upperW, a});
    EXPECT_EQ(paths(mp3Wav()), QStringList{a});
    EXPECT_EQ(paths(wavMp3()), QStringList{w});
    EXPECT_EQ(dialogs.messages(), QStringList{});
    EXPECT_FALSE(state.ListsChanged);

    const QString b = makeFile("b.mp3");
    // Within one dialog answer, the second copy of b meets the first, which is already in the list
    // by then, and is skipped.
    add({b, b});
    EXPECT_EQ(paths(mp3Wav()), (QStringList{a, b})) << "the same file twice in one choice is added once";
}

// Files are added in order until one cannot be opened. That path is reported, the files after it
// (3.mp3) are not added, the file before it stays, and the busy cursor is restored.
TEST_F(ConversionListsTest, AFileThatCannotBeOpenedStopsTheAdd)
{
    const QString first = makeFile("1.mp3"), locked = makeFile("2.mp3"), last = makeFile("3.mp3");
    // Never created, so opening it fails just as opening the locked file does.
    const QString vanished = folder.file("vanished.mp3");
    // The fixture's file system refuses to open this path although the file exists.
    fileSystem.locked.insert(locked);
    add({first, locked, last});
    EXPECT_EQ(dialogs.messages(), QStringList{"Cannot open file " + locked});
    EXPECT_EQ(paths(mp3Wav()), QStringList{first});
    EXPECT_EQ(cursor.depth, 0) << "the normal cursor is back";

    // Emptied so that the next message check sees only this add.
    dialogs.shown.clear();
    // `last` is not added here either: the failure on the first path ends the add before it.
    add({vanished, last});
    EXPECT_EQ(dialogs.messages(), QStringList{"Cannot open file " + vanished});
    EXPECT_EQ(paths(mp3Wav()), QStringList{first});
}

// An empty answer is a cancelled dialog: no repaint, no busy cursor and no change.
TEST_F(ConversionListsTest, CancelledAddDoesNothing)
{
    add({});
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(cursor.busyCount, 0);
    EXPECT_FALSE(state.ListsChanged);
}

// Every listed command, in both busy states, shows exactly the one refusal message and nothing
// more: no open, save or confirm dialog appears although answers are queued for them, and the two
// items of the front list remain.
TEST_F(ConversionListsTest, GuardedCommandsRefuseWhileBusy)
{
    struct Entry {
        const char *name;
        std::function<void()> run;
    };
    const std::vector<Entry> commands{
        {"btnAddClick", [this] { lists.btnAddClick(); }},
        {"metAddFolderClick", [this] { lists.metAddFolderClick(); }},
        {"btnRemoveClick", [this] { lists.btnRemoveClick(); }},
        {"metRemoveItemsClick", [this] { lists.metRemoveItemsClick(); }},
        {"btnMoveUpClick", [this] { lists.btnMoveUpClick(); }},
        {"btnMoveDownClick", [this] { lists.btnMoveDownClick(); }},
        {"btnOpenClick", [this] { playLists.btnOpenClick(); }},
        {"btnSaveClick", [this] { playLists.btnSaveClick(); }},
    };
    // Both items are selected and ListsChanged is set, so Remove and Save would have work to do,
    // and a refusal is the only reason nothing happens.
    fillFront({true, true});
    lists.activeList().selectAll();
    state.ListsChanged = true;
    const std::pair<ActivityStates, const char *> states[] = {{asPlaying, "Please stop playing at first!"},
                                                               {asConverting, "Please stop converting at first!"}};
    for (const auto &[activity, message] : states) {
        for (const Entry &command : commands) {
            dialogs.shown.clear();
            // Answers are queued again each round, so a command that went ahead would find one to
            // use and would change the list or show a second dialog.
            dialogs.openAnswers = {{makeFile("new.mp3")}};
            dialogs.saveAnswers = {folder.file("x.lst")};
            state.ActivityState = activity;
            command.run();
            EXPECT_EQ(dialogs.messages(), QStringList{message}) << command.name;
            // Counting all shown dialogs catches any question or file dialog shown besides the
            // refusal.
            EXPECT_EQ(dialogs.shown.size(), 1u) << command.name << ": nothing else is shown";
            EXPECT_EQ(lists.activeList().count(), 2) << command.name;
        }
    }
}

// Remove on an empty list shows nothing; with items but none selected, it asks for a selection and
// removes nothing.
TEST_F(ConversionListsTest, RemoveOnEmptyListOrWithoutSelection)
{
    lists.btnRemoveClick();
    EXPECT_TRUE(dialogs.shown.empty());
    fillFront({true, false});
    lists.btnRemoveClick();
    EXPECT_EQ(dialogs.messages(), QStringList{"At least select one item!"});
    EXPECT_EQ(lists.activeList().count(), 2);
    EXPECT_FALSE(state.ListsChanged);
}

// A single selected item is removed without a confirmation question.
TEST_F(ConversionListsTest, RemoveOneSelectedItemWithoutAQuestion)
{
    fillFront({true, false, true});
    lists.activeList().setSelected(1, true);
    lists.btnRemoveClick();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(paths(lists.activeList()), (QStringList{"/m/f0.mp3", "/m/f2.mp3"}));
    EXPECT_TRUE(state.ListsChanged);
}

// With several items selected, Remove asks once; with no confirm answer queued the question is
// answered No, and all five items stay. metRemoveItemsClick asks the same question and, answered
// yes, removes rows 0, 2 and 4 together in one busy-cursor period, leaving f1 and f3.
TEST_F(ConversionListsTest, RemoveSeveralAsksOnce)
{
    fillFront({true, false, true, true, false});
    lists.activeList().selectRows({true, false, true, false, true});
    lists.btnRemoveClick(); // answered No
    EXPECT_EQ(dialogs.questions(), QStringList{"Are you sure you want to remove all selected items?"});
    EXPECT_EQ(lists.activeList().count(), 5);
    EXPECT_FALSE(state.ListsChanged);

    dialogs.confirmAnswers = {true};
    lists.metRemoveItemsClick();
    EXPECT_EQ(dialogs.questions().size(), 2);
    EXPECT_EQ(paths(lists.activeList()), (QStringList{"/m/f1.mp3", "/m/f3.mp3"}));
    EXPECT_TRUE(state.ListsChanged);
    EXPECT_EQ(cursor.busyCount, 1);
    EXPECT_EQ(cursor.depth, 0);
}

// Remove acts only on the active list, even when all items of the other list are selected.
TEST_F(ConversionListsTest, RemoveActsOnTheActiveListOnly)
{
    lstMp3Wav->addItem("keep", "/m/keep.mp3", true);
    lstMp3Wav->selectAll();
    lists.btnWavMp3Click();
    lstWavMp3->addItem("go", "/m/go.wav", true);
    lstWavMp3->selectAll();
    lists.btnRemoveClick();
    EXPECT_EQ(lstWavMp3->count(), 0);
    EXPECT_EQ(lstMp3Wav->count(), 1);
}

// Move swaps the one selected item with its neighbour and keeps it selected: f1 goes up to row 0,
// and two moves down carry it to row 2. At either end a move does nothing and shows no message.
// Checked flags travel with their items, so the unchecked f1 ends at row 2, giving
// {true,true,false}.
TEST_F(ConversionListsTest, MoveUpAndDown)
{
    fillFront({true, false, true});
    TCheckListBox &l = lists.activeList();
    l.setSelected(1, true);
    lists.btnMoveUpClick();
    EXPECT_EQ(paths(l), (QStringList{"/m/f1.mp3", "/m/f0.mp3", "/m/f2.mp3"}));
    EXPECT_EQ(l.selectedItem(), 0);
    lists.btnMoveUpClick(); // at the top: nothing, no message
    EXPECT_EQ(paths(l), (QStringList{"/m/f1.mp3", "/m/f0.mp3", "/m/f2.mp3"}));
    lists.btnMoveDownClick();
    lists.btnMoveDownClick();
    EXPECT_EQ(paths(l), (QStringList{"/m/f0.mp3", "/m/f2.mp3", "/m/f1.mp3"}));
    EXPECT_EQ(l.selectedItem(), 2);
    lists.btnMoveDownClick(); // at the bottom
    EXPECT_EQ(l.selectedItem(), 2);
    EXPECT_EQ(checkedStates(l), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(state.ListsChanged) << "moving does not count as a change";
}

// On an empty list Move is silent. In a filled list, no selection gets the same message as two
// selected items: three calls give three messages and no reordering.
TEST_F(ConversionListsTest, MoveNeedsExactlyOneSelectedItem)
{
    lists.btnMoveDownClick();
    EXPECT_TRUE(dialogs.shown.empty()) << "empty list: nothing";
    fillFront({true, true, true});
    lists.btnMoveDownClick();
    lists.activeList().selectRows({true, true, false});
    lists.btnMoveDownClick();
    lists.btnMoveUpClick();
    EXPECT_EQ(dialogs.messages(), QStringList(3, "Please only select one item!"));
    EXPECT_EQ(paths(lists.activeList()), (QStringList{"/m/f0.mp3", "/m/f1.mp3", "/m/f2.mp3"}));
}

// Each case fills four items with checked c = {1,0,1,0} and selected s = {1,1,0,0}, runs one menu
// command and compares both flag sets afterwards. Select commands copy or invert the checked flags
// into the selection, and Check commands copy or invert the selection into the checked flags.
// `busy` records whether a command shows the busy cursor: Select All and Deselect All do not, and
// the others do.
TEST_F(ConversionListsTest, SelectAndCheckCommands)
{
    struct Case {
        const char *name;
        void (TConversionLists::*command)();
        std::vector<bool> checked, selected;         // before
        std::vector<bool> checkedAfter, selectedAfter;
        bool busy;
    };
    const std::vector<bool> c{true, false, true, false}, s{true, true, false, false};
    const Case cases[] = {
        {"SelectAll", &TConversionLists::metSelectAllClick, c, s, c, {1, 1, 1, 1}, false},
        {"DeselectAll", &TConversionLists::metDeselectAllClick, c, s, c, {0, 0, 0, 0}, false},
        {"SelectChecked", &TConversionLists::metSelectCheckedClick, c, s, c, c, true},
        {"SelectUnchecked", &TConversionLists::metSelectUncheckedClick, c, s, c, {0, 1, 0, 1}, true},
        {"CheckAll", &TConversionLists::metCheckAllClick, c, s, {1, 1, 1, 1}, s, true},
        {"UncheckAll", &TConversionLists::metUncheckAllClick, c, s, {0, 0, 0, 0}, s, true},
        {"CheckSelected", &TConversionLists::metCheckSelectedClick, c, s, s, s, true},
        {"CheckSelectedNoneSelected", &TConversionLists::metCheckSelectedClick, c, {0, 0, 0, 0}, {0, 0, 0, 0},
         {0, 0, 0, 0}, true},
        {"CheckDeselected", &TConversionLists::metCheckedDeselectedClick, c, s, {0, 0, 1, 1}, s, true},
    };
    for (const Case &tc : cases) {
        lists.ClearLists();
        fillFront(tc.checked);
        lists.activeList().selectRows(tc.selected);
        // Reset every round, because the count is compared per case.
        cursor.busyCount = 0;
        state.ActivityState = asConverting; // these commands do not consult the activity
        (lists.*tc.command)();
        state.ActivityState = asIdle;
        TCheckListBox &l = lists.activeList();
        EXPECT_EQ(checkedStates(l), tc.checkedAfter) << tc.name;
        std::vector<bool> selected;
        for (int i = 0; i < l.count(); ++i)
            selected.push_back(l.isSelected(i));
        EXPECT_EQ(selected, tc.selectedAfter) << tc.name;
        EXPECT_EQ(cursor.busyCount, tc.busy ? 1 : 0) << tc.name;
        EXPECT_EQ(cursor.depth, 0) << tc.name;
        // None of these commands counts as a change, not even the ones that change checked flags.
        EXPECT_FALSE(state.ListsChanged) << tc.name;
        EXPECT_TRUE(dialogs.shown.empty()) << tc.name;
    }
}

// The second toggle goes through the model's CheckStateRole, the same path a click on a row's
// check box takes in Qt; that path is what separates it from setChecked.
TEST_F(ConversionListsTest, ListsChangedFollowsTheWidgetNotifications)
{
    window.resize(340, 236);
    lstMp3Wav->setGeometry(0, 0, 340, 236);
    fillFront({false, false});
    lists.activeList().setChecked(0, true);
    EXPECT_FALSE(state.ListsChanged) << "setting the checked state from the program is no change";
    lists.activeList().model()->setData(lists.activeList().model()->index(1, 0), Qt::Checked,
                                        Qt::CheckStateRole);
    EXPECT_TRUE(state.ListsChanged) << "the user's toggle is a change";
    state.ListsChanged = false;
    lists.ClearList(dwMp3ToWav);
    EXPECT_TRUE(state.ListsChanged) << "clearing removes items";
}

// The context menu holds two submenus, separators and two direct actions in a fixed order; each
// entry is described as objectName=text, or "-" for a separator. Triggering entries runs the same
// handlers as the buttons.
TEST_F(ConversionListsTest, PopUpMenuEntries)
{
    QMenu *menu = lists.menSelect();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "menSelect");
    auto describe = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions())
            out << (a->isSeparator() ? QString("-") : a->objectName() + "=" + a->text());
        return out;
    };
    EXPECT_EQ(describe(menu), (QStringList{"metSelectItems=Select Items", "-", "metCheckItems=Check Items", "-",
                                           "metRemoveItems=Remove Selected Items", "metAddFolder=Add &Folder..."}));
    EXPECT_EQ(describe(menu->actions()[0]->menu()),
              (QStringList{"metSelectAll=&Select All Files", "metDeselectAll=&Deselect All Files",
                           "metSelectChecked=&Only Select Checked Files",
                           "metSelectUnchecked=O&nly Select Unchecked Files"}));
    EXPECT_EQ(describe(menu->actions()[2]->menu()),
              (QStringList{"metCheckAll=&Check All Files", "metUncheckAll=&Uncheck All Files",
                           "metCheckSelected=On&ly Check Selected Files",
                           "metCheckedDeselected=Onl&y Check Deselected Files"}));

    fillFront({false, false});
    // The first entry of the Check Items submenu, Check All, acting on the front list.
    menu->actions()[2]->menu()->actions()[0]->trigger();
    EXPECT_EQ(checkedStates(lists.activeList()), (std::vector<bool>{true, true}));
    lists.activeList().selectAll();
    dialogs.confirmAnswers = {true};
    // Remove Selected Items: with both items selected it asks, and the queued yes lets it remove
    // them.
    menu->actions()[4]->trigger();
    EXPECT_EQ(lists.activeList().count(), 0);
}

// Right-click arrives as the list's customContextMenuRequested signal; when the menu is switched
// off, the same signal leaves it hidden.
TEST_F(ConversionListsTest, RightClickOpensThePopUpMenuUnlessSwitchedOff)
{
    window.show();
    emit lstMp3Wav->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(lists.menSelect()->isVisible());
    lists.menSelect()->hide();
    lists.setSelectMenuEnabled(false);
    emit lstMp3Wav->customContextMenuRequested(QPoint(10, 10));
    EXPECT_FALSE(lists.menSelect()->isVisible());
}

} // namespace

// A row's tooltip is built from lines: the path, a format description read from the file, an
// optional mark text, and the right-click hint last. A real mono tone at 22050 Hz gives the PCM
// line, and 600 bytes of filler give Unknown Format.
TEST_F(ConversionListsTest, ARowsTooltipGivesItsPathItsFormatItsLastResultAndTheHint)
{
    Tone tone;
    tone.sampleRate = 22050;
    tone.channels = 1;
    tone.frames = 2205;
    const QString wave = folder.file("tone.wav");
    ASSERT_TRUE(writeSineWav(wave, tone));
    const QString junk = makeFile("junk.mp3", 600);
    add({wave, junk});
    auto tip = [](const TCheckListBox &l, int row) {
        return l.model()->data(l.model()->index(row, 0), Qt::ToolTipRole).toString();
    };
    // The wave file went to Wav→Mp3 and junk.mp3 to Mp3→Wav, each at row 0.
    EXPECT_EQ(tip(wavMp3(), 0), wave + "\nPCM, 22050Hz, 1Ch, 16Bit\nRight-click to show pop-up menu.");
    EXPECT_EQ(tip(mp3Wav(), 0), junk + "\nUnknown Format\nRight-click to show pop-up menu.");

    // A mark at the row's end, its meaning in the tooltip; clearing takes both away.
    QPixmap tick(12, 12);
    tick.fill(Qt::green);
    mp3Wav().setMark(0, QIcon(tick), "Failed: cannot decode");
    EXPECT_FALSE(mp3Wav().model()->data(mp3Wav().model()->index(0, 0), Qt::DecorationRole).isNull());
    EXPECT_EQ(tip(mp3Wav(), 0), junk + "\nUnknown Format\nFailed: cannot decode\nRight-click to show pop-up menu.");
    mp3Wav().clearMarks();
    EXPECT_TRUE(mp3Wav().model()->data(mp3Wav().model()->index(0, 0), Qt::DecorationRole).isNull());
    EXPECT_EQ(tip(mp3Wav(), 0), junk + "\nUnknown Format\nRight-click to show pop-up menu.");
}

// Add starts in the folder remembered from the previous Add, which is the folder of the files
// chosen then. Each new folder is reported once through addFolderChanged and can be read back from
// addFolder(). setAddFolder sets the first start folder without a report, since `remembered` ends
// up holding only the two later folders.
TEST_F(ConversionListsTest, AddOpensInTheFolderLastAddedFrom)
{
    QDir().mkpath(folder.file("music/old"));
    const QString a = makeFile("music/a.mp3"), b = makeFile("music/old/b.wav");
    QStringList remembered;
    lists.addFolderChanged = [&](const QString &f) { remembered << f; };
    lists.setAddFolder(folder.file("start"));
    add({a});
    EXPECT_EQ(dialogs.lastStartFolder, folder.file("start"));
    add({b});
    EXPECT_EQ(dialogs.lastStartFolder, folder.file("music"));
    add({});
    EXPECT_EQ(dialogs.lastStartFolder, folder.file("music/old")) << "a cancelled Add changes nothing";
    EXPECT_EQ(remembered, (QStringList{folder.file("music"), folder.file("music/old")}));
    EXPECT_EQ(lists.addFolder(), folder.file("music/old"));
}

// Add Folder shows a browse dialog titled Add Folder that starts at the remembered folder, and an
// empty answer cancels. A chosen folder is searched together with its subfolders and only audio
// files are taken, so cover.jpg is skipped. Each file goes to the list of its type, checked, with
// album/1.mp3 ahead of album/cd2/2.mp3.
TEST_F(ConversionListsTest, AddFolderAddsTheAudioFilesOfTheFolderAndItsSubfolders)
{
    QDir().mkpath(folder.file("album/cd2"));
    const QString one = makeFile("album/1.mp3"), two = makeFile("album/cd2/2.mp3"), three = makeFile("album/3.wav");
    makeFile("album/cover.jpg");
    QStringList remembered;
    lists.addFolderChanged = [&](const QString &f) { remembered << f; };
    lists.setAddFolder(folder.file("start"));

    dialogs.browseAnswers = {QString()};
    ErrorReport::run([this] { lists.metAddFolderClick(); });
    EXPECT_EQ(dialogs.shown.back().kind, "browse");
    EXPECT_EQ(dialogs.shown.back().text, "Add Folder");
    EXPECT_EQ(dialogs.lastStartFolder, folder.file("start"));
    EXPECT_EQ(mp3Wav().count() + wavMp3().count(), 0) << "cancelled";

    dialogs.browseAnswers = {folder.file("album")};
    ErrorReport::run([this] { lists.metAddFolderClick(); });
    EXPECT_EQ(paths(mp3Wav()), (QStringList{one, two}));
    EXPECT_EQ(paths(wavMp3()), QStringList{three});
    EXPECT_TRUE(mp3Wav().isChecked(1));
    EXPECT_EQ(remembered, QStringList{folder.file("album")});
    EXPECT_TRUE(state.ListsChanged);
    EXPECT_EQ(dialogs.messages(), QStringList{});
}

// While playing or converting, AddPaths adds nothing and keeps the paths. AddWaitingPaths returns
// 0 until the state is idle; it then adds each path once (a came twice), returns the number added
// and empties the queue. WaitingPathsNote names the activity that held the paths and uses the
// singular for 1; after the converting round it says converting.
TEST_F(ConversionListsTest, PathsHandedOverWhileBusyWaitUntilTheListsAreFree)
{
    const QString a = makeFile("a.mp3"), b = makeFile("b.wav");
    const std::pair<ActivityStates, const char *> cases[] = {
        {asPlaying, "Added 2 files that came while playing."},
        {asConverting, "Added 2 files that came while converting."}};
    for (const auto &[activity, note] : cases) {
        lists.ClearLists();
        state.ActivityState = activity;
        lists.AddPaths({a});
        lists.AddPaths({b, a});
        // Nothing reaches either list while busy.
        EXPECT_EQ(mp3Wav().count() + wavMp3().count(), 0);
        EXPECT_TRUE(lists.HasWaitingPaths());
        EXPECT_EQ(lists.AddWaitingPaths(), 0) << "still busy";
        state.ActivityState = asIdle;
        EXPECT_EQ(lists.AddWaitingPaths(), 2) << "a came twice and is added once";
        EXPECT_EQ(lists.WaitingPathsNote(2), note);
        EXPECT_EQ(paths(mp3Wav()), QStringList{a});
        EXPECT_EQ(paths(wavMp3()), QStringList{b});
        EXPECT_FALSE(lists.HasWaitingPaths());
        EXPECT_EQ(lists.AddWaitingPaths(), 0);
    }
    EXPECT_EQ(lists.WaitingPathsNote(1), "Added 1 file that came while converting.");
    EXPECT_EQ(dialogs.messages(), QStringList{}) << "nothing refused, nothing lost";
}
