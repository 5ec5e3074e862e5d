// What the program options change outside the options dialog: the equalizer of both decoders,
// the theme of the pop-up menus and the sounds of the command buttons; and the news that they
// were stored.
#pragma once

#include "appstate/Equalizer.h"

#include <cstdint>

namespace tb {

class OptionsEffects {
public:
    virtual ~OptionsEffects() = default;
    virtual void ApplyEqualizer(bool normalizing, const VolLevels &levels) = 0;
    virtual void ApplyMenuSkin(int32_t skin) = 0;
    virtual void ApplyButtonSounds(bool activeSnd, bool clickSnd) = 0;
    // The options were stored: views that show one of them follow.
    virtual void OptionsSaved() {}
};

} // namespace tb
