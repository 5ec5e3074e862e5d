/*
 * Adapts widgets to the player's ports. BmpSliderPort passes the value, the maximum and the
 * enabled state through to a TepBMPSlider, and turns its left-button presses and releases, on the
 * track or on the thumb, into OnMouseDown and OnMouseUp. MainPlayerWindow holds one CheckListPort
 * per conversion direction, the position slider port, and the two tab buttons, which are greyed
 * and restored together.
 */
#include "PlayerWindow.h"

#include "lists/ConversionLists.h"
#include "skin/BMPSlider.h"


namespace tb {

BmpSliderPort::BmpSliderPort(TepBMPSlider &slider) : slider_(slider)
{
    // The slider raises its mouse events after it has moved, so a release reports the value the
    // user left.
    auto down = [this](TepBMPSlider *, Qt::MouseButton button, QPoint) {
        // Other buttons are ignored, and an unset callback is skipped.
        if (button == Qt::LeftButton && OnMouseDown)
            OnMouseDown();
    };
    auto up = [this](TepBMPSlider *, Qt::MouseButton button, QPoint) {
        if (button == Qt::LeftButton && OnMouseUp)
            OnMouseUp();
    };
    // The track and the thumb share the same two lambdas, so a press on either one is reported the
    // same way.
    links_.bind(slider_.OnMouseDown, down);
    links_.bind(slider_.OnThumbMouseDown, down);
    links_.bind(slider_.OnMouseUp, up);
    links_.bind(slider_.OnThumbMouseUp, up);
}

BmpSliderPort::~BmpSliderPort() = default;

int BmpSliderPort::Value() const { return slider_.Value(); }
void BmpSliderPort::SetValue(int value) { slider_.setValue(value); }
int BmpSliderPort::MaxValue() const { return slider_.MaxValue(); }
void BmpSliderPort::SetEnabled(bool enabled) { slider_.setEnabled(enabled); }

MainPlayerWindow::MainPlayerWindow(TConversionLists &lists, SliderPort &prgPlay, QPushButton *btnMp3Wav,
                                   QPushButton *btnWavMp3)
    : prgPlay_(prgPlay), tabs_{btnMp3Wav, btnWavMp3}
{
    // Each list lands at ListIndexOf(doWhat): MP3-to-WAV at slot 0, WAV-to-MP3 at slot 1.
    for (int32_t doWhat : {dwMp3ToWav, dwWavToMp3})
        lists_[ListIndexOf(doWhat)] = std::make_unique<CheckListPort>(lists.list(doWhat), lists);
}

// Any value other than dwWavToMp3 maps to slot 0, the MP3-to-WAV list.
ConversionListPort &MainPlayerWindow::List(int32_t doWhat) { return *lists_[ListIndexOf(doWhat)]; }

void MainPlayerWindow::GreyTabs()
{
    for (QPushButton *tab : tabs_)
        ConvertingLook::GreyTab(tab);
}

void MainPlayerWindow::RestoreTabs()
{
    for (QPushButton *tab : tabs_)
        ConvertingLook::RestoreTab(tab);
}

} // namespace tb
