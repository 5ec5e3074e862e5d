// The README's recipes for spreading a library over several machines with GNU parallel, run as
// written but with this machine (":") as the only one: each file is converted beside its source by
// its own `kestrel --convert`, into the same bytes as one run over the whole folder gives.
#include "CliFixture.h"

#include <QRegularExpression>

using namespace tb;
using namespace tb::test;

namespace {

using ParallelRecipe = CliFixture;

// The command lines of the README that pipe `find` into `parallel`.
QStringList recipes()
{
    const QString readme = QString::fromUtf8(TempDir::read(TB_README));
    QStringList found;
    const QRegularExpression line("find [^\\n`]*\\| parallel [^\\n`]*");
    for (auto it = line.globalMatch(readme); it.hasNext();)
        found << it.next().captured(0);
    return found;
}

TEST_F(ParallelRecipe, EachMachineConvertsTheFilesItIsSentBesideTheirSources)
{
    const QStringList lines = recipes();
    ASSERT_EQ(lines.size(), 2) << "copying the files, and a shared library";
    for (const QString &recipe : lines) {
        SCOPED_TRACE(recipe.toStdString());
        QDir(dir.file("src")).removeRecursively();
        QDir(dir.file("one")).removeRecursively();
        for (const char *name : {"a/one.wav", "a/two.wav", "b/c/three.wav"})
            wav(name, 1.5);
        QDir().mkpath(dir.file("src/a"));
        QFile::rename(mp3("four.mp3"), dir.file("src/a/four.mp3"));
        QFile::rename(wav("five.wav"), dir.file("src/b/five.wav"));
        const bool wavs = recipe.contains("'*.wav'");

        // This machine only, and the library where the test keeps it.
        QString local = recipe;
        local.replace(QRegularExpression("(--sshlogin|-S) \\S+"), "\\1 :");
        local.replace("~/Music", ".");
        KestrelProcess::Setup s = setup();
        s.program = "/bin/sh";
        s.workingFolder = dir.file("src").toUtf8();
        s.environment["PATH"] = QFile::encodeName(executableFolder()) + ":" + qgetenv("PATH");
        s.environment["HOME"] = dir.path().toUtf8();
        KestrelProcess parallel({"-c", local.toUtf8()}, s);
        EXPECT_EQ(parallel.wait(), 0) << parallel.err.toStdString();

        // Beside each source of the kind the recipe finds, the bytes one run over the library gives.
        const Result one = convert({"--to", wavs ? "mp3" : "wav", "-o", "one", "src"});
        ASSERT_EQ(one.status, 0);
        const QStringList sources = wavs ? QStringList{"a/one.wav", "a/two.wav", "b/c/three.wav", "b/five.wav"}
                                         : QStringList{"a/four.mp3"};
        const std::map<QString, QByteArray> whole = hashes("one");
        EXPECT_EQ(whole.size(), size_t(sources.size()));
        for (const QString &source : sources) {
            const QString output = source.chopped(4) + (wavs ? ".mp3" : ".wav");
            const QString folder = "src/" + QFileInfo(output).path();
            EXPECT_EQ(hashes(folder)[QFileInfo(output).fileName()], whole.at(QFileInfo(output).fileName()))
                << output.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(dir.file(wavs ? "src/a/four.wav" : "src/a/one.mp3"))) << "only what find sent";
    }
}

} // namespace
