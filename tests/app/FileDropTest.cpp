// Files and folders dropped from a file manager on the real main window (offscreen): the drag
// events go to the window as the window system delivers them, and find the list area themselves.
#include "app/FileDropTarget.h"
#include "lists/ConversionLists.h"
#include "platform/PathBytes.h"
#include "support/AppFixture.h"
#include "toolkit/CheckListBox.h"
#include "skin/MorphButton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tb;
using tb::test::AppFixture;

namespace {

// Builds and shows a fresh main window for each test, then sends drag events to its QWindow, where
// the window system would deliver them. Routing down to the list area is left to the window
// itself.
class FileDrop : public ::testing::Test, public AppFixture {
protected:
    void SetUp() override
    {
        TMainFrm &frm = create();
        frm.show();
        ASSERT_NE(frm.windowHandle(), nullptr);
        // Cleared after the window is built, so a test can see that a drop sets it.
        frm.state().ListsChanged = false;
    }

    // Creates the file with its folders and writes five bytes, which is why listed names read "--
    // 5Bytes".
    QString makeFile(const QString &relative)
    {
        const QString path = folder.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("audio");
        return path;
    }
    static std::unique_ptr<QMimeData> urls(const QStringList &paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> list;
        for (const QString &p : paths)
            list << (p.contains("://") ? QUrl(p) : QUrl::fromLocalFile(p));
        data->setUrls(list);
        return data;
    }
    // A point over the list in front, in window coordinates.
    QPointF overTheList() const { return QPointF(window->listArea->geometry().center()); }

    // Drag enter and move as the window system sends them; true when the copy cursor shows.
    bool dragOver(const QMimeData *data, QPointF at, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QDragEnterEvent enter(at.toPoint(), actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &enter);
        QDragMoveEvent move(at.toPoint(), actions, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &move);
        // Acceptance needs both events taken and Copy chosen. When either refuses, a leave event
        // ends the drag so the next one starts clean.
        const bool accepted = enter.isAccepted() && move.isAccepted() && move.dropAction() == Qt::CopyAction;
        if (!accepted) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window->windowHandle(), &leave);
        }
        return accepted;
    }
    // A whole drag and drop; returns whether the drop was taken. The lists take it in the next pass of the event loop.
    bool drop(const QStringList &paths, QPointF at = {-1, -1})
    {
        // The default of (-1, -1) marks "no point given" and is replaced by the list's centre.
        if (at.x() < 0)
            at = overTheList();
        auto data = urls(paths);
        if (!dragOver(data.get(), at))
            return false;
        QDropEvent dropped(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window->windowHandle(), &dropped);
        // One pass of the event loop lets the lists take the dropped files before the test looks
        // at them.
        QCoreApplication::processEvents();
        return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
    }
    static QStringList paths(const TCheckListBox &l)
    {
        QStringList out;
        for (int i = 0; i < l.count(); ++i)
            out << l.item(i).path;
        return out;
    }
};

