// What a conversion batch needs from the window, as a narrow interface (the decoder and the
// encoder come through the ports of the codec bindings).
// The application core provides it (the lists through the main window); tests provide doubles.
#pragma once

#include "appstate/ListsPort.h"

#include <QString>
#include <cstdint>

namespace tb {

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
};

} // namespace tb
