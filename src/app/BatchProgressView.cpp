/*
 * Drives every batch indicator of the main window from one Show call. The label takes the short
 * line, with the long sentence as its tooltip. The slider and the title take the percentage, and
 * the launcher takes the raw fraction. Hide undoes each of these and puts back the title captured
 * at construction, so any title change made while a batch shows is lost.
 */
#include "BatchProgressView.h"

#include "desktop/LauncherProgress.h"
#include "skin/BMPSlider.h"

#include <QLabel>
#include <QWidget>

#include <cmath>

namespace tb {

namespace {
int percentOf(double fraction) { return int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100)); }
} // namespace

BatchProgressView::BatchProgressView(QWidget &window, QLabel &label, TepBMPSlider &slider, LauncherProgress &launcher)
    : window_(window), label_(label), slider_(slider), launcher_(launcher), title_(window.windowTitle())
{
}

QString BatchProgressView::TimeLeftText(int64_t milliseconds)
{
    // Rounded up: "0:00 left" only when nothing is.
    const int64_t seconds = (std::max<int64_t>(milliseconds, 0) + 999) / 1000;
    // With seconds rounded up, 3,723,001 ms becomes 3724 s and shows as "1:02:04"; 83,000 ms shows
    // as "1:23".
    if (seconds >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                                 static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    // Below an hour the minutes are not padded, so 605 s shows as "10:05".
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}

QString BatchProgressView::ShortText(int filesDone, int filesTotal, double fraction, int64_t remainingMs)
{
    QString text = QStringLiteral("%1/%2 \u00b7 %3%").arg(filesDone).arg(filesTotal).arg(percentOf(fraction));
    // A negative remainingMs means no estimate yet: the time part is left out rather than shown as
    // 0:00.
    if (remainingMs >= 0)
        text += QStringLiteral(" \u00b7 ") + TimeLeftText(remainingMs);
    return text;
}

QString BatchProgressView::LongText(int filesDone, int filesTotal, double fraction, int64_t remainingMs)
{
    QString text = QStringLiteral("%1 of %2 files done, %3% of the audio")
                       .arg(filesDone)
                       .arg(filesTotal)
                       .arg(percentOf(fraction));
    if (remainingMs >= 0)
        text += QStringLiteral(", about %1 left").arg(TimeLeftText(remainingMs));
    return text;
}

void BatchProgressView::Show(int filesDone, int filesTotal, double fraction, int64_t remainingMs)
{
    label_.setText(ShortText(filesDone, filesTotal, fraction, remainingMs));
    label_.setToolTip(LongText(filesDone, filesTotal, fraction, remainingMs));
    label_.setVisible(true);
    // The slider rounds where the texts floor, so a fraction of 0.425 puts the slider at 43 while
    // the texts say 42%.
    slider_.setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100)));
    // Built from the saved title each time, so the percentages never pile up in the title.
    window_.setWindowTitle(QStringLiteral("%1% - %2").arg(percentOf(fraction)).arg(title_));
    launcher_.Show(fraction);
}

void BatchProgressView::Hide()
{
    label_.clear();
    label_.setToolTip(QString());
    label_.setVisible(false);
    window_.setWindowTitle(title_);
    launcher_.Hide();
}

} // namespace tb
