// `kestrel --convert` as a script runs it: standard error is a pipe, standard input is empty.
// A table of inputs (good files of every kind, damaged files, a WAV kind that cannot be encoded,
// existing outputs under each overwrite policy, bad options) with the outputs, the exit status
// and the lines on standard error each must give; then what the table cannot show.
#include "CliFixture.h"

#include <QRegularExpression>
#include <functional>

using namespace tb::test;

namespace {

// One row of the table. Each row runs in a fresh fixture: sources builds the inputs, arguments go
// to convert(), and the remaining fields are what the run must give.
struct Case {
    const char *name;
    std::function<void(CliFixture &)> sources;
    QStringList arguments;
    int status;
    QStringList errors; // each line of standard error, in order (regular expressions, whole line)
    QStringList outputs; // the files in out/ afterwards
    // Empty by default. The test calls it only when it is set, after every shared expectation has
    // been checked.
    std::function<void(CliFixture &)> check = {};
};

// Lets googletest show a failing row by its name rather than as the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class ConvertTable : public CliFixture, public ::testing::WithParamInterface<Case> {};

// The exact list the bad-bitrate message must show. It is escaped before going into a pattern,
// because every errors entry is a regular expression.
const QString Bitrates = "32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320";

// Makes out/ first, since no row creates it beforehand, then writes the three bytes "old". A check
// can then tell a kept file from a fresh output by its content.
void oldOutput(CliFixture &f, const QString &name)
{
    QDir().mkpath(f.dir.file("out"));
    f.dir.write("out/" + name, "old");
}

const std::vector<Case> cases = {
    {"GoodFilesOfEveryKind",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         f.mp2("b.mp2");
         f.wav("c.wav");
         f.wav("d.wav", 1.0, 440, true);
         f.soxWav("e.wav", "signed-integer");
     },
     {"-o", "out", "src"},
     0,
     {},
     {"a.wav", "b.wav", "c.mp3", "d.mp3", "e.mp3"},
     [](CliFixture &f) {
         // A decoded output holds as many samples as the reference decoder gets from its source.
         EXPECT_EQ(readWav(f.dir.file("out/a.wav")).samples.size(), referenceDecode(f.dir.file("src/a.mp3")).samples.size());
         // 2 × 44100 = 88200 samples. Any padding the encoder added would show up as extra
         // samples.
         EXPECT_EQ(referenceDecode(f.dir.file("out/c.mp3")).samples.size(), size_t(2 * 44100)) << "one second, exactly";
     }},
    {"DamagedMpegFileFailsAlone",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         // 30000 copies of one byte. This must fail on its own while a.mp3 still converts, and one
         // failed file makes the status 1.
         f.dir.write("src/noise.mp3", QByteArray(30000, '\x17'));
     },
     {"-o", "out", "src"},
     1,
     {"src/noise\\.mp3: input file is not an MPEG audio stream"},
     {"a.wav"}},
    {"DamagedWavFileFailsWithItsReason",
     [](CliFixture &f) {
         f.wav("c.wav");
         // A 16-byte RIFF/WAVE header cut off right after the "fmt " chunk id. Its reason is not
         // fixed, so the pattern accepts any text after the name.
         f.dir.write("src/broken.wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16));
     },
     {"-o", "out", "src"},
     1,
     {"src/broken\\.wav: .+"},
     {"c.mp3"}},
    {"WavKindThatCannotBeEncoded",
     [](CliFixture &f) {
         // An ADPCM WAV is rejected before encoding, while the PCM file beside it still gives
         // c.mp3.
         f.soxWav("adpcm.wav", "ms-adpcm");
         f.wav("c.wav");
     },
     {"-o", "out", "src"},
     1,
     {"src/adpcm\\.wav: not PCM WAV, which cannot be encoded"},
     {"c.mp3"}},
    {"ExistingOutputIsSkippedByDefault",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         // No --overwrite option is given here, yet the run behaves like skip: a line on standard
         // error, status 0, and the old bytes kept.
         oldOutput(f, "a.wav");
     },
     {"-o", "out", "src/a.mp3"},
     0,
     {"src/a\\.mp3: skipped, out/a\\.wav exists"},
     {"a.wav"},
     [](CliFixture &f) { EXPECT_EQ(TempDir::read(f.dir.file("out/a.wav")), "old"); }},
    {"ExistingOutputUnderSkip",
     [](CliFixture &f) {
         f.wav("c.wav");
         oldOutput(f, "c.mp3");
     },
     {"--overwrite", "skip", "-o", "out", "src/c.wav"},
     0,
     {"src/c\\.wav: skipped, out/c\\.mp3 exists"},
     {"c.mp3"},
     [](CliFixture &f) { EXPECT_EQ(TempDir::read(f.dir.file("out/c.mp3")), "old"); }},
    {"ExistingOutputUnderReplace",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         oldOutput(f, "a.wav");
     },
     {"--overwrite", "replace", "-o", "out", "src/a.mp3"},
     0,
     {},
     {"a.wav"},
     [](CliFixture &f) {
         EXPECT_TRUE(TempDir::read(f.dir.file("out/a.wav")).startsWith("RIFF"));
     }},
    {"ExistingOutputUnderAskWithoutATerminalIsSkipped",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         f.mp3("b.mp3");
         // Standard input is /dev/null, not a terminal, so "ask" cannot ask. a.mp3 is skipped
         // while b.mp3 is still converted.
         oldOutput(f, "a.wav");
     },
     {"--overwrite", "ask", "-o", "out", "src"},
     0,
     {"src/a\\.mp3: skipped, out/a\\.wav exists"},
     {"a.wav", "b.wav"},
     [](CliFixture &f) { EXPECT_EQ(TempDir::read(f.dir.file("out/a.wav")), "old"); }},
    {"QuietSaysNothingButErrors",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         f.mp3("b.mp3");
         f.dir.write("src/noise.mp3", QByteArray(30000, '\x17'));
         // The skip of a.mp3 would normally be reported. Under -q only the error line for
         // noise.mp3 remains.
         oldOutput(f, "a.wav");
     },
     {"-q", "-o", "out", "src"},
     1,
     {"src/noise\\.mp3: input file is not an MPEG audio stream"},
     {"a.wav", "b.wav"}},
    {"BadBitrateIsAUsageErrorListingTheBitrates",
     [](CliFixture &f) { f.wav("c.wav"); },
     {"--bitrate", "100", "-o", "out", "src"},
     2,
     {"kestrel: -b 100: the bitrate is one of " + QRegularExpression::escape(Bitrates) + " \\(kbit/s\\)",
      "Try 'kestrel --convert --help' for more\\."},
     {}},
    {"UnknownOptionIsAUsageError",
     [](CliFixture &f) { f.wav("c.wav"); },
     {"--frobnicate", "-o", "out", "src"},
     2,
     {"kestrel: Unknown option 'frobnicate'\\.", "Try 'kestrel --convert --help' for more\\."},
     {}},
    {"OutputFolderAndNextToSourceExcludeEachOther",
     [](CliFixture &f) { f.wav("c.wav"); },
     {"--next-to-source", "-o", "out", "src"},
     2,
     {"kestrel: -o and --next-to-source exclude each other", "Try 'kestrel --convert --help' for more\\."},
     {}},
    {"NothingToConvertInAFolder",
     [](CliFixture &f) { f.dir.write("src/notes.txt", "la"); },
     {"-o", "out", "src"},
     2,
     {"src: no MPEG audio or WAV files in it", "kestrel: nothing to convert"},
     {}},
    {"AMissingFileAlone",
     [](CliFixture &) {},
     {"-o", "out", "src/missing.mp3"},
     2,
     {"src/missing\\.mp3: No such file or directory", "kestrel: nothing to convert"},
     {}},
    {"AMissingFileBesideAGoodOne",
     [](CliFixture &f) { f.mp3("a.mp3"); },
     {"-o", "out", "src/missing.mp3", "src/a.mp3"},
     1,
     {"src/missing\\.mp3: No such file or directory"},
     {"a.wav"}},
    {"ANamedFileOfAnotherKind",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         f.dir.write("src/cover.jpg", "jpeg");
     },
     {"-o", "out", "src/cover.jpg", "src/a.mp3"},
     1,
     {"src/cover\\.jpg: not an MPEG audio \\(\\.mp3, \\.mp2, \\.mp1\\) or WAV \\(\\.wav\\) file"},
     {"a.wav"}},
    {"ToWavSkipsTheWavFiles",
     [](CliFixture &f) {
         f.mp3("a.mp3");
         f.wav("c.wav");
     },
     {"--to", "wav", "-o", "out", "src"},
     0,
     {"src/c\\.wav: skipped, a WAV file \\(--to wav converts MPEG audio only\\)"},
     {"a.wav"}},
    {"ToMp3WithOnlyMpegFilesHasNothingToConvert",
     [](CliFixture &f) { f.mp3("a.mp3"); },
     {"--to", "mp3", "-o", "out", "src"},
     2,
     {"src/a\\.mp3: skipped, MPEG audio \\(--to mp3 converts WAV files only\\)", "kestrel: nothing to convert"},
     {}},
};

