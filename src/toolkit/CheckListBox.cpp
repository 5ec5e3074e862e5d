/*
 * Implements the check-box list as a QListView over its own flat model. CheckListModel keeps the
 * items in a vector and a count per case-folded path, which append and removeRange keep in step,
 * so a path test needs no scan. The user's toggles arrive through setData, which emits
 * checkToggledByUser, and the view forwards that as checkBoxToggled; the program's setters emit
 * only dataChanged. TCheckListBox turns row numbers into selection-model calls and emits
 * itemRemoved once per removed row, the highest row of each removal first. Rows whose check box is
 * switched off are drawn with a greyed box.
 */
#include "CheckListBox.h"

#include "PressKeys.h"

#include <QApplication>
#include <QItemSelection>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace tb {

namespace {
// Draws the check box of an item whose check box is switched off greyed, the rest as usual.
class CheckListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A row's mark sits at its right end, so marked and unmarked rows keep their text in line.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Right;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Rows with a usable check box are left to the base class alone.
        if (index.flags() & Qt::ItemIsUserCheckable)
            return;
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        QStyleOptionViewItem check = item;
        check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, widget);
        // Dropping Enabled and HasFocus and using the Disabled palette is what makes the style
        // draw the box greyed.
        check.state &= ~(QStyle::State_Enabled | QStyle::State_HasFocus);
        check.palette.setCurrentColorGroup(QPalette::Disabled);
        check.state |= item.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        painter->save();
        // The clip keeps both draws inside the box: the row background is painted again over the
        // box the base class drew, then the greyed box goes on top.
        painter->setClipRect(check.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
        painter->restore();
    }
};
} // namespace

int CheckListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant CheckListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an empty value instead of reading past the vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CheckListItem &it = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return it.text;
    case Qt::CheckStateRole:
        return it.checked ? Qt::Checked : Qt::Unchecked;
    case PathRole:
        return it.path;
    case Qt::DecorationRole:
        return it.mark.isNull() ? QVariant() : QVariant(it.mark);
    case Qt::ToolTipRole:
        // Computed on each request from the item, and only when a tooltip function is set.
        return toolTipText_ ? QVariant(toolTipText_(it)) : QVariant();
    default:
        return {};
    }
}

bool CheckListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    CheckListItem &it = items_[static_cast<size_t>(index.row())];
    // A switched-off box refuses the change: nothing changes and no signal is emitted.
    if (!it.checkBoxEnabled)
        return false;
    // Any state but Checked, PartiallyChecked included, unchecks the item.
    it.checked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Only this path emits the signal, which is how the user's toggles are told apart from the
    // program's.
    emit checkToggledByUser(index.row());
    return true;
}

Qt::ItemFlags CheckListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (item(index.row()).checkBoxEnabled)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

int CheckListModel::append(CheckListItem newItem)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    // Paths differing only in case share one key: adding "A.wav" and "a.wav" leaves that key at 2.
    ++pathCounts_[pathKey(newItem.path)];
    items_.push_back(std::move(newItem));
    endInsertRows();
    return row;
}

void CheckListModel::setChecked(int row, bool checked)
{
    // row must be in range; no check is made here.
    CheckListItem &it = items_[static_cast<size_t>(row)];
    // An unchanged state emits nothing.
    if (it.checked == checked)
        return;
    it.checked = checked;
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
}

void CheckListModel::setAllChecked(const std::vector<bool> &checked)
{
    // Only the shorter length counts: 3 flags over 5 items set rows 0 to 2 and report only those;
    // extra flags are ignored.
    const size_t n = std::min(checked.size(), items_.size());
    for (size_t i = 0; i < n; ++i)
        items_[i].checked = checked[i];
    if (n > 0)
        emit dataChanged(index(0), index(static_cast<int>(n) - 1), {Qt::CheckStateRole});
}

void CheckListModel::setCheckBoxEnabled(int row, bool enabled)
{
    items_[static_cast<size_t>(row)].checkBoxEnabled = enabled;
    // No roles are named, since the checkable flag changed as well as the data.
    emit dataChanged(index(row), index(row));
}

