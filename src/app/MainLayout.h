// Where the main window's controls sit: the skin's layout, shared with the artwork program; the
// order the keyboard walks them in; and the names screen readers give the controls without a hint.
#pragma once

#include "skin/SkinLayout.h"

#include <vector>

namespace tb {

// Tab and Shift+Tab walk the controls in the order they are read on the skin: the title bar, the
// two columns of buttons on the left, the tabs, the list, the volume, the position, the options,
// the transport keys and the convert key; then round again. The two lists lie at one place and
// make one stop, taken by the one in front.
inline const std::vector<std::vector<const char *>> &mainFocusOrder()
{
    static const std::vector<std::vector<const char *>> order{
        {"btnSysHelp"}, {"btnSysMinimize"}, {"btnSysExit"}, {"btnHelp"},    {"btnMinimize"},
        {"btnExit"},    {"btnAdd"},         {"btnRemove"},  {"btnOpen"},    {"btnSave"},
        {"btnMoveUp"},  {"btnMoveDown"},    {"btnMp3Wav"},  {"btnWavMp3"},  {"lstMp3Wav", "lstWavMp3"},
        {"trkVolume"},  {"prgPlay"},        {"btnOptions"}, {"btnPrevious"}, {"btnPlay"},
        {"btnPause"},   {"btnStop"},        {"btnNext"},    {"btnConvert"},
    };
    return order;
}

// Accessible names of the controls that show no text of their own: the sliders, and the lists,
// named after their tabs. The buttons are named by their hints, the tabs by their captions.
struct ControlName {
    const char *control;
    const char *name;
};
inline const std::vector<ControlName> &mainControlNames()
{
    static const std::vector<ControlName> names{
        {"prgPlay", "Position"},
        {"trkVolume", "Volume"},
        {"lstMp3Wav", "MP3 to WAV"},
        {"lstWavMp3", "WAV to MP3"},
    };
    return names;
}

} // namespace tb
