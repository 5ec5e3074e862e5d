// The same files with the same options through the main window (offscreen, the convert button)
// and through `kestrel --convert`: the outputs are byte for byte the same, in both directions, with
// the decoder's equalizer on and off and in every MP3 rate and channel mode.
#include "KestrelProcess.h"
#include "convert/WindowBatchFixture.h"

#include <QCryptographicHash>
#include <map>

using namespace tb;
using namespace tb::test;

namespace {

struct Options {
    const char *name;
    int32_t doWhat;
    QByteArray lines; // of section [Options]
};

void PrintTo(const Options &o, std::ostream *out) { *out << o.name; }

class SameAsWindow : public WindowBatchFixture, public ::testing::WithParamInterface<Options> {
protected:
    std::map<QString, QByteArray> hashes(const QString &folder) const
    {
        std::map<QString, QByteArray> found;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            found[name] = QCryptographicHash::hash(TempDir::read(folder + name), QCryptographicHash::Sha256);
        return found;
    }
    QStringList sources(int32_t doWhat)
    {
        if (doWhat == dwMp3ToWav)
            return {mpeg(mpegKind("stereo"), 3.0), mpeg(mpegKind("layer2"), 2.0), mpeg(mpegKind("vbr"), 2.5),
                    mpeg(mpegKind("mono"), 1.5)};
        QStringList paths;
        const int channels[] = {2, 1, 2};
        for (int i = 0; i < 3; ++i) {
            Tone tone;
            tone.channels = channels[i];
            tone.frames = 44100 * (2 + i);
            tone.frequency = 250 + 300 * i;
            paths << folder.file(QString("src/take%1.wav").arg(i));
            writeSineWav(paths.last(), tone);
        }
        return paths;
    }
};

TEST_P(SameAsWindow, TheCommandLineWritesTheBytesTheWindowWrites)
{
    const Options &o = GetParam();
    const QStringList files = sources(o.doWhat);

    // The window: its program folder has the options; the outputs go to its default folders.
    TMainFrm &frm = start("IsDoneOpenDir=0\r\nOutputMode=1\r\nJobs=2\r\n" + o.lines);
    for (const QString &f : files)
        add(frm, o.doWhat, f);
    if (o.doWhat == dwWavToMp3)
        frm.btnWavMp3->click();
    convert(frm, true);
    waitForIdle(frm);
    close();
    const std::map<QString, QByteArray> window = hashes(folder.file(o.doWhat == dwWavToMp3 ? "Mp3/" : "Wav/"));
    ASSERT_EQ(window.size(), size_t(files.size()));

    // The command line, with an options file of the same options and folders of its own.
    TempDir other;
    other.write("kestrel.ini", "[Options]\r\nWavDir=" + other.file("out").toUtf8() + "\r\nMp3Dir=" +
                                   other.file("out").toUtf8() + "\r\n" + o.lines);
    KestrelProcess::Setup setup;
    setup.programFolder = other.path().toUtf8();
    std::vector<QByteArray> arguments{"--convert"};
    for (const QString &f : files)
        arguments.push_back(f.toUtf8());
    KestrelProcess program(arguments, setup);
    ASSERT_EQ(program.wait(), 0) << program.err.toStdString();
    EXPECT_TRUE(window == hashes(other.file("out/")));
}

INSTANTIATE_TEST_SUITE_P(
    Cli, SameAsWindow,
    ::testing::Values(
        Options{"DecodedWithTheEqualizer", dwMp3ToWav,
                "IsNormalizing=1\r\nVolLevel0=0\r\nVolLevel1=20\r\nVolLevel2=35\r\nVolLevel3=50\r\nVolLevel4=65\r\n"
                "VolLevel5=80\r\nVolLevel6=90\r\nVolLevel7=100\r\n"},
        Options{"DecodedWithoutTheEqualizer", dwMp3ToWav, "IsNormalizing=0\r\n"},
        Options{"EncodedAtAConstantBitrateJointStereo", dwWavToMp3, "Mp3RateMode=0\r\nMp3Bitrate=10\r\nMp3Stereo=2\r\n"},
        Options{"EncodedAtAVariableBitrate", dwWavToMp3, "Mp3RateMode=1\r\nMp3VbrQuality=2\r\n"},
        Options{"EncodedAtAnAverageBitrateMono", dwWavToMp3, "Mp3RateMode=2\r\nMp3Bitrate=9\r\nMp3Stereo=0\r\n"},
        Options{"EncodedAsDualChannels", dwWavToMp3, "Mp3Bitrate=5\r\nMp3Stereo=3\r\n"}),
    [](const ::testing::TestParamInfo<Options> &info) { return std::string(info.param.name); });

} // namespace
