/*
 * Checks how ProgramOptions reads its keys from an INI file and writes them back: defaults when
 * the file is missing, values taken unchecked, defaults for values that do not parse, and the
 * fixed order of the written keys.
 */
#include "appstate/ProgramOptions.h"
#include "settings/BigIniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tb;
using tb::test::TempDir;

namespace {

TEST(ProgramOptions, MissingFileGivesTheDefaults)
{
    TempDir dir;
    TBiggerIniFile ini(dir.file("none.ini"));
    ProgramOptions o;
    // The second argument is the folder from which default.lst, Mp3/ and Wav/ are formed.
    o.Read(ini, dir.path());
    EXPECT_FALSE(o.IsActiveSnd);
    EXPECT_TRUE(o.IsClickSnd);
    EXPECT_FALSE(o.IsPlayCycle);
    EXPECT_TRUE(o.IsOurMp3Player);
    EXPECT_TRUE(o.IsDoneOpenDir);
    EXPECT_TRUE(o.IsNormalizing);
    EXPECT_EQ(o.OutputMode, 0);
    EXPECT_EQ(o.Skin, 0);
    EXPECT_EQ(o.Mp3Bitrate, 8);
    EXPECT_EQ(o.Mp3Stereo, 1);
    for (int level : o.VolLevel)
        EXPECT_EQ(level, 50);
    EXPECT_EQ(o.LastPlayList, dir.file("default.lst"));
    EXPECT_EQ(o.Mp3Dir, dir.file("Mp3/"));
    EXPECT_EQ(o.WavDir, dir.file("Wav/"));
}

TEST(ProgramOptions, ValuesAreTakenAsTheyAreAndWrongTypesGiveTheDefault)
{
    TempDir dir;
    // The section is named in lower case here and still read, so the section lookup ignores case.
    TBiggerIniFile ini(dir.write("o.ini", "[options]\r\nSkin=17\r\nMp3Bitrate=20\r\nOutputMode=-3\r\n"
                                          "IsPlayCycle=2\r\nIsClickSnd=no\r\nVolLevel7=0x64\r\nWavDir=/music/wav\r\n"));
    ProgramOptions o;
    o.Read(ini, dir.path());
    EXPECT_EQ(o.Skin, 17);
    EXPECT_EQ(o.Mp3Bitrate, 20);
    EXPECT_EQ(o.OutputMode, -3);
    // 2 counts as true.
    EXPECT_TRUE(o.IsPlayCycle);
    // no is not a number, so the default true stays.
    EXPECT_TRUE(o.IsClickSnd);
    // 0x64 is read as hexadecimal, giving 100.
    EXPECT_EQ(o.VolLevel[7], 100);
    EXPECT_EQ(o.WavDir, "/music/wav/");
}

TEST(ProgramOptions, WriteStoresTheDialogKeysInOrderWithoutLastPlayList)
{
    TempDir dir;
    QString path = dir.file("o.ini");
    {
        TBiggerIniFile ini(path);
        ProgramOptions o = ProgramOptions::Defaults("/p/");
        o.Write(ini);
        // Write only fills the INI object; UpdateFile puts it on disk.
        ini.UpdateFile();
    }
    // LastPlayList is missing though the defaults set it, and the section ends with an empty line.
    EXPECT_EQ(TempDir::read(path),
              QByteArray("[Options]\r\nIsActiveSnd=0\r\nIsClickSnd=1\r\nIsPlayCycle=0\r\nIsOurMp3Player=1\r\n"
                         "IsDoneOpenDir=1\r\nIsNormalizing=1\r\nOutputMode=0\r\nSkin=0\r\nMp3Bitrate=8\r\n"
                         "Mp3Stereo=1\r\nVolLevel0=50\r\nVolLevel1=50\r\nVolLevel2=50\r\nVolLevel3=50\r\n"
                         "VolLevel4=50\r\nVolLevel5=50\r\nVolLevel6=50\r\nVolLevel7=50\r\nMp3Dir=/p/Mp3/\r\n"
                         "WavDir=/p/Wav/\r\nJobs=0\r\nMp3RateMode=0\r\nMp3VbrQuality=2\r\n\r\n"));
}

} // namespace
