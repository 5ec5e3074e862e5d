/*
 * Notes only a non-empty summary's first line, after more than afterMs_, when the window is
 * inactive.
 */
#include "BatchEndNote.h"

#include "desktop/DesktopNotifier.h"

namespace tb {

void BatchEndNote::BatchEnded(const QString &summary, int64_t elapsedMs)
{
    if (summary.isEmpty() || elapsedMs <= afterMs_ || windowActive_())
        return;
    notifier_.Notify(QStringLiteral("Conversion finished"), summary.section('\n', 0, 0));
}

} // namespace tb
