// The main window's view of a running batch: a short line on the information display
// ("3/16 · 42% · 1:23 left" with the whole sentence as its tooltip), the disabled position slider
// at the fraction, the percentage in the window's title (so the task bar shows it), and the
// desktop launcher's bar. Runs on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>

class QLabel;
class QWidget;

namespace tb {

class LauncherProgress;
class TepBMPSlider;

class BatchProgressView {
public:
    BatchProgressView(QWidget &window, QLabel &label, TepBMPSlider &slider, LauncherProgress &launcher);

    // remainingMs < 0: not estimated yet.
    void Show(int filesDone, int filesTotal, double fraction, int64_t remainingMs);
    void Hide();

    // The texts, for the label and its tooltip.
    static QString ShortText(int filesDone, int filesTotal, double fraction, int64_t remainingMs);
    static QString LongText(int filesDone, int filesTotal, double fraction, int64_t remainingMs);
    // "1:23", "12:05", "1:02:03".
    static QString TimeLeftText(int64_t milliseconds);

private:
    QWidget &window_;
    QLabel &label_;
    TepBMPSlider &slider_;
    LauncherProgress &launcher_;
    QString title_; // the window's own title
};

} // namespace tb
