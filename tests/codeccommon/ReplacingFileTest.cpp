// The replacing writer: complete files only, links, the swap with an existing file, and durable
// commits.
#include "common/BackgroundRemoval.h"
#include "common/ReplacingFile.h"
#include "support/TempDir.h"
#include "support/WriterProcess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tb::codec;
using tb::test::TempDir;
using tb::test::WriterProcess;

namespace {

constexpr uid_t OtherUser = 65534;   // nobody
constexpr uid_t ThirdUser = 65533;   // a user without a name, for a link nobody of ours made

// Hidden and system entries are listed too, so a temporary left beside the destination would show
// up in the checks.
QStringList everything(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The error comes from whichever step failed, create or commit. Waiting for removals lets the
// caller inspect the folder after the background removal of the old file has finished.
bool write(const QString &destination, const QByteArray &content, std::string *error = nullptr)
{
    ReplacingFile file;
    if (!file.create(destination.toStdString())) {
        if (error)
            *error = file.error();
        return false;
    }
    std::fwrite(content.data(), 1, static_cast<size_t>(content.size()), file.stream());
    const bool ok = file.commit();
    if (!ok && error)
        *error = file.error();
    waitForRemovals();
    return ok;
}

bool isLink(const QString &path)
{
    // lstat looks at the link itself rather than its target.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The target is stored as given, so a relative target resolves from the link's folder. lchown
// changes the owner of the link, not of its target, and only root may give it to another user.
void makeLink(const QString &target, const QString &link, std::optional<uid_t> owner = {})
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    if (owner) {
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), *owner, *owner), 0);
    }
}

TEST(ReplacingFile, TheNewFileAppearsOnlyWhenCompleteAndTheOldOneGoes)
{
    TempDir dir;
    const QString out = dir.write("song.wav", "old content");
    // A descriptor opened before the commit still reaches the old file's content after the swap.
    const int oldFd = ::open(QFile::encodeName(out).constData(), O_RDONLY);
    ReplacingFile file;
    ASSERT_TRUE(file.create(out.toStdString()));
    std::fputs("new content", file.stream());
    std::fflush(file.stream());
    EXPECT_EQ(TempDir::read(out), "old content");
    // The destination and the new file's hidden temporary are side by side until the commit.
    EXPECT_EQ(everything(dir.path()).size(), 2);
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(TempDir::read(out), "new content");
    // The old file was swapped out whole and is removed on another thread.
    char old[32] = {};
    // 11 bytes is the length of "old content".
    EXPECT_EQ(::pread(oldFd, old, sizeof old - 1, 0), 11);
    EXPECT_STREQ(old, "old content");
    ::close(oldFd);
    waitForRemovals();
    EXPECT_EQ(everything(dir.path()), QStringList{"song.wav"});
}

TEST(ReplacingFile, AnAbandonedFileLeavesNothingAndTheOldOneAsItWas)
{
    TempDir dir;
    const QString out = dir.write("song.wav", "old content");
    {
        // The file is dropped without a commit: its temporary goes, and the destination keeps its
        // old content.
        ReplacingFile file;
        ASSERT_TRUE(file.create(out.toStdString()));
        std::fputs("half", file.stream());
    }
    EXPECT_EQ(TempDir::read(out), "old content");
    EXPECT_EQ(everything(dir.path()), QStringList{"song.wav"});
}

TEST(ReplacingFile, ADurableCommitRemovesTheOldFileBeforeItReturns)
{
    TempDir dir;
    const QString out = dir.write("kestrel.ini", "[Old]");
    ReplacingFile file;
    file.setDurable(true);
    ASSERT_TRUE(file.create(out.toStdString()));
    std::fputs("[New]", file.stream());
    // No waitForRemovals is called here, yet right after the durable commit only the destination
    // is left.
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(TempDir::read(out), "[New]");
    EXPECT_EQ(everything(dir.path()), QStringList{"kestrel.ini"});
}

TEST(ReplacingFile, AFolderThatTookTheNameMeanwhileStaysAndTheWriteFails)
{
    TempDir dir;
    const QString out = dir.file("song.wav");
    ReplacingFile file;
    ASSERT_TRUE(file.create(out.toStdString()));
    std::fputs("new", file.stream());
    ASSERT_TRUE(QDir().mkdir(out));
    dir.write("song.wav/inside", "kept");
    // The folder that now has the destination's name is neither removed nor replaced, and the
    // temporary does not remain.
    EXPECT_FALSE(file.commit());
    EXPECT_FALSE(file.error().empty());
    EXPECT_EQ(TempDir::read(dir.file("song.wav/inside")), "kept");
    EXPECT_EQ(everything(dir.path()), QStringList{"song.wav"});
}

// --- Links at the destination ---------------------------------------------------------------

