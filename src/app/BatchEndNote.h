// The desktop note at the end of a long batch: when a batch that ran longer than a while ends
// while the window is not the active one (the user went to do something else), the desktop shows
// the summary's first line. Runs on the user-interface thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace tb {

class DesktopNotifier;

class BatchEndNote {
public:
    static constexpr int64_t LongBatchMs = 10000;

    // windowActive tells whether the user is looking at the window now.
    BatchEndNote(DesktopNotifier &notifier, std::function<bool()> windowActive, int64_t afterMs = LongBatchMs)
        : notifier_(notifier), windowActive_(std::move(windowActive)), afterMs_(afterMs)
    {
    }
    void BatchEnded(const QString &summary, int64_t elapsedMs);

private:
    DesktopNotifier &notifier_;
    std::function<bool()> windowActive_;
    int64_t afterMs_;
};

} // namespace tb
