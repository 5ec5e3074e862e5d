/*
 * Presents the main window's two check-box lists and its playlist files to the core through its
 * port interfaces, and switches the look of the tabs and the clock while converting. CheckListPort
 * forwards each call to its own TCheckListBox. The one exception is auto-popup, a setting of the
 * shared TConversionLists, so it affects both lists. WindowLists makes both ports once and hands
 * them out by doWhat. ConvertingLook's Enter and Leave must alternate, because each GreyTab
 * overwrites the sheet kept in the tab's Tag property.
 */
#include "ConvertWindow.h"

#include "RowResultMarks.h"

#include "lists/ConversionLists.h"
#include "lists/PlayList.h"
#include "toolkit/CheckListBox.h"

namespace tb {

namespace {
const char *const TagProperty = "Tag";

void setLabelColour(QLabel *label, const QColor &colour)
{
    // The yellow clock of a batch would vanish on the pale display: it gets a dark plate.
    const bool light = colour.lightnessF() > 0.45;
    // The threshold is HSL lightness. ConvertingClockColour (255,255,0) has 0.5 and gets the dark
    // plate; ClockColour (102,94,85) has about 0.37 and stays on a transparent background.
    label->setStyleSheet(light ? QStringLiteral("color: %1; background: #1b2d48; border-radius: 3px; padding: 0 2px;")
                                     .arg(colour.name())
                               : QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
}
} // namespace

int CheckListPort::RowCount() const { return list_.count(); }
QString CheckListPort::RowPath(int row) const { return list_.item(row).path; }
bool CheckListPort::RowChecked(int row) const { return list_.isChecked(row); }
void CheckListPort::SetRowCheckBoxEnabled(int row, bool enabled) { list_.setCheckBoxEnabled(row, enabled); }
void CheckListPort::ClearSelection() { list_.deselectAll(); }

void CheckListPort::SetCurrentRow(int row)
{
    // Sets both the view's current index and the row's selection, so the row is both the
    // keyboard's row and highlighted.
    list_.setCurrentIndex(list_.model()->index(row, 0));
    list_.setSelected(row, true);
}

void CheckListPort::SetAutoPopup(bool enabled) { lists_.setSelectMenuEnabled(enabled); }
int CheckListPort::SelectedRow() const { return list_.selectedItem(); }

void CheckListPort::MarkRowResult(int row, RowResult result, const QString &reason)
{
    // RowResultMarks turns the result, and the reason for it, into the row's mark and the note
    // shown with it.
    list_.setMark(row, RowResultMarks::Mark(result), RowResultMarks::Note(result, reason));
}

void CheckListPort::ClearRowResults() { list_.clearMarks(); }

WindowLists::WindowLists(TConversionLists &lists, TPlayLists &playLists) : lists_(lists), playLists_(playLists)
{
    // Only two slots exist, one port per conversion direction, indexed by ListIndexOf.
    ports_[ListIndexOf(dwMp3ToWav)] = std::make_unique<CheckListPort>(lists.list(dwMp3ToWav), lists);
    ports_[ListIndexOf(dwWavToMp3)] = std::make_unique<CheckListPort>(lists.list(dwWavToMp3), lists);
}

ConversionListPort &WindowLists::List(int32_t doWhat) { return *ports_[ListIndexOf(doWhat)]; }
void WindowLists::ClearLists() { lists_.ClearLists(); }
void WindowLists::LoadPlayList(const QString &path) { playLists_.LoadPlayList(path); }
void WindowLists::SavePlayList(const QString &path, bool overwrite) { playLists_.SavePlayList(path, overwrite); }

void ConvertingLook::GreyTab(QPushButton *tab)
{
    tab->setEnabled(false);
    // The tab's own look is kept in its Tag, its text turns grey.
    tab->setProperty(TagProperty, tab->styleSheet());
    // The rule covers both the normal and the :disabled state, so the caption is grey whatever the
    // kept sheet says for disabled buttons.
    tab->setStyleSheet(tab->styleSheet() +
                       QStringLiteral("QPushButton, QPushButton:disabled { color: %1; }").arg(GreyedTabText.name()));
}

void ConvertingLook::RestoreTab(QPushButton *tab)
{
    tab->setEnabled(true);
    QVariant kept = tab->property(TagProperty);
    // A tab that was never greyed has no Tag and keeps its sheet. The Tag is not cleared here, so
    // a second restore puts back the same sheet.
    if (kept.isValid())
        tab->setStyleSheet(kept.toString());
}

void ConvertingLook::Enter()
{
    for (QPushButton *tab : {btnMp3Wav_, btnWavMp3_})
        GreyTab(tab);
    setLabelColour(labCurrentTime_, ConvertingClockColour);
}

void ConvertingLook::Leave()
{
    for (QPushButton *tab : {btnMp3Wav_, btnWavMp3_})
        RestoreTab(tab);
    setLabelColour(labCurrentTime_, ClockColour);
}

} // namespace tb
