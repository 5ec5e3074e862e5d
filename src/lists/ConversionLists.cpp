/*
 * Keeps the two conversion lists shown as tabs, of which only the active one is visible; each
 * tab's colour is the record of which one is active. Files come in through AddFiles, which skips
 * paths either list already holds and sends each one to the list TargetList picks. AddPaths holds
 * paths back while the program is busy, and AddWaitingPaths adds them once it is idle again. The
 * Select menu's entries build one flag per row and hand it to the active list in a single call,
 * and any change in either list sets state_.ListsChanged.
 */
#include "ConversionLists.h"

#include "AudioFileCollector.h"
#include "ListRouting.h"
#include "SizeText.h"
#include "audioinfo/Describe.h"
#include "platform/BusyCursor.h"
#include "platform/PathBytes.h"

#include <QDir>
#include <QFileInfo>
#include <utility>
#include <vector>

namespace tb {

namespace {
// Only the background colour changes between the active and the inactive tab; disabled text is
// drawn lighter.
QString tabStyle(const QColor &colour)
{
    return QString("QPushButton { background: %1; color: white; border: 1px solid #1b2f4a; "
                   "border-top-left-radius: 6px; border-top-right-radius: 6px; font-weight: bold; }"
                   "QPushButton:disabled { color: #c8d0dc; }")
        .arg(colour.name());
}
} // namespace

// Paints the first tab active, gives both lists their tooltips and change watches, shows only the
// first list and builds the Select menu. The visible list must match the tab colours, because
// activateTab decides from the colour alone.
TConversionLists::TConversionLists(AppState &state, AppContext &context, ListControls controls, QWidget *menuParent)
    : state_(state), context_(context), controls_(controls)
{
    paintTab(dwMp3ToWav, ActiveTabColour);
    paintTab(dwWavToMp3, InactiveTabColour);
    for (TCheckListBox *l : {controls_.lstMp3Wav, controls_.lstWavMp3}) {
        // The list's own tooltip is kept as a hint, and each row's tooltip text repeats it as its
        // last line.
        l->setToolTip(QString::fromLatin1(ListHint));
        // A row tells its full path, its format and the last batch's result, then the list's hint.
        l->setToolTipText([l](const CheckListItem &item) {
            QStringList lines{displayPath(item.path), FormatLineOf(item.path)};
            if (!item.note.isEmpty())
                lines << item.note;
            lines << l->toolTip();
            return lines.join(QLatin1Char('\n'));
        });
        // Both lists are watched, so editing the hidden one would also mark the lists changed.
        watch(l);
    }
    controls_.lstMp3Wav->bringToFront();
    controls_.lstWavMp3->setVisible(false);
    createSelectMenu(menuParent);
}

void TConversionLists::watch(TCheckListBox *l)
{
    // Setting text, toggling a check box and removing a row all mark the lists as changed.
    auto changed = [this] { state_.ListsChanged = true; };
    watches_.connect(l, &TCheckListBox::itemTextSet, this, changed);
    watches_.connect(l, &TCheckListBox::checkBoxToggled, this, changed);
    watches_.connect(l, &TCheckListBox::itemRemoved, this, changed);
    // The position comes in viewport coordinates, which popUpSelectMenu maps to the screen.
    watches_.connect(l, &QWidget::customContextMenuRequested, this, [this, l](QPoint at) { popUpSelectMenu(l, at); });
}

TCheckListBox &TConversionLists::list(int32_t doWhat) const
{
    // Any index other than 0 selects the second list.
    return ListIndexOf(doWhat) == 0 ? *controls_.lstMp3Wav : *controls_.lstWavMp3;
}

void TConversionLists::paintTab(int32_t doWhat, const QColor &colour)
{
    // The colour is stored so that tabColour can later tell which tab is active.
    tabColours_[ListIndexOf(doWhat)] = colour;
    (ListIndexOf(doWhat) == 0 ? controls_.btnMp3Wav : controls_.btnWavMp3)->setStyleSheet(tabStyle(colour));
}

void TConversionLists::activateTab(DoWhatValues doWhat)
{
    // Clicking the tab that is already active does nothing, so it plays no sound and changes no
    // state.
    if (tabColour(doWhat) == ActiveTabColour)
        return;
    if (playClickSound)
        playClickSound();
    const DoWhatValues other = doWhat == dwMp3ToWav ? dwWavToMp3 : dwMp3ToWav;
    paintTab(doWhat, ActiveTabColour);
    paintTab(other, InactiveTabColour);
    // The list behind is also hidden, so that neither the mouse nor the keyboard reaches it.
    list(doWhat).setVisible(true);
    list(doWhat).bringToFront();
    list(other).setVisible(false);
    state_.ListsChanged = true;
    // DoWhat follows the active tab; AddFiles passes it to TargetList.
    state_.DoWhat = doWhat;
}

bool TConversionLists::HoldsPath(const QString &path) const
{
    // Checks both lists, so a path held by either one is treated as already present.
    return controls_.lstMp3Wav->containsPath(path) || controls_.lstWavMp3->containsPath(path);
}

void TConversionLists::AppendFile(int32_t doWhat, const QString &path, bool checked)
{
    // The row's text joins the path and its size text, and the row keeps the path itself for
    // containsPath.
    const QString text = ListItemText(path, FileSizeText(context_.fileSystem, path));
    list(doWhat).addItem(text, path, checked);
}

void TConversionLists::AppendMissingFile(int32_t doWhat, const QString &path, bool checked)
{
    // A file that cannot be found shows NotFoundText in place of its size.
    list(doWhat).addItem(ListItemText(path, QString::fromLatin1(NotFoundText)), path, checked);
}

void TConversionLists::ClearList(int32_t doWhat) { list(doWhat).clear(); }

void TConversionLists::ClearLists()
{
    ClearList(dwMp3ToWav);
    ClearList(dwWavToMp3);
}

void TConversionLists::btnAddClick()
{
    // PassesGuard may refuse and report it through the dialogs; in that case no dialog is opened.
    if (!PassesGuard(state_, context_.dialogs))
        return;
    const QStringList files = context_.dialogs.openFiles(QString::fromLatin1(AddFilter), true, addFolder_);
    if (files.isEmpty())
        return;
    // The folder of the first chosen file becomes the starting folder of the next dialog.
    rememberAddFolder(QFileInfo(files.first()).absolutePath());
    // The window is repainted before AddFiles, which may keep the busy cursor up for some time.
    if (repaintWindow)
        repaintWindow();
    AddFiles(files);
}

void TConversionLists::metAddFolderClick()
{
    if (!PassesGuard(state_, context_.dialogs))
        return;
    const QString folder = context_.dialogs.browseFolder(QStringLiteral("Add Folder"), addFolder_);
    if (folder.isEmpty())
        return;
    rememberAddFolder(QDir::cleanPath(folder));
    if (repaintWindow)
        repaintWindow();
    BusyCursor busy(context_.cursor); // a deep folder takes a while to walk
    // CollectAudioFiles walks the folder and its subfolders and returns the audio files sorted by
    // path.
    AddFiles(CollectAudioFiles({folder}));
}

QString TConversionLists::WaitingPathsNote(int added) const
{
    // For example, added 1 while playing gives "Added 1 file that came while playing."; any state
    // other than playing reads as converting.
    const QString files = added == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(added);
    return QStringLiteral("Added %1 that came while %2.")
        .arg(files, waitedWhile_ == asPlaying ? QStringLiteral("playing") : QStringLiteral("converting"));
}

void TConversionLists::rememberAddFolder(const QString &folder)
{
    // addFolderChanged is called only when the folder really changes.
    if (folder == addFolder_)
        return;
    addFolder_ = folder;
    if (addFolderChanged)
        addFolderChanged(folder);
}

void TConversionLists::AddFiles(const QStringList &files)
{
    BusyCursor busy(context_.cursor);
    for (const QString &path : files) {
        // A path that appears twice in files is added once, because the second copy is already
        // held by then.
        if (HoldsPath(path))
            continue;
        // Every file added here starts out checked.
        AppendFile(TargetList(state_.DoWhat, path), path, true);
    }
}

void TConversionLists::AddPaths(const QStringList &paths)
{
    if (state_.ActivityState != asIdle) {
        // waitedWhile_ is taken only when the first path is queued, so the note names the activity
        // that started the wait.
        if (waitingPaths_.isEmpty())
            waitedWhile_ = state_.ActivityState;
        waitingPaths_ << paths;
        return;
    }
    BusyCursor busy(context_.cursor); // a deep folder takes a while to walk
    AddFiles(CollectAudioFiles(paths));
}

int TConversionLists::AddWaitingPaths()
{
    if (state_.ActivityState != asIdle || waitingPaths_.isEmpty())
        return 0;
    // The queue is emptied before AddPaths, which adds everything while idle and, if called while
    // busy, would queue the paths again.
    const QStringList paths = std::exchange(waitingPaths_, {});
    const int before = list(dwMp3ToWav).count() + list(dwWavToMp3).count();
    AddPaths(paths);
    // Counts rows in both lists. For example, 3 rows before and 5 after returns 2; paths that were
    // skipped as duplicates do not count.
    return list(dwMp3ToWav).count() + list(dwWavToMp3).count() - before;
}

void TConversionLists::btnRemoveClick()
{
    if (!PassesGuard(state_, context_.dialogs))
        return;
    TCheckListBox &l = activeList();
    if (l.count() == 0)
        return;
    const int selected = l.selectedCount();
    // Nothing is removed unless at least one row is selected.
    if (selected == 0) {
        context_.dialogs.message(QStringLiteral("At least select one item!"));
        return;
    }
    l.setFocus();
    // A single selected row is removed without asking; two or more need confirmation.
    if (selected == 1) {
        l.removeItem(l.selectedItem());
        return;
    }
    if (!context_.dialogs.confirm(QStringLiteral("Are you sure you want to remove all selected items?")))
        return;
    BusyCursor busy(context_.cursor);
    l.removeSelected();
}

void TConversionLists::moveSelected(int step)
{
    if (!PassesGuard(state_, context_.dialogs))
        return;
    TCheckListBox &l = activeList();
    if (l.count() == 0)
        return;
    // Moving needs exactly one selected row.
    if (l.selectedCount() != 1) {
        context_.dialogs.message(QStringLiteral("Please only select one item!"));
        return;
    }
    const int from = l.selectedItem();
    const int to = from + step;
    // A step past either end is ignored without a message; for example, row 0 with step -1 gives
    // to = -1.
    if (to < 0 || to >= l.count())
        return;
    l.moveItem(from, to);
}

void TConversionLists::selectWhere(const std::function<bool(int)> &rule)
{
    TCheckListBox &l = activeList();
    // One flag per row is handed to the list in a single selectRows call, not set row by row.
    std::vector<bool> selected(static_cast<size_t>(l.count()));
    for (int row = 0; row < l.count(); ++row)
        selected[static_cast<size_t>(row)] = rule(row);
    l.selectRows(selected);
}

void TConversionLists::checkWhere(const std::function<bool(int)> &rule)
{
    TCheckListBox &l = activeList();
    // As in selectWhere, all check states are set together through setCheckedStates.
    std::vector<bool> checked(static_cast<size_t>(l.count()));
    for (int row = 0; row < l.count(); ++row)
        checked[static_cast<size_t>(row)] = rule(row);
    l.setCheckedStates(checked);
}

void TConversionLists::metSelectAllClick() { activeList().selectAll(); }

void TConversionLists::metDeselectAllClick() { activeList().deselectAll(); }

void TConversionLists::metSelectCheckedClick()
{
    BusyCursor busy(context_.cursor);
    selectWhere([this](int row) { return activeList().isChecked(row); });
}

void TConversionLists::metSelectUncheckedClick()
{
    BusyCursor busy(context_.cursor);
    selectWhere([this](int row) { return !activeList().isChecked(row); });
}

void TConversionLists::metCheckAllClick()
{
    BusyCursor busy(context_.cursor);
    checkWhere([](int) { return true; });
}

void TConversionLists::metUncheckAllClick()
{
    BusyCursor busy(context_.cursor);
    checkWhere([](int) { return false; });
}

void TConversionLists::metCheckSelectedClick()
{
    BusyCursor busy(context_.cursor);
    // Rows that are not selected keep false, so this both checks the selected rows and unchecks
    // all the others.
    std::vector<bool> selected(static_cast<size_t>(activeList().count()));
    for (int row : activeList().selectedRows())
        selected[static_cast<size_t>(row)] = true;
    checkWhere([&](int row) { return selected[static_cast<size_t>(row)]; });
}

void TConversionLists::metCheckedDeselectedClick()
{
    BusyCursor busy(context_.cursor);
    std::vector<bool> selected(static_cast<size_t>(activeList().count()));
    for (int row : activeList().selectedRows())
        selected[static_cast<size_t>(row)] = true;
    // The inverse: rows that are not selected become checked and the selected ones unchecked.
    checkWhere([&](int row) { return !selected[static_cast<size_t>(row)]; });
}

void TConversionLists::createSelectMenu(QWidget *parent)
{
    menSelect_ = new QMenu(parent);
    menSelect_->setObjectName("menSelect");
    // Each entry gets the object name it is looked up by and is connected to its handler on this
    // object.
    auto entry = [this](QMenu *menu, const char *name, const char *caption, void (TConversionLists::*handler)()) {
        QAction *action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, handler);
    };
    QMenu *selectItems = menSelect_->addMenu(QStringLiteral("Select Items"));
    selectItems->setObjectName("metSelectItems");
    // Each submenu and its menu action carry the same object name.
    selectItems->menuAction()->setObjectName("metSelectItems");
    entry(selectItems, "metSelectAll", "&Select All Files", &TConversionLists::metSelectAllClick);
    entry(selectItems, "metDeselectAll", "&Deselect All Files", &TConversionLists::metDeselectAllClick);
    entry(selectItems, "metSelectChecked", "&Only Select Checked Files", &TConversionLists::metSelectCheckedClick);
    entry(selectItems, "metSelectUnchecked", "O&nly Select Unchecked Files",
          &TConversionLists::metSelectUncheckedClick);
    menSelect_->addSeparator();
    QMenu *checkItems = menSelect_->addMenu(QStringLiteral("Check Items"));
    checkItems->setObjectName("metCheckItems");
    checkItems->menuAction()->setObjectName("metCheckItems");
    entry(checkItems, "metCheckAll", "&Check All Files", &TConversionLists::metCheckAllClick);
    entry(checkItems, "metUncheckAll", "&Uncheck All Files", &TConversionLists::metUncheckAllClick);
    entry(checkItems, "metCheckSelected", "On&ly Check Selected Files", &TConversionLists::metCheckSelectedClick);
    entry(checkItems, "metCheckedDeselected", "Onl&y Check Deselected Files",
          &TConversionLists::metCheckedDeselectedClick);
    menSelect_->addSeparator();
    entry(menSelect_, "metRemoveItems", "Remove Selected Items", &TConversionLists::metRemoveItemsClick);
    entry(menSelect_, "metAddFolder", "Add &Folder...", &TConversionLists::metAddFolderClick);
}

void TConversionLists::popUpSelectMenu(TCheckListBox *l, QPoint at)
{
    // When the menu is disabled, a right-click does nothing.
    if (selectMenuEnabled_)
        menSelect_->popup(l->viewport()->mapToGlobal(at));
}

} // namespace tb
