/*
 * Moves the options between the settings file's Options section and memory. Defaults supplies
 * every fallback, with the playlist and both output folders placed in the program folder. Read
 * takes each key from the file or, when the key is absent, from those defaults, so Defaults must
 * hold a value for every key Read asks for. Write stores the options the dialog changes, and
 * WriteWindowPosition stores the window's place on its own.
 */
#include "ProgramOptions.h"

#include "platform/FileSystem.h"
#include "settings/BigIniFile.h"

namespace tb {

ProgramOptions ProgramOptions::Defaults(const QString &programFolder)
{
    ProgramOptions o;
    // The slash is added before joining, so a folder given as "/opt/app" yields
    // "/opt/app/default.lst" and "/opt/app/Mp3/".
    const QString base = withTrailingSlash(programFolder);
    o.LastPlayList = base + "default.lst";
    o.Mp3Dir = base + "Mp3/";
    o.WavDir = base + "Wav/";
    return o;
}

void ProgramOptions::Read(TBigIniFile &ini, const QString &programFolder)
{
    // Built once per read, so a missing key gets the same value a fresh install would have.
    const ProgramOptions d = Defaults(programFolder);
    IsActiveSnd = ini.ReadBool(Section, "IsActiveSnd", d.IsActiveSnd);
    IsClickSnd = ini.ReadBool(Section, "IsClickSnd", d.IsClickSnd);
    IsPlayCycle = ini.ReadBool(Section, "IsPlayCycle", d.IsPlayCycle);
    IsOurMp3Player = ini.ReadBool(Section, "IsOurMp3Player", d.IsOurMp3Player);
    IsDoneOpenDir = ini.ReadBool(Section, "IsDoneOpenDir", d.IsDoneOpenDir);
    IsNormalizing = ini.ReadBool(Section, "IsNormalizing", d.IsNormalizing);
    OutputMode = ini.ReadInteger(Section, "OutputMode", d.OutputMode);
    Skin = ini.ReadInteger(Section, "Skin", d.Skin);
    Mp3Bitrate = ini.ReadInteger(Section, "Mp3Bitrate", d.Mp3Bitrate);
    Mp3Stereo = ini.ReadInteger(Section, "Mp3Stereo", d.Mp3Stereo);
    // Keys VolLevel0 to VolLevel7, one per equalizer slider; a level is stored as read, in range
    // or not, and BuildEqualizerTable saturates it later.
    for (size_t i = 0; i < VolLevel.size(); ++i)
        VolLevel[i] = ini.ReadInteger(Section, QString("VolLevel%1").arg(i), d.VolLevel[i]);
    LastPlayList = ini.ReadString(Section, "LastPlayList", d.LastPlayList);
    // A folder read from the file also gets its trailing slash, so "x/Wav" and "x/Wav/" end up
    // held alike.
    Mp3Dir = withTrailingSlash(ini.ReadString(Section, "Mp3Dir", d.Mp3Dir));
    WavDir = withTrailingSlash(ini.ReadString(Section, "WavDir", d.WavDir));
    Jobs = ini.ReadInteger(Section, "Jobs", d.Jobs);
    Mp3RateMode = ini.ReadInteger(Section, "Mp3RateMode", d.Mp3RateMode);
    Mp3VbrQuality = ini.ReadInteger(Section, "Mp3VbrQuality", d.Mp3VbrQuality);
    WindowLeft = ini.ReadInteger(Section, "WindowLeft", d.WindowLeft);
    WindowTop = ini.ReadInteger(Section, "WindowTop", d.WindowTop);
    AddDir = ini.ReadString(Section, "AddDir", d.AddDir);
}

void ProgramOptions::WriteWindowPosition(TBigIniFile &ini) const
{
    ini.WriteInteger(Section, "WindowLeft", WindowLeft);
    ini.WriteInteger(Section, "WindowTop", WindowTop);
}

void ProgramOptions::Write(TBigIniFile &ini) const
{
    ini.WriteBool(Section, "IsActiveSnd", IsActiveSnd);
    ini.WriteBool(Section, "IsClickSnd", IsClickSnd);
    ini.WriteBool(Section, "IsPlayCycle", IsPlayCycle);
    ini.WriteBool(Section, "IsOurMp3Player", IsOurMp3Player);
    ini.WriteBool(Section, "IsDoneOpenDir", IsDoneOpenDir);
    ini.WriteBool(Section, "IsNormalizing", IsNormalizing);
    ini.WriteInteger(Section, "OutputMode", OutputMode);
    ini.WriteInteger(Section, "Skin", Skin);
    ini.WriteInteger(Section, "Mp3Bitrate", Mp3Bitrate);
    ini.WriteInteger(Section, "Mp3Stereo", Mp3Stereo);
    for (size_t i = 0; i < VolLevel.size(); ++i)
        ini.WriteInteger(Section, QString("VolLevel%1").arg(i), VolLevel[i]);
    ini.WriteString(Section, "Mp3Dir", Mp3Dir);
    ini.WriteString(Section, "WavDir", WavDir);
    ini.WriteInteger(Section, "Jobs", Jobs);
    ini.WriteInteger(Section, "Mp3RateMode", Mp3RateMode);
    ini.WriteInteger(Section, "Mp3VbrQuality", Mp3VbrQuality);
}

} // namespace tb
