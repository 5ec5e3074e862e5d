// The names of our temporaries and the removal of those whose writer is gone.
#include "common/Temporaries.h"
#include "support/TempDir.h"
#include "support/WriterProcess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tb::codec;
using tb::test::TempDir;
using tb::test::WriterProcess;

namespace {

QStringList everything(const TempDir &dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A process that has ended: its id is free, and its start time no longer answers.
TemporaryOwner endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return TemporaryOwner{child, thisProcess().start};
}

std::string nameOf(const TemporaryOwner &owner, const std::string &name, const std::string &random = "Ab12Cd")
{
    return "." + name + ".tonebridge-" + std::to_string(owner.pid) + "-" + std::to_string(owner.start) + "-" + random;
}

TEST(TemporaryNames, SayWhoseTheyAreBesideTheirFile)
{
    const std::string made = temporaryTemplate("/music/Wav/", "song.wav");
    const std::string expected = "/music/Wav/.song.wav.tonebridge-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(thisProcess().start) + "-XXXXXX";
    EXPECT_EQ(made, expected);
    EXPECT_GT(thisProcess().start, 0u);
    std::string name = made.substr(made.rfind('/') + 1);
    name.replace(name.size() - 6, 6, "q7Z0ab");
    EXPECT_EQ(ownerOfTemporary(name), thisProcess());
    EXPECT_TRUE(isRunning(thisProcess()));
}

TEST(TemporaryNames, ALongNameIsShortenedToFitTheSystemsLimit)
{
    const std::string name(250, 'n');
    const std::string made = temporaryTemplate("", name + ".wav");
    EXPECT_LE(made.size(), 255u);
    EXPECT_EQ(made.rfind(".nnnn", 0), 0u);
    std::string random = made;
    random.replace(random.size() - 6, 6, "abcdef");
    EXPECT_EQ(ownerOfTemporary(random), thisProcess());
}

TEST(TemporaryNames, OnlyOurPatternCounts)
{
    const char *others[] = {
        ".song.wav.Ab12Cd",                     // another writer's (or an older one's) temporary
        "song.wav.tonebridge-12-34-Ab12Cd",     // not hidden
        ".song.wav.tonebridge-12-34-Ab12C",     // five random characters
        ".song.wav.tonebridge-12-34-Ab12Cde",   // seven
        ".song.wav.tonebridge-x2-34-Ab12Cd",    // not a number
        ".song.wav.tonebridge-12-34-Ab1$Cd",    // not mkostemp's characters
        ".song.wav.tonebridge-0-34-Ab12Cd",     // no process
        ".song.wav.tonebridge-12-Ab12Cd",       // no start time
        ".tonebridge-12-34-Ab12Cd",             // no file name
        ".hidden",
        "song.wav",
    };
    for (const char *name : others)
        EXPECT_FALSE(ownerOfTemporary(name).has_value()) << name;
    EXPECT_EQ(ownerOfTemporary(".a.b.tonebridge-12-34-Ab12Cd"), (TemporaryOwner{12, 34}));
}

TEST(TemporaryNames, AProcessIdUsedAgainIsAnotherOwner)
{
    EXPECT_FALSE(isRunning(endedProcess()));
    // The id of a running process, but not the start time of the one that wrote.
    EXPECT_FALSE(isRunning(TemporaryOwner{::getpid(), thisProcess().start + 1}));
}

TEST(Orphans, OnlyOurOwnFilesWhoseWriterIsGoneAreRemoved)
{
    TempDir dir;
    const std::string folder = dir.path().toStdString();
    const TemporaryOwner gone = endedProcess();
    auto file = [&](const std::string &name) { dir.write(QString::fromStdString(name), "x"); };
    file(nameOf(gone, "a.wav"));
    file(nameOf(TemporaryOwner{::getpid(), thisProcess().start + 1}, "b.wav")); // its id came back
    file(nameOf(thisProcess(), "live.wav"));                                 // a writer still at work
    file(".a.wav.Ab12Cd");                                                   // not ours to judge
    file(".hidden");
    file("song.wav");
    ASSERT_EQ(::symlink("song.wav", (folder + nameOf(gone, "link.wav")).c_str()), 0);
    ASSERT_EQ(::mkdir((folder + nameOf(gone, "folder.wav")).c_str(), 0755), 0);
    if (::geteuid() == 0) {
        // Another user's leftovers are theirs to clear.
        file(nameOf(gone, "theirs.wav"));
        ASSERT_EQ(::chown((folder + nameOf(gone, "theirs.wav")).c_str(), 65534, 65534), 0);
    }
    QStringList kept = everything(dir);
    kept.removeAll(QString::fromStdString(nameOf(gone, "a.wav")));
    kept.removeAll(QString::fromStdString(nameOf(TemporaryOwner{::getpid(), thisProcess().start + 1}, "b.wav")));

    EXPECT_EQ(removeOrphanedTemporaries(folder), 2);
    EXPECT_EQ(everything(dir), kept);
    EXPECT_EQ(removeOrphanedTemporaries(folder + "no-such-folder/"), 0);
}

TEST(Orphans, AWriterKilledMidFileLeavesATemporaryTheNextStartRemoves)
{
    TempDir dir;
    const std::string destination = dir.file("song.wav").toStdString();
    dir.write(".hidden-notes", "mine");
    WriterProcess killed({"hold", destination});
    const std::string killedTemporary = killed.readLine();
    ASSERT_FALSE(killedTemporary.empty());
    killed.killNow();
    // Another program still writing beside it keeps its file.
    WriterProcess running({"hold", dir.file("other.wav").toStdString()});
    const std::string runningTemporary = running.readLine();
    ASSERT_FALSE(runningTemporary.empty());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(killedTemporary)));

    EXPECT_EQ(removeOrphanedTemporaries(dir.path().toStdString()), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(killedTemporary)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(runningTemporary)));
    EXPECT_EQ(TempDir::read(dir.file(".hidden-notes")), "mine");
}

} // namespace
