// The conversion lists as every subsystem sees them: one list for the batch and the player, and
// both lists with their playlist commands for start-up and exit. The main window owns their
// widgets and attaches them to the core.
#pragma once

#include <QString>
#include <cstdint>

namespace tb {

// What the last batch did with a row's file.
enum class RowResult { Converted, Skipped, Failed, NotDone };

// One conversion list as the batch sees it.
class ConversionListPort {
public:
    virtual ~ConversionListPort() = default;
    virtual int RowCount() const = 0;
    virtual QString RowPath(int row) const = 0;
    virtual bool RowChecked(int row) const = 0;
    virtual void SetRowCheckBoxEnabled(int row, bool enabled) = 0;
    virtual void ClearSelection() = 0;
    virtual void SetCurrentRow(int row) = 0;
    // The row selected when exactly one is, otherwise -1.
    virtual int SelectedRow() const = 0;
    // Whether the list's pop-up menu opens on a right click.
    virtual void SetAutoPopup(bool enabled) = 0;
    // The mark of a row after a batch, and why (shown in its tooltip); a new batch clears them.
    virtual void MarkRowResult(int row, RowResult result, const QString &reason) = 0;
    virtual void ClearRowResults() = 0;
};

class ListsPort {
public:
    virtual ~ListsPort() = default;
    virtual ConversionListPort &List(int32_t doWhat) = 0;
    virtual void ClearLists() = 0;
    virtual void LoadPlayList(const QString &path) = 0;
    virtual void SavePlayList(const QString &path, bool overwrite) = 0;
};

} // namespace tb