TEST_F(FileDrop, FilesAndAFolderLandInTheirListsInOrder)
{
    const QString single = makeFile("single.wav"), song = makeFile("song.MP3");
    const QString x = makeFile("album/x.mp3"), y = makeFile("album/sub/y.mp2"), z = makeFile("album/z.wav");
    makeFile("album/booklet.pdf");
    ASSERT_TRUE(drop({single, folder.file("album"), song}));
    // The folder is expanded recursively and the pdf is dropped from it. The expected order puts
    // album/sub/y.mp2 before album/x.mp3, and both before song, the third item dropped. Every
    // added file comes in checked.
    EXPECT_EQ(paths(*window->lstMp3Wav), (QStringList{y, x, song}));
    EXPECT_EQ(paths(*window->lstWavMp3), (QStringList{single, z}));
    for (int row = 0; row < window->lstMp3Wav->count(); ++row)
        EXPECT_TRUE(window->lstMp3Wav->isChecked(row));
    EXPECT_EQ(window->lstMp3Wav->item(0).text, "y.mp2 -- 5Bytes");
    EXPECT_TRUE(window->state().ListsChanged);
    EXPECT_EQ(window->state().DoWhat, dwMp3ToWav) << "the active list stays in front";
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileDrop, NamesThatAreNotUtf8ArriveUnderTheirOwnBytes)
{
    // A file manager sends such a name percent-encoded byte for byte.
    const std::string bytes = folder.path().toStdString() + "caf\xE9.mp3";
    const int fd = ::open(bytes.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The path's raw bytes are percent-encoded with "/" kept, as a file manager sends them. The
    // listed path must decode back to those same bytes.
    const QString encoded = "file://" + QString::fromLatin1(QByteArray(bytes.c_str()).toPercentEncoding("/"));
    ASSERT_TRUE(drop({encoded}));
    EXPECT_EQ(paths(*window->lstMp3Wav), QStringList{pathFromBytes(bytes)});
    // The byte that is not UTF-8 shows as U+FFFD in the row text. The file was created empty, so
    // it shows 0 bytes.
    EXPECT_EQ(window->lstMp3Wav->item(0).text, QString::fromUtf8("caf\uFFFD.mp3 -- 0Bytes"));
}

TEST_F(FileDrop, RoutingFollowsTheActiveListAsAddDoes)
{
    window->btnWavMp3Click();
    const QString wav = makeFile("b.wav"), mp1 = makeFile("c.mp1"), mp2 = makeFile("d.MP2");
    // Even with the WAV list in front, each file goes by its extension: the .wav to the WAV list,
    // and .mp1 and .MP2 in either case to the MP3 list.
    ASSERT_TRUE(drop({wav, mp1, mp2}));
    EXPECT_EQ(paths(*window->lstWavMp3), QStringList{wav});
    EXPECT_EQ(paths(*window->lstMp3Wav), (QStringList{mp1, mp2}));
}

TEST_F(FileDrop, FilesAlreadyInEitherListAreNotAddedTwice)
{
    const QString a = makeFile("d/a.mp3"), b = makeFile("d/b.wav");
    ASSERT_TRUE(drop({a}));
    // The folder brings a.mp3 again, and a.mp3 is also listed by name. Both copies are dropped
    // because a.mp3 already sits in a list.
    ASSERT_TRUE(drop({folder.file("d"), b, a}));
    EXPECT_EQ(paths(*window->lstMp3Wav), QStringList{a});
    EXPECT_EQ(paths(*window->lstWavMp3), QStringList{b});
}

TEST_F(FileDrop, ADropWhileBusyWaitsAndComesInWhenTheWindowIsIdle)
{
    const QString a = makeFile("a.mp3");
    const struct {
        ActivityStates activity;
        const char *note;
    } cases[] = {{asConverting, "Ready... Added 1 file that came while converting."},
                 {asPlaying, "Ready... Added 1 file that came while playing."}};
    for (const auto &c : cases) {
        window->lists().ClearLists();
        window->state().ActivityState = c.activity;
        // The drop is still accepted while busy. The file waits until addWaitingPaths runs with
        // the window idle, and then reports itself in the status line.
        EXPECT_TRUE(drop({a}));
        EXPECT_EQ(window->lstMp3Wav->count(), 0) << "not while busy";
        window->state().ActivityState = asIdle;
        window->addWaitingPaths();
        EXPECT_EQ(window->lstMp3Wav->count(), 1);
        EXPECT_EQ(window->labStatus->text(), c.note);
    }
    EXPECT_EQ(dialogs.messages(), QStringList{}) << "nothing refused";
}

TEST_F(FileDrop, AnythingButAudioFilesAndFoldersIsRefused)
{
    const QString text = makeFile("notes.txt"), song = makeFile("song.wav");
    auto plain = std::make_unique<QMimeData>();
    plain->setText(song);
    EXPECT_FALSE(dragOver(plain.get(), overTheList())) << "text naming a file";
    EXPECT_FALSE(dragOver(urls({"https://example.org/song.mp3"}).get(), overTheList()));
    // A host in a file URL makes it remote, so it is refused even though the path exists here.
    EXPECT_FALSE(dragOver(urls({"file://otherhost" + song}).get(), overTheList())) << "a file on another machine";
    EXPECT_FALSE(dragOver(urls({text}).get(), overTheList()));
    // Offering only Move fails because the window accepts a drop only as Copy.
    EXPECT_FALSE(dragOver(urls({song}).get(), overTheList(), Qt::MoveAction)) << "the files are never moved";
    EXPECT_TRUE(dragOver(urls({text, song}).get(), overTheList())) << "one audio file among them is enough";
    EXPECT_TRUE(dragOver(urls({folder.path()}).get(), overTheList()));
}

TEST_F(FileDrop, OnlyTheListAreaTakesDrops)
{
    const QString song = makeFile("song.mp3");
    // Centre of the Convert button, outside the list area, so the drag is refused before any drop
    // event.
    const QPointF overAButton = QPointF(window->button("btnConvert")->geometry().center());
    EXPECT_FALSE(drop({song}, overAButton));
    EXPECT_EQ(window->lstMp3Wav->count(), 0);
}

} // namespace