// Runs one row: build the sources, run the converter, then compare status, standard error,
// outputs, standard output and temporaries.
TEST_P(ConvertTable, GivesItsOutputsExitStatusAndMessages)
{
    const Case &c = GetParam();
    c.sources(*this);
    const Result result = convert(c.arguments);
    EXPECT_EQ(result.status, c.status);
    // An assertion rather than an expectation, so the loop below never indexes past either list.
    // The message prints every line that was actually written.
    ASSERT_EQ(result.err.size(), c.errors.size()) << result.err.join('\n').toStdString();
    for (qsizetype i = 0; i < c.errors.size(); ++i) {
        const QString line = QString::fromUtf8(result.err[i]);
        // Anchored at both ends, so each pattern must match the whole line, not just a part of it.
        EXPECT_TRUE(QRegularExpression("^" + c.errors[i] + "$").match(line).hasMatch())
            << line.toStdString() << "\n  expected: " << c.errors[i].toStdString();
    }
    // Compared as whole lists, so the names in each row must be listed in the order names()
    // returns them.
    EXPECT_EQ(names("out"), c.outputs);
    EXPECT_EQ(result.out, "") << "standard output stays clean";
    // Nothing is left under a temporary name in src/, whether the file converted or failed.
    EXPECT_TRUE(temporaries("src").isEmpty());
    if (c.check)
        c.check(*this);
}

// The test names come from Case::name, so each name must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Cli, ConvertTable, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
