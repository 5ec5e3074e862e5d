// The options of section Options of the settings file, held in memory for the whole run.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace tb {

class TBigIniFile;

struct ProgramOptions {
    static constexpr const char *Section = "Options";

    bool IsActiveSnd = false;
    bool IsClickSnd = true;
    bool IsPlayCycle = false;
    bool IsOurMp3Player = true;
    bool IsDoneOpenDir = true;
    bool IsNormalizing = true;
    int32_t OutputMode = 0;
    int32_t Skin = 0;
    int32_t Mp3Bitrate = 8;
    int32_t Mp3Stereo = 1;
    std::array<int32_t, 8> VolLevel{50, 50, 50, 50, 50, 50, 50, 50};
    QString LastPlayList;
    QString Mp3Dir;
    QString WavDir;
    // Files converted at once: 0 one per processor core, 1 one at a time, N at most N.
    int32_t Jobs = 0;
    // The MP3 rate mode: 0 constant, 1 variable (at Mp3VbrQuality, 0 best .. 9 smallest), 2 average.
    int32_t Mp3RateMode = 0;
    int32_t Mp3VbrQuality = 2;
    // Where the main window was when the program last ended; NoWindowPosition: centred.
    static constexpr int32_t NoWindowPosition = INT32_MIN;
    int32_t WindowLeft = NoWindowPosition;
    int32_t WindowTop = NoWindowPosition;
    // The folder the user last added files from; empty: the Add dialog opens where it likes.
    QString AddDir;

    // The defaults, with the folders and the playlist in the program folder.
    static ProgramOptions Defaults(const QString &programFolder);
    // Reads every key in the settings file's order, each with its default; folders end in "/".
    void Read(TBigIniFile &ini, const QString &programFolder);
    // Writes what the options dialog stores, in its order; LastPlayList, the window's position
    // and AddDir are not among them.
    void Write(TBigIniFile &ini) const;
    // Writes the window's position (at exit).
    void WriteWindowPosition(TBigIniFile &ini) const;
};

} // namespace tb
