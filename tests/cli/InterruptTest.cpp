// Interrupting `kestrel --convert` while files are being converted, in both directions and with
// each signal a user or a system sends (Ctrl-C is SIGINT, a shutdown SIGTERM, a closed terminal
// SIGHUP): every job stops, the exit status is 130, no temporary and no partial output is left,
// and the files finished before stay whole.
#include "CliFixture.h"

#include <QRegularExpression>
#include <csignal>

using namespace tb::test;

namespace {

struct Case {
    const char *name;
    int signal;
    bool encode; // WAV to MP3; otherwise MPEG audio to WAV
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class Interrupt : public CliFixture, public ::testing::WithParamInterface<Case> {};

constexpr int Files = 6;
constexpr double Seconds = 60.0;

TEST_P(Interrupt, StopsEveryJobAndLeavesNoTemporaryAndNoPartialOutput)
{
    const Case &c = GetParam();
    const QString first = c.encode ? wav("long0.wav", Seconds) : mp3("long0.mp3", Seconds);
    const QString extension = c.encode ? ".wav" : ".mp3";
    for (int i = 1; i < Files; ++i)
        ASSERT_TRUE(QFile::copy(first, dir.file(QString("src/long%1%2").arg(i).arg(extension))));

    KestrelProcess program({"--convert", "--progress", "-j", "2", "-o", "out", "src"}, setup());
    // Under way: a codec writes its first output under a temporary name.
    ASSERT_TRUE(program.waitFor([&] { return !temporaries("out").isEmpty(); })) << program.err.toStdString();
    program.signal(c.signal);
    EXPECT_EQ(program.wait(), 130) << program.err.toStdString();

    EXPECT_TRUE(temporaries("out").isEmpty()) << temporaries("out").join(", ").toStdString();
    // What was reported converted is there, and nothing else.
    QStringList converted;
    const QRegularExpression done("^src/long\\d\\.\\w+ -> out/(long\\d\\.\\w+)$");
    for (const QByteArray &line : program.errLines())
        if (const QRegularExpressionMatch m = done.match(QString::fromUtf8(line)); m.hasMatch())
            converted << m.captured(1);
    converted.sort();
    EXPECT_EQ(names("out"), converted);
    EXPECT_TRUE(program.errLines().contains(
        QString("kestrel: interrupted; %1 converted, %2 not done").arg(converted.size()).arg(Files - converted.size()).toUtf8()))
        << program.err.toStdString();
    EXPECT_LT(converted.size(), Files) << "stopped before the end";
    // Each of them whole.
    for (const QString &name : converted) {
        if (c.encode) {
            EXPECT_EQ(referenceDecode(dir.file("out/" + name)).samples.size(), size_t(Seconds * 44100 * 2)) << name.toStdString();
        } else {
            EXPECT_EQ(readWav(dir.file("out/" + name)).samples.size(), referenceDecode(first).samples.size())
                << name.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, Interrupt,
                         ::testing::Values(Case{"CtrlCWhileEncoding", SIGINT, true}, Case{"CtrlCWhileDecoding", SIGINT, false},
                                           Case{"TermWhileEncoding", SIGTERM, true}, Case{"TermWhileDecoding", SIGTERM, false},
                                           Case{"HangUpWhileEncoding", SIGHUP, true}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
