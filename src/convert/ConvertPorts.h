// What a conversion batch needs from the window, as a narrow interface (the decoder and the
// encoder come through the ports of the codec bindings).
// The application core provides it (the lists through the main window); tests provide doubles.
#pragma once

#include "appstate/ListsPort.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace tb {

// How far a running batch has come, as the window shows it.
struct BatchProgressFigures {
    int filesDone = 0;
    int filesTotal = 0;
    double fraction = 0; // of the audio to convert, 0 .. 1
    std::optional<int64_t> remainingMs; // once it can be estimated
    int running = 0;     // files being converted now
};

// The main window's part in a batch.
class ConvertWindowPort {
public:
    virtual ~ConvertWindowPort() = default;
    virtual ConversionListPort &List(int32_t doWhat) = 0;
    virtual void ProcessPendingEvents() = 0;
    virtual void Repaint() = 0;
    // Tabs disabled and grey (their colours kept), position clock yellow.
    virtual void EnterConvertingLook() = 0;
    // Position slider at 0 and disabled.
    virtual void ResetPositionSlider() = 0;
    // Tabs enabled with the colours they had before the batch, position clock in its normal colour.
    virtual void LeaveConvertingLook() = 0;
    // The batch's progress (the disabled position slider shows the fraction); a batch that
    // ended shows nothing any more.
    virtual void ShowBatchProgress(const BatchProgressFigures &) {}
    virtual void HideBatchProgress() {}
    // The batch ended after running that long, with that summary; comes before the end message.
    virtual void BatchEnded(const QString &summary, int64_t elapsedMs)
    {
        (void)summary;
        (void)elapsedMs;
    }
};

} // namespace tb
