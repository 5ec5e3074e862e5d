// `kestrel --convert` on a terminal (a pseudo-terminal the test holds the other end of): the live
// progress line up to 100 %, the overwrite questions answered by keys, and Ctrl-C typed as a user
// types it.
#include "CliFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace tb::test;

namespace {

using Terminal = CliFixture;

TEST_F(Terminal, TheProgressLineIsRedrawnInPlaceAFewTimesASecondAndReachesTheWhole)
{
    for (int i = 0; i < 3; ++i)
        wav(QString("w%1.wav").arg(i), 10.0, 300 + 100 * i);
    mp3("m.mp3", 10.0);
    QElapsedTimer clock;
    clock.start();
    KestrelProcess program({"--convert", "-j", "2", "-o", "out", "src"}, setup(true));
    ASSERT_EQ(program.wait(), 0) << program.err.toStdString();
    const double seconds = clock.elapsed() / 1000.0;
    const QString shown = QString::fromUtf8(program.err);

    // Each redraw: a return, the line, "erase to the end of the line".
    const QRegularExpression redraw("\r *(\\d+)% (\\d)/4 files[^\r\n\033]*\033\\[K");
    std::vector<int> percents;
    for (auto it = redraw.globalMatch(shown); it.hasNext();)
        percents.push_back(it.next().captured(1).toInt());
    ASSERT_FALSE(percents.empty()) << shown.toStdString();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << "the percentage only rises";
    EXPECT_EQ(percents.back(), 100);
    EXPECT_LE(double(percents.size()), 4 * seconds + 3) << "a few redraws a second, not one per codec report";
    // The last state stays as a line of its own; a line for each file; the summary.
    EXPECT_TRUE(QRegularExpression("\r100% 4/4 files[^\r\n]*\033\\[K\r\n").match(shown).hasMatch()) << shown.toStdString();
    for (const char *line : {"src/w0.wav -> out/w0.mp3\r\n", "src/w1.wav -> out/w1.mp3\r\n", "src/w2.wav -> out/w2.mp3\r\n",
                             "src/m.mp3 -> out/m.wav\r\n"})
        EXPECT_TRUE(shown.contains(line)) << line;
    EXPECT_TRUE(QRegularExpression("Converted 4 of 4 files in \\d+:\\d\\d\r\n$").match(shown).hasMatch())
        << shown.toStdString();
}

struct Answers {
    const char *name;
    QList<QByteArray> typed;     // one line each, typed when the next question shows
    QStringList questionsFor;    // the destinations asked about, in order
    int status;
    QByteArray aAfter, bAfter;   // out/a.wav and out/b.wav afterwards: "old", or "new" for a fresh WAV
    bool cConverted;
    bool slowly = false; // answers after the progress line would have been redrawn a few times
};

void PrintTo(const Answers &c, std::ostream *out) { *out << c.name; }

class OverwriteQuestions : public CliFixture, public ::testing::WithParamInterface<Answers> {};

TEST_P(OverwriteQuestions, ComeOneAtATimeInListOrderAndTakeTheirAnswers)
{
    const Answers &c = GetParam();
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        mp3(name);
    QDir().mkpath(dir.file("out"));
    dir.write("out/a.wav", "old");
    dir.write("out/b.wav", "old");
    KestrelProcess program({"--convert", "--overwrite", "ask", "-j", "2", "-o", "out", "src"}, setup(true));
    const QRegularExpression prompt("to all\\? |or N: ");
    for (qsizetype i = 0; i < c.typed.size(); ++i) {
        ASSERT_TRUE(program.waitFor([&] { return QString::fromUtf8(program.err).count(prompt) > i; }))
            << "question " << i + 1 << "\n" << program.err.toStdString();
        if (c.slowly)
            program.waitFor([] { return false; }, 1000);
        // Nothing is written over a question while it waits.
        EXPECT_TRUE(program.err.endsWith("to all? ") || program.err.endsWith("or N: ")) << program.err.toStdString();
        program.type(c.typed[i] + "\n");
    }
    EXPECT_EQ(program.wait(), c.status) << program.err.toStdString();
    const QString shown = QString::fromUtf8(program.err);
    QStringList asked;
    const QRegularExpression question("overwrite it\\?\r\n  out/(\\w\\.wav)\r\n");
    for (auto it = question.globalMatch(shown); it.hasNext();)
        asked << it.next().captured(1);
    EXPECT_EQ(asked, c.questionsFor) << shown.toStdString();
    EXPECT_EQ(shown.count("Please answer y, n, a, Y or N: "), c.typed.size() - c.questionsFor.size());
    auto state = [&](const char *name) {
        const QByteArray bytes = TempDir::read(dir.file(QString("out/") + name));
        return bytes.startsWith("RIFF") ? QByteArray("new") : bytes;
    };
    EXPECT_EQ(state("a.wav"), c.aAfter);
    EXPECT_EQ(state("b.wav"), c.bAfter);
    EXPECT_EQ(QFileInfo::exists(dir.file("out/c.wav")), c.cConverted);
    EXPECT_TRUE(temporaries("out").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, OverwriteQuestions,
    ::testing::Values(Answers{"NoThenYes", {"n", "y"}, {"a.wav", "b.wav"}, 0, "old", "new", true},
                      Answers{"SlowAnswers", {"y", "n"}, {"a.wav", "b.wav"}, 0, "new", "old", true, true},
                      Answers{"YesThenNo", {"y", "n"}, {"a.wav", "b.wav"}, 0, "new", "old", true},
                      Answers{"YesToAll", {"Y"}, {"a.wav"}, 0, "new", "new", true},
                      Answers{"NoToAll", {"N"}, {"a.wav"}, 0, "old", "old", true},
                      Answers{"AbortStartsNothingMore", {"a"}, {"a.wav"}, 1, "old", "old", false},
                      Answers{"AnotherAnswerIsAskedAgain", {"maybe", "y", "n"}, {"a.wav", "b.wav"}, 0, "new", "old", true}),
    [](const ::testing::TestParamInfo<Answers> &info) { return std::string(info.param.name); });

TEST_F(Terminal, CtrlCStopsEveryJobAndLeavesNothingHalfWritten)
{
    const QString first = wav("long0.wav", 60.0);
    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(QFile::copy(first, dir.file(QString("src/long%1.wav").arg(i))));
    KestrelProcess program({"--convert", "-j", "2", "-o", "out", "src"}, setup(true));
    ASSERT_TRUE(program.waitFor([&] { return !temporaries("out").isEmpty(); })) << program.err.toStdString();
    program.type("\x03"); // the terminal sends SIGINT to the program
    EXPECT_EQ(program.wait(), 130) << program.err.toStdString();
    EXPECT_TRUE(temporaries("out").isEmpty()) << temporaries("out").join(", ").toStdString();
    EXPECT_LT(names("out").size(), 4);
}

TEST_F(Terminal, CtrlCWhileAQuestionIsOpenStopsTheJobsThatKeptConverting)
{
    wav("0long.wav", 60.0);
    mp3("a.mp3");
    QDir().mkpath(dir.file("out"));
    dir.write("out/a.wav", "old");
    KestrelProcess program({"--convert", "--overwrite", "ask", "-j", "2", "-o", "out", "src"}, setup(true));
    ASSERT_TRUE(program.waitFor([&] { return program.err.contains("to all? "); })) << program.err.toStdString();
    // The long encode goes on while the question waits.
    ASSERT_TRUE(program.waitFor([&] { return !temporaries("out").isEmpty(); }));
    program.type("\x03");
    EXPECT_EQ(program.wait(), 130) << program.err.toStdString();
    EXPECT_EQ(names("out"), QStringList{"a.wav"});
    EXPECT_EQ(TempDir::read(dir.file("out/a.wav")), "old");
}

} // namespace