TEST(ReplacingFileLinks, AnOwnLinkIsFollowedAndStays)
{
    TempDir dir;
    QDir().mkdir(dir.file("elsewhere"));
    const QString target = dir.write("elsewhere/song.wav", "old");
    makeLink("elsewhere/song.wav", dir.file("song.wav"));
    // A link to a link to the file, the first one relative to its own folder.
    makeLink(dir.file("song.wav"), dir.file("alias.wav"));
    // The chain alias.wav → song.wav → elsewhere/song.wav is followed to the target. Both links
    // stay links, the target gets the new content, and its folder holds nothing else afterwards.
    ASSERT_TRUE(write(dir.file("alias.wav"), "new"));
    EXPECT_TRUE(isLink(dir.file("song.wav")));
    EXPECT_TRUE(isLink(dir.file("alias.wav")));
    EXPECT_EQ(TempDir::read(target), "new");
    EXPECT_EQ(everything(dir.file("elsewhere")), QStringList{"song.wav"});
}

TEST(ReplacingFileLinks, AnOwnLinkToAReadOnlyFileIsRefused)
{
    TempDir dir;
    const QString target = dir.write("read-only.wav", "old");
    ::chmod(QFile::encodeName(target).constData(), 0444);
    makeLink("read-only.wav", dir.file("song.wav"));
    std::string error;
    EXPECT_FALSE(write(dir.file("song.wav"), "new", &error));
    EXPECT_EQ(error, std::strerror(EACCES));
    EXPECT_EQ(TempDir::read(target), "old");
    ::chmod(QFile::encodeName(target).constData(), 0644);
}

TEST(ReplacingFileLinks, ALoopOfLinksIsRefused)
{
    TempDir dir;
    makeLink("b.wav", dir.file("a.wav"));
    makeLink("a.wav", dir.file("b.wav"));
    std::string error;
    EXPECT_FALSE(write(dir.file("a.wav"), "new", &error));
    EXPECT_EQ(error, std::strerror(ELOOP));
    // Only the two links remain, and no temporary is left.
    EXPECT_EQ(everything(dir.path()), (QStringList{"a.wav", "b.wav"}));
}

class ForeignLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Giving a link to another user needs lchown to another uid, which only root can do.
        if (::geteuid() != 0)
            GTEST_SKIP() << "a link of another user can only be made as root";
    }
};

TEST_F(ForeignLinks, AnotherUsersLinkIsReplacedAndItsTargetLeftAlone)
{
    TempDir dir;
    for (const char *target : {"victim.wav", "dangling.wav"}) {
        SCOPED_TRACE(target);
        const QString victim = QString(target) == "victim.wav" ? dir.write("victim.wav", "precious") : dir.file(target);
        const QString link = dir.file("song.wav");
        // The file written by the round before is taken off, so that each round starts with only
        // the new link.
        QFile::remove(link);
        makeLink(target, link, ThirdUser);
        ASSERT_TRUE(write(link, "converted"));
        EXPECT_FALSE(isLink(link));
        EXPECT_EQ(TempDir::read(link), "converted");
        if (QString(target) == "victim.wav") {
            EXPECT_EQ(TempDir::read(victim), "precious");
        } else {
            // The link's dangling target is not created by the write.
            EXPECT_FALSE(QFile::exists(victim));
        }
    }
}

// A sticky world-writable folder (like /tmp) where another user put a link to a file of ours:
// writing there as ourselves must neither follow the link nor be able to remove it.
TEST_F(ForeignLinks, InAStickyFolderAnotherUsersLinkRefusesTheWriteWithTheReason)
{
    TempDir dir;
    // 0755 lets the other user's process get through the test folder. Shared is world-writable and
    // sticky, and home belongs to the writer's user.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString shared = dir.file("shared");
    QDir().mkdir(shared);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString home = dir.file("home");
    QDir().mkdir(home);
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), OtherUser, OtherUser), 0);
    // The writer's own file, and a third user's link to it in the shared folder.
    const QString precious = dir.write("home/precious.wav", "precious");
    ASSERT_EQ(::chown(QFile::encodeName(precious).constData(), OtherUser, OtherUser), 0);
    makeLink(precious, shared + "/song.wav", ThirdUser);

    WriterProcess writer({"write", (shared + "/song.wav").toStdString(), "converted"}, OtherUser);
    const std::string answer = writer.readLine();
    // The helper exits with 1 on a failed create or commit. Its line carries the reason, and
    // shared gets no temporary.
    EXPECT_EQ(writer.wait(), 1);
    EXPECT_EQ(answer, std::string("error: the destination is a link owned by another user: ") + std::strerror(EPERM));
    EXPECT_EQ(TempDir::read(precious), "precious");
    EXPECT_TRUE(isLink(shared + "/song.wav"));
    EXPECT_EQ(everything(shared), QStringList{"song.wav"});

    // The writer's own link there is the writer's to follow.
    QFile::remove(shared + "/song.wav");
    // The same link owned by the writer's own user is followed, the target gets the content, and
    // the link stays.
    makeLink(precious, shared + "/song.wav", OtherUser);
    WriterProcess owner({"write", (shared + "/song.wav").toStdString(), "converted"}, OtherUser);
    EXPECT_EQ(owner.readLine(), "ok");
    EXPECT_EQ(owner.wait(), 0);
    EXPECT_EQ(TempDir::read(precious), "converted");
    EXPECT_TRUE(isLink(shared + "/song.wav"));
}

} // namespace
