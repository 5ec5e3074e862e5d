/*
 * Tests IsAudioFileName and CollectAudioFiles. The Collector fixture builds one-byte files,
 * folders, FIFOs and links in a temporary directory, and each test compares the exact list
 * returned for the paths it names. The cases cover extension matching in any case, recursive
 * search with sorting inside each folder only, and skipping non-audio files, missing paths, pipes,
 * hidden entries and links to folders. They also cover names whose bytes are not UTF-8 and
 * relative paths that must come back absolute.
 */
#include "lists/AudioFileCollector.h"
#include "support/TempDir.h"
#include "platform/PathBytes.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tb;
using tb::test::TempDir;

namespace {

// Only the last suffix counts, and in any case: ".mp3" alone is accepted, while a folder called
// "m.mp3" or a "wav.txt" file is not. Suffixes outside mp1, mp2, mp3 and wav give false.
TEST(AudioFileName, ExtensionsOfTheListsInAnyCase)
{
    const struct {
        const char *name;
        bool audio;
    } cases[] = {
        {"/m/a.mp3", true},     {"/m/a.MP3", true},   {"/m/a.Mp2", true},  {"/m/a.mp1", true},
        {"/m/a.wav", true},     {"/m/a.WAV", true},   {"/m/a.ogg", false}, {"/m/a.mp4", false},
        {"/m/a.mpeg", false},   {"/m/mp3", false},    {"/m/a.txt", false}, {"/m/a.wav.txt", false},
        {"/m.mp3/a", false},    {"/m/.mp3", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsAudioFileName(c.name), c.audio) << c.name;
}

class Collector : public ::testing::Test {
protected:
    // Creates any missing parent folders and writes one byte, then returns the absolute path under
    // the temporary directory.
    QString file(const QString &relative)
    {
        const QString path = dir.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return path;
    }
    QString folder(const QString &relative)
    {
        QDir().mkpath(dir.file(relative));
        return dir.file(relative);
    }
    TempDir dir;
};

TEST_F(Collector, AFolderGivesItsAudioFilesRecursivelySortedByPath)
{
    // The expected order is a, b, sub/d, z/deep/c, which is sorted by whole path, so a subfolder's
    // files fall between its siblings by name. The empty folder and the txt and jpg files add
    // nothing.
    const QString b = file("music/b.mp3"), a = file("music/a.wav"), deep = file("music/z/deep/c.MP2");
    const QString sub = file("music/sub/d.mp1");
    file("music/notes.txt");
    file("music/cover.jpg");
    folder("music/empty");
    EXPECT_EQ(CollectAudioFiles({dir.file("music")}), (QStringList{a, b, sub, deep}));
    // A trailing slash names the same folder.
    EXPECT_EQ(CollectAudioFiles({dir.file("music/")}), (QStringList{a, b, sub, deep}));
}

TEST_F(Collector, TheOrderOfTheNamesIsKeptAndOnlyEachFolderIsSorted)
{
    // 2.wav is created before 1.wav but comes after it, since the folder is sorted. The listed
    // names keep their own order around it.
    const QString last = file("z.mp3"), inner2 = file("f/2.wav"), inner1 = file("f/1.wav"), first = file("a.mp3");
    EXPECT_EQ(CollectAudioFiles({last, dir.file("f"), first}), (QStringList{last, inner1, inner2, first}));
}

TEST_F(Collector, OtherFilesMissingPathsAndPipesStandForNothing)
{
    const QString wav = file("keep.wav");
    file("doc.pdf");
    const QString fifo = dir.file("pipe.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    file("inside/also.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.file("inside/pipe.wav")).constData(), 0600), 0);
    // A FIFO is dropped both when named directly and when found inside a folder, even with an
    // audio extension. The empty path gives nothing.
    EXPECT_EQ(CollectAudioFiles({dir.file("doc.pdf"), dir.file("gone.mp3"), fifo, wav, ""}), QStringList{wav});
    EXPECT_EQ(CollectAudioFiles({dir.file("inside")}), QStringList{dir.file("inside/also.mp3")});
}

TEST_F(Collector, HiddenEntriesAndLinksToFoldersAreNotEntered)
{
    const QString seen = file("top/seen.mp3");
    file("top/.hidden.mp3");
    file("top/.cache/in-hidden.mp3");
    // A link back up would loop forever if it were followed.
    ASSERT_TRUE(QFile::link(dir.file("top"), dir.file("top/loop")));
    const QString linkedFile = dir.file("top/linked.wav");
    ASSERT_TRUE(QFile::link(file("elsewhere/real.wav"), linkedFile));
    // The link to a file is kept under the link's own path, and "linked.wav" sorts before
    // "seen.mp3". The loop link, the hidden file and everything in the hidden folder are left out.
    EXPECT_EQ(CollectAudioFiles({dir.file("top")}), (QStringList{linkedFile, seen}));
}

TEST_F(Collector, NamesThatAreNotUtf8AreFoundUnderTheirOwnBytes)
{
    // Latin-1 names, as an old disk or archive holds them.
    const std::string top = dir.path().toStdString() + "m\xFCsik";
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    // Plain POSIX calls create these names, so the raw bytes reach the disk unchanged.
    for (const std::string name : {"/caf\xE9.mp3", "/\xE9t\xE9 \xFF.wav", "/notes\xE9.txt"}) {
        const int fd = ::open((top + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // pathFromBytes turns the raw bytes into a QString. Each found path must turn back into bytes
    // that access() finds, and the .txt file is still filtered out.
    const QString folder = tb::pathFromBytes(top);
    const QStringList found = CollectAudioFiles({folder});
    EXPECT_EQ(found, (QStringList{tb::pathFromBytes(top + "/caf\xE9.mp3"), tb::pathFromBytes(top + "/\xE9t\xE9 \xFF.wav")}));
    for (const QString &path : found)
        EXPECT_EQ(::access(tb::pathToBytes(path).constData(), F_OK), 0) << "the bytes name the file";
    // Named one by one as well.
    EXPECT_EQ(CollectAudioFiles({tb::pathFromBytes(top + "/caf\xE9.mp3")}), QStringList{found[0]});
}

TEST_F(Collector, RelativeAndUntidyPathsComeBackAbsolute)
{
    const QString song = file("a/song.mp3");
    // The working directory is restored straight after the call, before any check, so later tests
    // see the original one.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QStringList found = CollectAudioFiles({"a/../a/song.mp3", "a"});
    QDir::setCurrent(saved);
    // "a/../a/song.mp3" and the folder "a" both resolve to the same absolute file, and the
    // duplicate is kept.
    EXPECT_EQ(found, (QStringList{song, song}));
}

} // namespace