void CheckListModel::setAllCheckBoxesEnabled(bool enabled)
{
    for (CheckListItem &it : items_)
        it.checkBoxEnabled = enabled;
    if (!items_.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

void CheckListModel::setMark(int row, const QIcon &mark, const QString &note)
{
    CheckListItem &it = items_[static_cast<size_t>(row)];
    it.mark = mark;
    it.note = note;
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

void CheckListModel::clearMarks()
{
    for (CheckListItem &it : items_) {
        it.mark = QIcon();
        it.note.clear();
    }
    if (!items_.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void CheckListModel::removeRange(int first, int last)
{
    // first must not exceed last, and both must be valid rows. The counts are lowered before the
    // erase because item(row) still has to read the rows; a key that drops to zero is removed, so
    // pathCount reports 0 for it.
    beginRemoveRows({}, first, last);
    for (int row = first; row <= last; ++row) {
        auto count = pathCounts_.find(pathKey(item(row).path));
        if (count != pathCounts_.end() && --count.value() <= 0)
            pathCounts_.erase(count);
    }
    items_.erase(items_.begin() + first, items_.begin() + last + 1);
    endRemoveRows();
}

void CheckListModel::move(int from, int to)
{
    if (from == to)
        return;
    // Qt names the destination as the row the item goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    auto at = [this](int row) { return items_.begin() + row; };
    if (from < to)
        std::rotate(at(from), at(from + 1), at(to + 1));
    else
        std::rotate(at(to), at(from), at(from + 1));
    endMoveRows();
}

int CheckListModel::indexOfPath(const QString &path) const
{
    // The hash answers the common no-match case at once; otherwise the scan returns the first
    // matching row.
    if (pathCount(path) == 0)
        return -1;
    const QString key = pathKey(path);
    for (size_t i = 0; i < items_.size(); ++i)
        if (pathKey(items_[i].path) == key)
            return static_cast<int>(i);
    return -1;
}

TCheckListBox::TCheckListBox(QWidget *parent) : QListView(parent), model_(new CheckListModel(this))
{
    setModel(model_);
    setItemDelegate(new CheckListDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true); // keeps layout cheap with thousands of items
    setIconSize(QSize(12, 12)); // the marks of a batch's results
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(model_, &CheckListModel::checkToggledByUser, this, &TCheckListBox::checkBoxToggled);
}

bool TCheckListBox::event(QEvent *event)
{
    const auto space = [](const QKeyEvent &key) { return key.key() == Qt::Key_Space && isPressKey(key); };
    // Space without modifiers is claimed ahead of the window's shortcuts; every other event goes
    // to the list view.
    return keepFromShortcuts(event, space) || QListView::event(event);
}

void TCheckListBox::clear()
{
    // From the last row down, so each reported row number is the row as it stood when it was
    // removed.
    for (int row = count() - 1; row >= 0; --row) {
        model_->removeRange(row, row);
        emit itemRemoved(row);
    }
}

int TCheckListBox::addItem(const QString &text, const QString &path, bool checked)
{
    CheckListItem item;
    item.text = text;
    item.path = path;
    item.checked = checked;
    const int row = model_->append(std::move(item));
    emit itemTextSet(row);
    return row;
}

bool TCheckListBox::isSelected(int row) const { return selectionModel()->isSelected(rowIndex(row)); }

void TCheckListBox::setSelected(int row, bool selected)
{
    selectionModel()->select(rowIndex(row), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void TCheckListBox::selectRows(const std::vector<bool> &selected)
{
    QItemSelection selection;
    const int n = std::min(count(), static_cast<int>(selected.size()));
    // Consecutive true flags become one range: {true, true, false, true} selects rows 0 to 1 and 3
    // to 3. Flags past the last row are ignored.
    for (int row = 0; row < n;) {
        if (!selected[static_cast<size_t>(row)]) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < n && selected[static_cast<size_t>(last + 1)])
            ++last;
        selection.select(rowIndex(row), rowIndex(last));
        row = last + 1;
    }
    // ClearAndSelect drops the earlier selection in the same step.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

int TCheckListBox::selectedCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

int TCheckListBox::selectedItem() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.first().row() : -1;
}

std::vector<int> TCheckListBox::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Sorted ascending, which removeSelected relies on when it walks from the back.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TCheckListBox::selectAll()
{
    if (count() > 0)
        selectionModel()->select(QItemSelection(rowIndex(0), rowIndex(count() - 1)),
                                 QItemSelectionModel::ClearAndSelect);
}

void TCheckListBox::deselectAll() { selectionModel()->clearSelection(); }

void TCheckListBox::removeItem(int row)
{
    model_->removeRange(row, row);
    emit itemRemoved(row);
}

void TCheckListBox::removeSelected()
{
    // From the bottom up, one contiguous run at a time, so the rows above keep their positions.
    std::vector<int> rows = selectedRows();
    // Selected rows {2, 3, 4, 7} remove 7 first, then 2 to 4, emitting itemRemoved for 7, 4, 3 and
    // 2.
    while (!rows.empty()) {
        int last = rows.back();
        int first = last;
        rows.pop_back();
        while (!rows.empty() && rows.back() == first - 1) {
            first = rows.back();
            rows.pop_back();
        }
        model_->removeRange(first, last);
        for (int row = last; row >= first; --row)
            emit itemRemoved(row);
    }
}

void TCheckListBox::moveItem(int from, int to) { model_->move(from, to); }

} // namespace tb
