// The small marks a batch leaves on the rows it touched, and what they mean in the row's tooltip.
#pragma once

#include "appstate/ListsPort.h"

#include <QIcon>
#include <QString>

namespace tb {

class RowResultMarks {
public:
    // A tick for converted, a dash for skipped, a cross for failed, a ring for not done.
    static QIcon Mark(RowResult result);
    // "Converted", "Skipped: its output existed", "Failed: reason", "Not done: ...".
    static QString Note(RowResult result, const QString &reason);
};

} // namespace tb
