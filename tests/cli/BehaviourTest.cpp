// What `kestrel --convert` does beyond the table of cases: the options file gives the defaults and
// is never written, the command line's options win over it, where outputs go, file names that are
// not UTF-8, several jobs writing what one writes, no display and no running window needed, and
// standard output kept for --help and --version.
#include "CliFixture.h"

#include "desktop/SingleInstance.h"
#include "support/ReferenceTools.h"
#include "support/TestApplication.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace tb;
using namespace tb::test;

namespace {

using CliBehaviour = CliFixture;

// stat takes the name's raw bytes, so a name that is not UTF-8 can be looked up without going
// through a QString.
bool existsAsBytes(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

// The options file supplies the folders and the encoding, yet the run must leave its bytes and its
// modification time untouched.
TEST_F(CliBehaviour, TheOptionsFileGivesTheDefaultsAndIsNeverWritten)
{
    // Mp3Bitrate 4 is the fifth rate, 64 kbit/s, and Mp3Stereo 0 is mono. OutputMode 1 is written
    // into the file only to show that it is ignored.
    options("WavDir=" + dir.file("wavs").toUtf8() + "\r\nMp3Dir=" + dir.file("mp3s").toUtf8() +
            "\r\nMp3Bitrate=4\r\nMp3Stereo=0\r\nJobs=2\r\nOutputMode=1\r\nIsNormalizing=0\r\n");
    const QString ini = dir.file("prog/kestrel.ini");
    // Snapshots taken before the run, to compare with afterwards.
    const QByteArray before = TempDir::read(ini);
    const QDateTime modified = QFileInfo(ini).lastModified();
    mp3("a.mp3");
    wav("c.wav");
    // An output that already exists, to show that the default policy skips it.
    QDir().mkpath(dir.file("wavs"));
    dir.write("wavs/a.wav", "old");

    const Result result = convert(QStringList{"src"});
    EXPECT_EQ(result.status, 0);
    // The folders of the options file, made when missing; its OutputMode does not apply (only
    // --overwrite does, skip by default).
    EXPECT_EQ(result.err, QList<QByteArray>{"src/a.mp3: skipped, " + dir.file("wavs/a.wav").toUtf8() + " exists"});
    // The mp3s folder did not exist before, so the run had to make it.
    EXPECT_EQ(names("mp3s"), QStringList{"c.mp3"});
    EXPECT_EQ(TempDir::read(dir.file("wavs/a.wav")), "old");
    // 64 kbit/s mono, as Mp3Bitrate 4 and Mp3Stereo 0 say.
    const QMap<QString, QString> stream = ffprobeEntries(dir.file("mp3s/c.mp3"), "stream=bit_rate,channels");
    EXPECT_EQ(stream.value("bit_rate"), "64000");
    EXPECT_EQ(stream.value("channels"), "1");

    // Same bytes and same time: the run did not even rewrite the file with equal content.
    EXPECT_EQ(TempDir::read(ini), before);
    EXPECT_EQ(QFileInfo(ini).lastModified(), modified);
    // Nothing may appear in the program folder besides the options file.
    EXPECT_EQ(names("prog"), QStringList{"kestrel.ini"}) << "no playlist, no settings of its own";
}

TEST_F(CliBehaviour, TheCommandLineOptionsWinOverTheOptionsFile)
{
    // The file asks for a variable rate in mono; each case below overrides part of it.
    options("Mp3Bitrate=4\r\nMp3Stereo=0\r\nMp3RateMode=1\r\n");
    wav("c.wav", 2.0);
    struct Case {
        QStringList arguments;
        const char *channels;
        const char *bitrate; // null: variable
        const char *header;
    };
    // The header is the frame tag near the start of the MP3, "Info" for a constant rate and "Xing"
    // for a variable or average one. --abr alone keeps the mono of the file, while -m replaces it.
    const Case cases[] = {
        {{"-b", "192", "-m", "joint"}, "2", "192000", "Info"},
        {{"--bitrate=96", "--mode=dual"}, "2", "96000", "Info"},
        {{"-V", "2", "-m", "stereo"}, "2", nullptr, "Xing"},
        {{"--abr", "160"}, "1", nullptr, "Xing"},
        {{}, "1", nullptr, "Xing"}, // the options file's variable bitrate, mono
    };
    for (const Case &c : cases) {
        // Each case needs an empty out/, or the default skip policy would keep the previous case's
        // c.mp3.
        QDir(dir.file("out")).removeRecursively();
        const Result result = convert(c.arguments + QStringList{"-o", "out", "src/c.wav"});
        ASSERT_EQ(result.status, 0) << c.arguments.join(' ').toStdString();
        const QString mp3 = dir.file("out/c.mp3");
        const QMap<QString, QString> stream = ffprobeEntries(mp3, "stream=bit_rate,channels");
        EXPECT_EQ(stream.value("channels"), c.channels) << c.arguments.join(' ').toStdString();
        // A variable or average rate has no fixed bit_rate, so only the header is checked for
        // those cases.
        if (c.bitrate) {
            EXPECT_EQ(stream.value("bit_rate"), c.bitrate) << c.arguments.join(' ').toStdString();
        }
        EXPECT_TRUE(TempDir::read(mp3).left(200).contains(c.header)) << c.arguments.join(' ').toStdString();
    }
}

TEST_F(CliBehaviour, TheQualityOfAVariableBitrateAndTheAverageOfAnAverageOneAreTheirOptionsOrTheOptionsFiles)
{
    // Quality 9 and joint stereo come from the options file; only -V or --abr in each call changes
    // the rate.
    options("Mp3RateMode=1\r\nMp3VbrQuality=9\r\nMp3Stereo=2\r\n");
    // Noise, so that each quality and average needs bitrates of its own.
    ASSERT_TRUE(runCommand("sox -n -r 44100 -c 2 -b 16 '" + dir.file("src/c.wav").toStdString() +
                           "' synth 3 pinknoise gain -6"));
    // Each call empties out/, converts the same source and returns the bytes of the MP3.
    auto encoded = [this](const QStringList &arguments) {
        QDir(dir.file("out")).removeRecursively();
        const Result result = convert(arguments + QStringList{"-o", "out", "src/c.wav"});
        EXPECT_EQ(result.status, 0) << arguments.join(' ').toStdString();
        return TempDir::read(dir.file("out/c.mp3"));
    };
    // Equal bytes show that the file's quality 9 is applied exactly as -V 9 would apply it.
    const QByteArray fromFile = encoded({});
    EXPECT_EQ(fromFile, encoded({"-V", "9"})) << "Mp3VbrQuality 9 is -V 9";
    EXPECT_GT(encoded({"-V", "0"}).size(), fromFile.size()) << "V0 is the best quality";
    // A higher average gives a bigger file for the same noise.
    EXPECT_GT(encoded({"--abr", "256"}).size(), encoded({"--abr", "64"}).size());
}

TEST_F(CliBehaviour, NextToSourceWritesEachOutputBesideItsSource)
{
    QDir().mkpath(dir.file("src/x"));
    QDir().mkpath(dir.file("src/y"));
    // mp3() always writes into src/, so the file is moved into a subfolder afterwards.
    ASSERT_TRUE(QFile::rename(mp3("a.mp3"), dir.file("src/x/a.mp3")));
    wav("y/b.wav");
    const Result result = convert({"--next-to-source", "src"});
    EXPECT_EQ(result.status, 0) << result.err.join('\n').toStdString();
    EXPECT_EQ(names("src/x"), (QStringList{"a.mp3", "a.wav"}));
    EXPECT_EQ(names("src/y"), (QStringList{"b.mp3", "b.wav"}));
    // No options file was written here, so prog/ stays empty, and the default Wav and Mp3 folders
    // inside it are not created.
    EXPECT_EQ(names("prog"), QStringList{}) << "the options file's folders are not made";
}

// Both a.mp3 files reach the run through the "src" folder, and each is also named on its own, once
// as "./src/y/a.mp3". Each file converts only once. One job keeps the order fixed, so the second
// source gets "a (2).wav". Its sample count matches the two-second source, which tells the two
// outputs apart.
TEST_F(CliBehaviour, TwoSourcesOfOneNameGetOutputsOfTheirOwnAndAFileNamedTwiceConvertsOnce)
{
    QDir().mkpath(dir.file("src/x"));
    QDir().mkpath(dir.file("src/y"));
    QFile::rename(mp3("a.mp3", 1.0), dir.file("src/x/a.mp3"));
    QFile::rename(mp3("a.mp3", 2.0), dir.file("src/y/a.mp3"));
    const Result result = convert({"-j", "1", "-o", "out", "src", "src/x/a.mp3", "./src/y/a.mp3"});
    EXPECT_EQ(result.status, 0) << result.err.join('\n').toStdString();
    EXPECT_EQ(names("out"), (QStringList{"a (2).wav", "a.wav"}));
    EXPECT_EQ(readWav(dir.file("out/a (2).wav")).samples.size(), referenceDecode(dir.file("src/y/a.mp3")).samples.size());
}

// Removes files and folders by the bytes of their names (the temporary folder's own clean-up
// reads names through Qt, which cannot name these).
struct RemovedAtEnd {
    // Paths in the order they were created, so removing them from the end deletes a folder's files
    // before the folder itself.
    std::vector<QByteArray> paths;
    ~RemovedAtEnd()
    {
        // unlink fails on a folder; rmdir then removes it.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            if (::unlink(it->constData()) != 0)
                ::rmdir(it->constData());
    }
};

TEST_F(CliBehaviour, NamesThatAreNotUtf8ReachTheCodecsByteForByte)
{
    // Latin-1 names, as an old archive or a Windows share gives them.
    const QByteArray good = dir.file("src/").toUtf8() + "caf\xe9.mp3";
    // Renamed with ::rename so that the new names keep their raw bytes.
    ASSERT_EQ(::rename(mp3("cafe.mp3").toUtf8().constData(), good.constData()), 0);
    const QByteArray wave = dir.file("src/").toUtf8() + "d\xfc" "ne.wav";
    ASSERT_EQ(::rename(wav("dune.wav").toUtf8().constData(), wave.constData()), 0);
    const QByteArray bad = dir.file("src/").toUtf8() + "br\xf6ken.mp3";
    // 30000 bytes of one repeated value, which no decoder accepts as MPEG audio.
    ASSERT_EQ(::rename(dir.write("src/broken.mp3", QByteArray(30000, '\x17')).toUtf8().constData(), bad.constData()), 0);

    // The output folder's name is not valid UTF-8 either.
    const QByteArray out = dir.file("").toUtf8() + "out\xff";
    const RemovedAtEnd removed{{good, wave, bad, out, out + "/caf\xe9.wav", out + "/d\xfc" "ne.mp3"}};
    // run passes the bytes unchanged; convert would turn them into UTF-8 first.
    const Result result = run({"--convert", "-o", "out\xff", "src/caf\xe9.mp3",
                                                          "src/d\xfc" "ne.wav", "src/br\xf6ken.mp3"});
    // Status 1: one file failed while the others were written; a run with nothing left to convert
    // ends with 2.
    EXPECT_EQ(result.status, 1);
    // The message repeats the name byte for byte.
    EXPECT_EQ(result.err, QList<QByteArray>{"src/br\xf6ken.mp3: input file is not an MPEG audio stream"});
    EXPECT_TRUE(existsAsBytes(out + "/caf\xe9.wav"));
    EXPECT_TRUE(existsAsBytes(out + "/d\xfc" "ne.mp3"));
}

TEST_F(CliBehaviour, SeveralJobsWriteTheSameBytesAsOne)
{
    // Long files beside short ones, so that jobs overlap however fast the machine is.
    const double lengths[] = {8.0, 0.3, 5.0, 0.1, 6.0};
    for (int i = 0; i < 5; ++i) {
        mp3(QString("m%1.mp3").arg(i), lengths[i]);
        // Each WAV gets its own frequency, so no two outputs have the same bytes.
        wav(QString("w%1.wav").arg(i), lengths[i], 300 + 90 * i);
    }
    const Result one = convert({"-j", "1", "-o", "one", "src"});
    const Result three = convert({"-j", "3", "-o", "three", "src"});
    ASSERT_EQ(one.status, 0);
    ASSERT_EQ(three.status, 0);
    // Five MP3s and five WAVs give ten outputs.
    EXPECT_EQ(hashes("one").size(), 10u);
    // Same names and same hashes: the outputs do not depend on how many jobs ran.
    EXPECT_TRUE(hashes("one") == hashes("three"));
}

TEST_F(CliBehaviour, RunsWithoutAnyDisplayAndLoadsNoWindowSystem)
{
    wav("c.wav");
    mp3("a.mp3");
    KestrelProcess::Setup s = setup();
    // A window system would be tried and would fail without a display; the plugin report shows
    // that no platform plugin is looked at.
    s.environment["QT_QPA_PLATFORM"] = "xcb";
    s.environment["QT_DEBUG_PLUGINS"] = "1";
    KestrelProcess program({"--convert", "-o", "out", "src"}, s);
    EXPECT_EQ(program.wait(), 0) << program.err.toStdString();
    EXPECT_EQ(names("out"), (QStringList{"a.wav", "c.mp3"}));
    // Neither the platform plugin folder nor xcb may show up in the plugin report.
    EXPECT_FALSE(program.err.contains("platforms")) << program.err.toStdString();
    EXPECT_FALSE(program.err.contains("xcb")) << program.err.toStdString();
}

TEST_F(CliBehaviour, ARunningWindowIsNotAskedToTakeTheFiles)
{
    // The local server needs a Qt application object.
    coreApplication();
    QLocalServer window;
    // Listen where a window for this program folder would, so a hand-over attempt would connect
    // here.
    ASSERT_TRUE(window.listen(SingleInstance::SocketPath(dir.file("prog/"))));
    wav("c.wav");
    const Result result = convert({"-o", "out", "src"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(names("out"), QStringList{"c.mp3"});
    // Wait up to 100 ms for a connection that must not come.
    EXPECT_FALSE(window.waitForNewConnection(100)) << "no hand-over";
}

TEST_F(CliBehaviour, AnOutputThatIsAnotherSourceOfTheRunIsNotWritten)
{
    mp3("a.mp3");
    wav("a.wav");
    const QByteArray mpeg = TempDir::read(dir.file("src/a.mp3"));
    const QByteArray wave = TempDir::read(dir.file("src/a.wav"));
    // With replace, each source's output is the other source, so writing either would destroy an
    // input; both are refused and the run ends with status 2.
    const Result result = convert({"--next-to-source", "--overwrite", "replace", "src"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, (QList<QByteArray>{"src/a.mp3: its output src/a.wav is also being converted",
                                             "src/a.wav: its output src/a.mp3 is also being converted",
                                             "kestrel: nothing to convert"}));
    EXPECT_EQ(TempDir::read(dir.file("src/a.mp3")), mpeg);
    EXPECT_EQ(TempDir::read(dir.file("src/a.wav")), wave);
}

TEST_F(CliBehaviour, HelpAndVersionGoToStandardOutputAndNothingElseDoes)
{
    const Result help = convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: kestrel --convert [OPTIONS] FILE|FOLDER...\n")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("Examples:"));
    EXPECT_TRUE(help.err.isEmpty());
    const Result version = convert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kestrel (Tonebridge) 3.6\n");
    EXPECT_TRUE(version.err.isEmpty());
}

TEST_F(CliBehaviour, TheManualPageReadsWithoutWarningsAndNamesEveryOptionOfTheHelp)
{
    // -ww turns on every warning and -z discards the output, so any text printed is a warning.
    const ToolRun lint = runTool("groff", {"-man", "-Tutf8", "-ww", "-z", TB_MANPAGE});
    EXPECT_EQ(lint.exitCode, 0);
    EXPECT_EQ(lint.output, "") << "no warnings";
    const QString page = QString::fromUtf8(TempDir::read(TB_MANPAGE));
    const Result help = convert({"--help"});
    // Option lines in the help start with two spaces, an optional short form such as "-b, ", and
    // then the option itself.
    const QRegularExpression option("^  (?:(-\\w), )?(--?[\\w-]+)", QRegularExpression::MultilineOption);
    int found = 0;
    for (auto it = option.globalMatch(QString::fromUtf8(help.out)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (const QString &name : {m.captured(1), m.captured(2)}) {
            if (name.isEmpty())
                continue;
            ++found;
            QString roff = name;
            // The manual page writes each hyphen as "\-".
            roff.replace("-", "\\-");
            EXPECT_TRUE(page.contains(roff)) << name.toStdString() << " is in the manual page";
        }
    }
    // Nineteen names at least, so that a regular expression that matched nothing cannot pass.
    EXPECT_GE(found, 19) << "the options of the help were found";
}

} // namespace
