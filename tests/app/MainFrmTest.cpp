/*
 * Tests for the main window TMainFrm, built through AppFixture. The fixture's create() makes the
 * window over a temporary folder, and it supplies scripted dialogs, a fake file system and a shell
 * that records what it opens. Each test drives show(), button clicks or btnExitClick() and then
 * checks the window's state, the options and the settings and playlist files written to disk. The
 * window is checked before and after its show step, because folder creation, stale-file cleanup
 * and playlist loading happen there. Two standalone tests at the end cover the idle guard rule and
 * the About dialog.
 */
#include "platform/TestDoubles.h"
#include "app/AboutFrm.h"
#include "app/ConvertWindow.h"
#include "app/MainLayout.h"
#include "lists/ConversionLists.h"
#include "support/AppFixture.h"
#include "support/WriterProcess.h"
#include "skin/WavePlayer.h"
#include "toolkit/CheckListBox.h"
#include "skin/BMPSlider.h"
#include "skin/DIBFormShaper.h"
#include "skin/MorphButton.h"
#include "skin/SkinImage.h"

#include <QEnterEvent>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tb;
using tb::test::AppFixture;
using tb::test::TempDir;

using tb::test::WriterProcess;

namespace {

// The fixture mixes gtest with AppFixture so tests can reach create(), close(), folder, dialogs,
// fileSystem, shell and settingsFile() directly.
class MainFrmTest : public ::testing::Test, public AppFixture {
protected:
    // Builds the exact bytes of a playlist file, so tests can write one or compare a saved file
    // byte for byte. For example, playList({x}, {}, 1) gives a [General] section with
    // Mp3WavCount=1, WavMp3Count=0 and DoWhat=1, then one section [Mp3WavList-File0] with File=x
    // and Checked=1. Every line ends in CRLF and every section is followed by a blank line.
    QByteArray playList(const QStringList &mp3Wav, const QStringList &wavMp3, int doWhat = 0)
    {
        QByteArray text = "[General]\r\nID=Tonebridge PlayList\r\nMp3WavCount=" + QByteArray::number(mp3Wav.size()) +
                          "\r\nWavMp3Count=" + QByteArray::number(wavMp3.size()) +
                          "\r\nDoWhat=" + QByteArray::number(doWhat) + "\r\n\r\n";
        // Appends to text by reference, and each list numbers its sections from 0, so the WAV list
        // starts again at WavMp3List-File0.
        auto sections = [&text](const char *prefix, const QStringList &files) {
            for (int i = 0; i < files.size(); ++i)
                text += "[" + QByteArray(prefix) + QByteArray::number(i) + "]\r\nFile=" + files[i].toUtf8() +
                        "\r\nChecked=1\r\n\r\n";
        };
        sections("Mp3WavList-File", mp3Wav);
        sections("WavMp3List-File", wavMp3);
        return text;
    }
    // Collects item paths in list order, so comparisons against it also check the order of the
    // entries.
    static QStringList paths(const TCheckListBox &l)
    {
        QStringList out;
        for (int i = 0; i < l.count(); ++i)
            out << l.item(i).path;
        return out;
    }
};

// With no settings file, the first show creates the Mp3 and Wav folders beside the fixture's files
// and starts idle in MP3-to-WAV mode. The empty lists count as changed, but nothing is written
// until exit.
TEST_F(MainFrmTest, FirstStartCreatesTheOutputFoldersAndShowsNothing)
{
    TMainFrm &frm = create();
    frm.show();
    EXPECT_TRUE(frm.shownOnce());
    EXPECT_TRUE(QFileInfo(folder.file("Mp3")).isDir());
    EXPECT_TRUE(QFileInfo(folder.file("Wav")).isDir());
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(frm.state().ListsChanged) << "clearing at start-up counts as a change";
    EXPECT_EQ(frm.state().ActivityState, asIdle);
    EXPECT_EQ(frm.state().DoWhat, dwMp3ToWav);
    EXPECT_FALSE(QFileInfo::exists(settingsFile())) << "the show step writes nothing";
}

// Mp3 is deleted after the first show, so a second show() that recreated it would show the step
// ran again.
TEST_F(MainFrmTest, ShowStepRunsOnce)
{
    TMainFrm &frm = create();
    frm.show();
    QDir(folder.path()).rmdir("Mp3");
    frm.hide();
    frm.show();
    EXPECT_FALSE(QFileInfo(folder.file("Mp3")).isDir());
}

// An Mp3Dir stored without a trailing slash gains one in the options, and its missing parent
// folders out/deep are created as well.
TEST_F(MainFrmTest, OutputFoldersFromTheSettingsGetASlashAndTheirParents)
{
    folder.write(QFileInfo(settingsFile()).fileName(),
                 "[Options]\r\nMp3Dir=" + folder.file("out/deep/mp3").toUtf8() + "\r\n");
    TMainFrm &frm = create();
    frm.show();
    EXPECT_EQ(frm.options().Mp3Dir, folder.file("out/deep/mp3/"));
    EXPECT_TRUE(QFileInfo(folder.file("out/deep/mp3")).isDir());
}

// The WriterProcess "hold" helper prints the path of the file it is writing and keeps writing, so
// killNow() leaves that file behind as a killed writer would. The ASSERT makes sure each orphan
// exists before the start that must remove it.
TEST_F(MainFrmTest, AStartRemovesWhatAKilledConversionLeftAndNothingElse)
{
    // Conversions and a settings write killed part way (kill -9), in each folder we write to.
    QDir().mkpath(folder.file("Wav"));
    QDir().mkpath(folder.file("Mp3"));
    QStringList orphans;
    for (const char *destination : {"Wav/song.wav", "Mp3/take.mp3", "kestrel-settings.ini"}) {
        WriterProcess killed({"hold", folder.file(destination).toStdString()});
        orphans << QString::fromStdString(killed.readLine());
        killed.killNow();
        ASSERT_TRUE(QFile::exists(orphans.back())) << destination;
    }
    // A conversion still running in another program, and hidden files of other kinds.
    WriterProcess running({"hold", folder.file("Wav/other.wav").toStdString()});
    const QString live = QString::fromStdString(running.readLine());
    // Both hidden files sit in the Wav folder but were left by no killed writer, so the cleanup
    // must leave them and their content alone.
    const QString notes = folder.write("Wav/.notes", "mine"), older = folder.write("Wav/.song.wav.Ab12Cd", "?");
    TMainFrm &frm = create();
    frm.show();
    for (const QString &orphan : orphans)
        EXPECT_FALSE(QFile::exists(orphan)) << orphan.toStdString();
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_EQ(TempDir::read(notes), "mine");
    EXPECT_EQ(TempDir::read(older), "?");
}

// Even when folder creation fails, the show step reports nothing.
TEST_F(MainFrmTest, FolderCreationFailureIsSilent)
{
    fileSystem.failCreateFolders = true;
    TMainFrm &frm = create();
    frm.show();
    EXPECT_TRUE(dialogs.shown.empty());
}

// No settings file and no playlist exist, so exit records default.lst in the fixture folder as
// LastPlayList. The byte comparison shows it writes only that key, in one Options section with
// CRLF endings.
TEST_F(MainFrmTest, ExitAfterAStartWithoutPlaylistRecordsDefaultLst)
{
    TMainFrm &frm = create();
    frm.show();
    int terminated = 0;
    QObject::connect(&frm, &TMainFrm::terminateRequested, [&] { ++terminated; });
    frm.btnExitClick();
    EXPECT_EQ(terminated, 1);
    TBiggerIniFile ini(settingsFile());
    EXPECT_EQ(ini.ReadString("Options", "LastPlayList", ""), folder.file("default.lst"));
    EXPECT_EQ(TempDir::read(settingsFile()),
              QByteArray("[Options]\r\nLastPlayList=" + folder.file("default.lst").toUtf8() + "\r\n\r\n"));
}

// The stored path is kept in the options while the program runs, even though its folder is gone.
// Only exit replaces it with default.lst, in both the options and the file.
TEST_F(MainFrmTest, LastPlayListInAVanishedFolderFallsBackToDefaultLst)
{
    folder.write(QFileInfo(settingsFile()).fileName(), "[Options]\r\nLastPlayList=/gone/away/mine.lst\r\n");
    TMainFrm &frm = create();
    frm.show();
    EXPECT_EQ(frm.options().LastPlayList, "/gone/away/mine.lst");
    frm.btnExitClick();
    EXPECT_EQ(frm.options().LastPlayList, folder.file("default.lst"));
    TBiggerIniFile ini(settingsFile());
    EXPECT_EQ(ini.ReadString("Options", "LastPlayList", ""), folder.file("default.lst"));
}

// DoWhat=1 in the file selects dwWavToMp3. gone.mp3 is deleted after the playlist is written, so
// it loads as a missing entry.
TEST_F(MainFrmTest, StartThenExitKeepsTheEntriesWhoseFilesAreMissingNow)
{
    // A file that is briefly away (an unplugged drive) never leaves the playlist by itself.
    const QString a = folder.write("a.mp3", "aaa"), gone = folder.write("gone.mp3", "g"), w = folder.write("w.wav", "ww");
    const QString lst = folder.write("default.lst", playList({a, gone}, {w}, 1));
    QFile::remove(gone);
    TMainFrm &frm = create();
    frm.show();
    EXPECT_EQ(paths(*frm.lstMp3Wav), (QStringList{a, gone}));
    // A missing entry keeps its path, but its shown text gets the " -- not found" suffix.
    EXPECT_EQ(frm.lstMp3Wav->item(1).text, "gone.mp3 -- not found");
    EXPECT_EQ(paths(*frm.lstWavMp3), QStringList{w});
    EXPECT_EQ(frm.state().DoWhat, dwWavToMp3);
    EXPECT_TRUE(frm.state().ListsChanged);
    frm.btnExitClick();
    // Exit rewrites the playlist with the missing entry still in it, byte for byte as written.
    EXPECT_EQ(TempDir::read(lst), playList({a, gone}, {w}, 1));
    EXPECT_TRUE(dialogs.shown.empty());
}

// After every item is removed, exit must not overwrite the playlist with an empty list; the file
// keeps its original bytes.
TEST_F(MainFrmTest, RemoveEveryItemAndExitLeavesThePlaylistFileAsItWas)
{
    const QString a = folder.write("a.mp3", "aaa"), b = folder.write("b.mp3", "bbb");
    const QByteArray content = playList({a, b}, {});
    const QString lst = folder.write("default.lst", content);
    TMainFrm &frm = create();
    frm.show();
    ASSERT_EQ(frm.lstMp3Wav->count(), 2);
    frm.lstMp3Wav->selectAll();
    // Answers the removal confirmation with Yes. Without an answer queued, the removal would not
    // happen.
    dialogs.confirmAnswers = {true};
    frm.button("btnRemove")->click();
    EXPECT_EQ(frm.lstMp3Wav->count(), 0);
    frm.btnExitClick();
    EXPECT_EQ(TempDir::read(lst), content);
}

// LastPlayList points at a text file that is not a playlist. Start reports it as invalid, and
// adding a file marks the lists as changed, so exit wants to write there and asks first.
TEST_F(MainFrmTest, ExitAsksBeforeReplacingALastPlayListThatIsNotAPlaylist)
{
    const QString notes = folder.write("notes.txt", "my notes\r\n");
    folder.write(QFileInfo(settingsFile()).fileName(), "[Options]\r\nLastPlayList=" + notes.toUtf8() + "\r\n");
    TMainFrm &frm = create();
    frm.show();
    EXPECT_EQ(dialogs.messages(), QStringList{"Invalid playlist file!\n" + notes});
    dialogs.openAnswers = {{folder.write("a.mp3", "a")}};
    frm.button("btnAdd")->click();
    frm.btnExitClick(); // the question is answered No
    EXPECT_EQ(dialogs.questions(), QStringList{"The destination file has existed, overwrite it?"});
    EXPECT_EQ(TempDir::read(notes), QByteArray("my notes\r\n"));
}

// Checks how the two lists sit in listArea, how the tab buttons switch them, and how the Add,
// Save, Open and context-menu commands act on the visible list.
TEST_F(MainFrmTest, ListsAndTheirCommandsAreWiredIn)
{
    TMainFrm &frm = create();
    frm.show();
    ASSERT_NE(frm.lstMp3Wav, nullptr);
    EXPECT_EQ(frm.lstMp3Wav->parentWidget(), frm.listArea);
    EXPECT_EQ(frm.lstWavMp3->parentWidget(), frm.listArea);
    // The visible list fills listArea from its top-left corner, at the size of ListAreaRect.
    EXPECT_EQ(frm.lstMp3Wav->geometry(), QRect(QPoint(0, 0), ListAreaRect.size()));
    EXPECT_TRUE(frm.lstMp3Wav->isVisible());
    EXPECT_FALSE(frm.lstWavMp3->isVisible());
    EXPECT_EQ(frm.menSelect, frm.lists().menSelect());

    frm.btnWavMp3->click();
    EXPECT_EQ(frm.state().DoWhat, dwWavToMp3);
    EXPECT_TRUE(frm.lstWavMp3->isVisible());
    EXPECT_FALSE(frm.lstMp3Wav->isVisible());

    // The second name does not exist, so Add reports it and adds only the first file.
    const QString a = folder.write("a.mp3", "a"), locked = folder.file("missing.wav");
    dialogs.openAnswers = {{a, locked}};
    frm.button("btnAdd")->click();
    EXPECT_EQ(dialogs.messages(), QStringList{"Cannot open file " + locked});
    EXPECT_EQ(paths(*frm.lstMp3Wav), QStringList{a});

    // ListsChanged is cleared first, so the saved file proves Save writes on request even without
    // changes. The name is given without an extension and Save adds .lst.
    frm.state().ListsChanged = false;
    dialogs.saveAnswers = {folder.file("saved")};
    frm.button("btnSave")->click();
    EXPECT_TRUE(QFileInfo::exists(folder.file("saved.lst")));

    // Clearing and then opening the saved file restores the entry and makes the opened file the
    // new LastPlayList.
    frm.lstMp3Wav->clear();
    dialogs.openAnswers = {{folder.file("saved.lst")}};
    frm.button("btnOpen")->click();
    EXPECT_EQ(paths(*frm.lstMp3Wav), QStringList{a});
    EXPECT_EQ(frm.options().LastPlayList, folder.file("saved.lst"));

    // DoWhat comes back from the opened file, which stored the tab that was active when it was
    // saved.
    EXPECT_EQ(frm.state().DoWhat, dwWavToMp3) << "the playlist was saved with \"WAV to MP3\" active";
    // A context-menu request on the other list opens the same shared menSelect menu.
    emit frm.lstWavMp3->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(frm.menSelect->isVisible());
    frm.menSelect->hide();
}

// Switching tabs plays wavClick even with button sounds off. The BeforePlay hook counts each play.
TEST_F(MainFrmTest, TabsPlayTheClickSoundEvenWhenButtonClicksAreOff)
{
    TMainFrm &frm = create();
    frm.show();
    frm.ApplyButtonSounds(false, false);
    int clicks = 0;
    frm.wavClick->BeforePlay = [&](TepWavePlayer *) { ++clicks; };
    frm.btnMp3Wav->click();
    EXPECT_EQ(clicks, 0) << "the active tab does nothing";
    frm.btnWavMp3->click();
    EXPECT_EQ(clicks, 1);
}

// With ListsChanged cleared and nothing else changed, exit terminates without creating a settings
// file.
TEST_F(MainFrmTest, ExitWithoutChangesWritesNothing)
{
    TMainFrm &frm = create();
    frm.show();
    frm.state().ListsChanged = false;
    int terminated = 0;
    QObject::connect(&frm, &TMainFrm::terminateRequested, [&] { ++terminated; });
    frm.btnExitClick();
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(QFileInfo::exists(settingsFile()));
}

// With no stored place, the first show centres the window. A move of (-40, 25) is stored at exit
// and used by the next start. A stored place that no screen shows falls back to the centre.
TEST_F(MainFrmTest, TheWindowReopensWhereItWasWhenThatIsOnAScreen)
{
    TMainFrm &first = create();
    first.show();
    const QPoint centred = first.pos();
    first.move(centred + QPoint(-40, 25));
    first.btnExitClick();
    {
        TBiggerIniFile ini(settingsFile());
        EXPECT_EQ(ini.ReadInteger("Options", "WindowLeft", -1), centred.x() - 40);
        EXPECT_EQ(ini.ReadInteger("Options", "WindowTop", -1), centred.y() + 25);
    }
    // Destroys the current window so the next create() builds a fresh one that reads the settings
    // again.
    close();

    TMainFrm &second = create();
    second.show();
    EXPECT_EQ(second.pos(), centred + QPoint(-40, 25));
    close();

    // A place no screen shows any more (a screen unplugged since): it opens centred.
    folder.write(QFileInfo(settingsFile()).fileName(), "[Options]\r\nWindowLeft=9000\r\nWindowTop=-7000\r\n");
    TMainFrm &third = create();
    third.show();
    EXPECT_EQ(third.pos(), centred);
    // Left where it opened, it keeps what was stored.
    third.btnExitClick();
    TBiggerIniFile ini(settingsFile());
    EXPECT_EQ(ini.ReadInteger("Options", "WindowLeft", -1), 9000);
}

// While converting, exit terminates at once and shows no question or warning.
TEST_F(MainFrmTest, ExitWhileConvertingDoesNotAsk)
{
    TMainFrm &frm = create();
    frm.show();
    frm.state().ActivityState = asConverting;
    int terminated = 0;
    QObject::connect(&frm, &TMainFrm::terminateRequested, [&] { ++terminated; });
    frm.btnExitClick();
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(dialogs.shown.empty());
}

// ErrorReport::run turns the failed settings write into a message. The first exit fails, stays
// open and leaves the file unchanged. The second exit ends the program without repeating the
// message, and still does not write.
TEST_F(MainFrmTest, ReadOnlySettingsFileReportsItsErrorAndTheProgramKeepsRunning)
{
    QString ini = folder.write(QFileInfo(settingsFile()).fileName(), "[Options]\r\nSkin=1\r\n");
    ::chmod(QFile::encodeName(ini).constData(), 0444);
    TMainFrm &frm = create();
    frm.show();
    int terminated = 0;
    QObject::connect(&frm, &TMainFrm::terminateRequested, [&] { ++terminated; });
    ErrorReport::run([&] { frm.btnExitClick(); });
    EXPECT_EQ(dialogs.messages(), QStringList{"File access denied\n" + ini});
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(TempDir::read(ini), QByteArray("[Options]\r\nSkin=1\r\n"));
    // Told once: the next Exit ends the program without the same message again.
    ErrorReport::run([&] { frm.btnExitClick(); });
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(TempDir::read(ini), QByteArray("[Options]\r\nSkin=1\r\n"));
    ::chmod(QFile::encodeName(ini).constData(), 0644);
}

// A folder in place of the settings file makes the read fail. The show step reports it and stops,
// so the Mp3 folder is never created.
TEST_F(MainFrmTest, UnreadableSettingsFileIsReportedAndTheRestOfTheShowStepSkipped)
{
    QDir(folder.path()).mkdir(QFileInfo(settingsFile()).fileName()); // a folder where the file should be
    TMainFrm &frm = create();
    frm.show();
    EXPECT_EQ(dialogs.messages(), QStringList{"File access denied\n" + settingsFile()});
    EXPECT_FALSE(QFileInfo(folder.file("Mp3")).isDir());
}

// Checks the window size, then each entry of mainButtonPlaces() against its button's rectangle,
// its hint and the start of its tool tip.
TEST_F(MainFrmTest, ButtonsSitAtTheirPlacesWithTheirHints)
{
    TMainFrm &frm = create();
    EXPECT_EQ(frm.size(), QSize(437, 463));
    for (const ButtonPlace &place : mainButtonPlaces()) {
        TepMorphButton *b = frm.button(place.name);
        ASSERT_NE(b, nullptr) << place.name;
        EXPECT_EQ(b->geometry(), place.rect) << place.name;
        EXPECT_EQ(b->Hint(), QString(place.hint)) << place.name;
        EXPECT_TRUE(b->toolTip().startsWith(QString(place.hint))) << place.name;
    }
    // QRect::right() is left + width - 1, so btnPrevious covers x up to 107 inclusive.
    EXPECT_EQ(frm.button("btnPrevious")->geometry().right(), 107);
}

// Before each case, all buttons are hidden, so only the hover test can show one. At most one name
// is expected per point.
TEST_F(MainFrmTest, TheHoverTestShowsTheFirstButtonWhoseRectangleHoldsThePoint)
{
    TMainFrm &frm = create();
    frm.show();
    struct Case {
        QPoint at;
        const char *shows; // null: nothing
    };
    // The edges are probed on both sides. x=107 is still btnPrevious and x=108 is btnPlay. At
    // x=20, y=128 is inside btnExit and y=129 is outside it.
    for (const Case &c : {Case{{105, 380}, "btnPrevious"}, Case{{107, 413}, "btnPrevious"}, Case{{108, 380}, "btnPlay"},
                          Case{{33, 75}, nullptr}, Case{{20, 129}, nullptr}, Case{{20, 128}, "btnExit"},
                          Case{{12, 70}, "btnHelp"}, Case{{396, 330}, "btnOptions"}, Case{{200, 200}, nullptr}}) {
        for (const ButtonPlace &place : mainButtonPlaces())
            frm.button(place.name)->hide();
        frm.sknBackMouseMove(c.at.x(), c.at.y());
        // Lets events queued by the mouse move take effect before visibility is read.
        QCoreApplication::processEvents();
        QStringList shown;
        for (const ButtonPlace &place : mainButtonPlaces())
            if (frm.button(place.name)->isVisible())
                shown << place.name;
        EXPECT_EQ(shown, c.shows ? QStringList{c.shows} : QStringList{}) << c.at.x() << "," << c.at.y();
    }
}

// The window has no frame and is shaped by sknShaper. The skin picture fills it, and the
// bottom-left pixel (0, 462) lies outside the mask.
TEST_F(MainFrmTest, TheWindowIsItsSkinWithButtonsHiddenAndSlidersInPlace)
{
    TMainFrm &frm = create();
    EXPECT_TRUE(frm.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frm.sknBack->geometry(), QRect(0, 0, 437, 463));
    EXPECT_EQ(frm.sknBack->Picture().size(), QSize(437, 463));
    EXPECT_EQ(frm.mask(), frm.sknShaper->Region());
    EXPECT_FALSE(frm.mask().contains(QPoint(0, 462)));
    for (const ButtonPlace &place : mainButtonPlaces()) {
        TepMorphButton *b = frm.button(place.name);
        EXPECT_TRUE(b->isHidden()) << place.name;
        EXPECT_EQ(b->Interval(), 1u);
        EXPECT_TRUE(b->Transparent());
        // Of all the buttons, only btnOptions has transparent glyphs.
        EXPECT_EQ(b->GlyphsTransparent(), QString(place.name) == "btnOptions") << place.name;
        EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_FALSE(b->UpGlyph().isNull()) << place.name;
    }
    EXPECT_EQ(frm.prgPlay->geometry(), QRect(84, 290, 267, 19));
    EXPECT_EQ(frm.prgPlay->TrackLength(), 232);
    EXPECT_FALSE(frm.prgPlay->isEnabled());
    EXPECT_EQ(frm.trkVolume->geometry(), QRect(370, 94, 23, 175));
    EXPECT_EQ(frm.trkVolume->TrackLength(), 140);
    EXPECT_TRUE(frm.trkVolume->isEnabled());
    EXPECT_EQ(frm.trkVolume->Orientation(), soVertical);
    // The sizes of the switch and click sounds are checked, and the click sound is set to play
    // asynchronously.
    EXPECT_EQ(frm.wavSwitch->Wave().size(), 35084);
    EXPECT_EQ(frm.wavClick->Wave().size(), 15590);
    EXPECT_EQ(frm.wavClick->Options(), unsigned(wpoAsync));
    // The button is shown, then gets a matching enter and leave. The leave must hide it again.
    frm.button("btnOptions")->show();
    QEvent leave(QEvent::Leave);
    // The local position (3, 3) lies inside the button; the other two points give the window and
    // screen positions.
    QEnterEvent enter(QPointF(3, 3), QPointF(373, 309), QPointF(373, 309));
    QCoreApplication::sendEvent(frm.button("btnOptions"), &enter);
    QCoreApplication::sendEvent(frm.button("btnOptions"), &leave);
    EXPECT_TRUE(frm.button("btnOptions")->isHidden()) << "the button the mouse has left hides again";
}

// Emitting positionSliderReset directly stands for the batch returning to idle. The slider goes
// back to 0 and becomes disabled, even though the test enabled it and set it to 60 first.
TEST_F(MainFrmTest, TheBatchResetsThePositionSliderAndDisablesIt)
{
    TMainFrm &frm = create();
    frm.prgPlay->setEnabled(true);
    frm.prgPlay->setValue(60);
    // What the batch's return to idle announces.
    emit frm.core().positionSliderReset();
    EXPECT_EQ(frm.prgPlay->Value(), 0);
    EXPECT_EQ(frm.prgPlay->ThumbPosition(), 6);
    EXPECT_FALSE(frm.prgPlay->isEnabled());
}

// Checks the start-up text of each label and tab button, that the title label starts hidden and
// the width of the format label.
TEST_F(MainFrmTest, LabelsOpenWithTheirTexts)
{
    TMainFrm &frm = create();
    EXPECT_EQ(frm.labStatus->text(), "Ready... Show current status here.");
    EXPECT_EQ(frm.labMusicTitle->text(), "Show player current status here.");
    EXPECT_TRUE(frm.labMusicTitle->isHidden());
    EXPECT_EQ(frm.labMusicInfo->text(), "Show current music format information here.");
    EXPECT_EQ(frm.labMusicInfo->width(), 233);
    EXPECT_EQ(frm.labMusicBitrate->text(), "Info:");
    EXPECT_EQ(frm.labDurationTime->text(), "00:00:00");
    EXPECT_EQ(frm.labCurrentTime->text(), "00:00:00");
    EXPECT_EQ(frm.Label1->text(), "Len:");
    EXPECT_EQ(frm.labCurrentTimeText->text(), "Pos:");
    EXPECT_EQ(frm.btnMp3Wav->text(), "MP3 to WAV");
    EXPECT_EQ(frm.btnWavMp3->text(), "WAV to MP3");
}

// The menu entries are compared in order, with separators shown as "-".
TEST_F(MainFrmTest, HelpMenuOpensTheHelpPageTheHomePageAndPopsUpWhereReleased)
{
    TMainFrm &frm = create();
    QStringList entries;
    for (QAction *a : frm.menHelp->actions())
        entries << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(entries, (QStringList{"&Help", "-", "&Home Page", "-", "&About..."}));
    // Index 1 is a separator, so indexes 0 and 2 are Help and Home Page. The shell records each
    // opened target in order, with the help page taken from the library folder.
    frm.menHelp->actions()[0]->trigger();
    frm.menHelp->actions()[2]->trigger();
    EXPECT_EQ(shell.opened, (QStringList{"file:" + context.libraryFolder + "kestrel.html", "address:https://tonebridge.org/"}));

    frm.show();
    // A right-button release on btnSysHelp pops the help menu up at the global point given as the
    // last argument, (120, 130).
    frm.button("btnSysHelp")->OnMouseUp(frm.button("btnSysHelp"), Qt::RightButton, QPoint(3, 3), QPoint(120, 130));
    EXPECT_TRUE(frm.menHelp->isVisible());
    EXPECT_EQ(frm.menHelp->pos(), QPoint(120, 130));
    frm.menHelp->hide();
}

// The minimize command must set the minimized window state.
TEST_F(MainFrmTest, MinimizeMinimizesTheWindow)
{
    TMainFrm &frm = create();
    frm.show();
    frm.btnMinimizeClick();
    EXPECT_TRUE(frm.windowState() & Qt::WindowMinimized);
}

// PassesGuard lets only asIdle through silently. Playing and converting each fail with their own
// single message.
TEST(GuardRule, OnlyIdleLetsACommandRun)
{
    struct Case {
        ActivityStates state;
        bool passes;
        const char *message;
    };
    const Case cases[] = {{asIdle, true, nullptr},
                          {asPlaying, false, "Please stop playing at first!"},
                          {asConverting, false, "Please stop converting at first!"}};
    for (const Case &c : cases) {
        // A fresh dialogs object for each case keeps messages from one case out of the next.
        ScriptedDialogs dialogs;
        AppState state;
        state.ActivityState = c.state;
        EXPECT_EQ(PassesGuard(state, dialogs), c.passes);
        EXPECT_EQ(dialogs.messages(), c.message ? QStringList{c.message} : QStringList{});
    }
}

// The About dialog shows its product, version and platform labels at a fixed size. OK closes it
// with Accepted.
TEST(AboutFrm, ShowsProductVersionAndPlatform)
{
    // Makes sure an application object exists before any widget is built.
    tb::test::application();
    TAboutFrm about;
    EXPECT_EQ(about.windowTitle(), "About...");
    EXPECT_EQ(about.labProduct->text(), "Tonebridge");
    EXPECT_EQ(about.labVersion->text(), "Version 3.6");
    EXPECT_EQ(about.labPlatform->text(), "For Linux");
    EXPECT_EQ(about.btnOK->text(), "&OK");
    EXPECT_EQ(about.size(), QSize(332, 250));
    about.show();
    about.btnOK->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace
