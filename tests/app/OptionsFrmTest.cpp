/*
 * Drives the options dialog through the main window and checks what it shows, what its sliders and
 * check boxes send to two recording decoders, and what OK and Cancel write to the settings file
 * and apply. The fixture's start builds the window, points the core's equalizer at the recording
 * decoders, creates the options and about dialogs, hands them to the window and shows it, so the
 * window's start step has run before any test looks. showOptions only works after start, since it
 * shows the dialog start created. Two tests build the dialog alone over a RecordingEffects object
 * to see the order in which OK applies its effects.
 */
#include "RecordingDecoders.h"
#include "app/AboutFrm.h"
#include "app/MainLayout.h"
#include "app/OptionsFrm.h"
#include "lists/ConversionLists.h"
#include "support/AppFixture.h"
#include "skin/WavePlayer.h"
#include "skin/MorphButton.h"
#include "toolkit/Themes.h"

#include <QEnterEvent>
#include <QLabel>
#include <QStyleOptionSlider>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tb;
using namespace tb::test;

namespace {

using Calls = std::vector<std::string>;

// Mixes the gtest fixture with AppFixture, which supplies folder, settingsFile, create, close,
// context and dialogs; the two dialogs are held here so a test can reset them before closing the
// window and starting again.
class OptionsFrmTest : public ::testing::Test, public AppFixture {
protected:
    // The main window with its decoders and dialogs, shown, so the start step has run.
    TMainFrm &start()
    {
        TMainFrm &frm = create();
        // Set before show, so the Set and Get calls the start step makes already land in the
        // shared log.
        frm.core().setEqualizerTargets(&decoders.mp3Player, &decoders.decoder);
        optionsFrm = std::make_unique<TOptionsFrm>(frm.options(), context, frm.core(), &frm);
        aboutFrm = std::make_unique<TAboutFrm>(frm.options(), &frm);
        frm.setDialogs(optionsFrm.get(), aboutFrm.get());
        frm.show();
        return frm;
    }
    TOptionsFrm &showOptions()
    {
        optionsFrm->show();
        return *optionsFrm;
    }
    // Writes under the settings file's own name into the temp folder, so the app reads exactly
    // this text; call it before start, since the start step reads the file.
    void writeSettings(const QByteArray &text) { folder.write(QFileInfo(settingsFile()).fileName(), text); }
    // Raw bytes, so tests can compare exact CRLF lines and key order.
    QByteArray settings() const { return TempDir::read(settingsFile()); }
    // Collects each entry's text in index order, so a whole list can be compared with one
    // QStringList.
    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    // One log shared by both decoders; tests clear it just before the action they check, so only
    // that action's calls remain.
    RecordingDecoders decoders;
    // Owned by the fixture rather than the window; tests that close the window reset both dialogs
    // first.
    std::unique_ptr<TOptionsFrm> optionsFrm;
    std::unique_ptr<TAboutFrm> aboutFrm;
};

// The default Mp3Bitrate of 8 indexes the bitrate list: 32, 40, 48, 56, 64, 80, 96 and 112 are
// indices 0 to 7, so index 8 shows 128.
TEST_F(OptionsFrmTest, WithoutASettingsFileTheDialogShowsTheDefaults)
{
    start();
    TOptionsFrm &dlg = showOptions();
    EXPECT_EQ(dlg.windowTitle(), "Options");
    // Taller than the first dialog's 434 x 428 by the rows of the jobs and the MP3 rate mode.
    EXPECT_EQ(dlg.size(), QSize(434, 500));
    EXPECT_EQ(dlg.suiForm->size(), QSize(434, 500));

    // Pairs each check box with its expected text and default state so one loop covers all six.
    struct Check {
        QCheckBox *box;
        const char *text;
        bool checked;
    };
    for (const Check &c : {Check{dlg.chkActiveSnd, "Enabled button actived sound", false},
                           Check{dlg.chkClickSnd, "Enabled button clicked sound", true},
                           Check{dlg.chkPlayCycle, "Play files in a cycle.", false},
                           Check{dlg.chkOurMp3Player, "Use our MP3/WAV player", true},
                           Check{dlg.chkDoneOpenDir, "Open directory when done converting", true},
                           Check{dlg.chkNormalizing, "Enabled Normalizing", true}}) {
        EXPECT_EQ(c.box->text(), c.text);
        EXPECT_EQ(c.box->isChecked(), c.checked) << c.text;
    }
    EXPECT_EQ(dlg.cbxOutputMode->currentText(), "Ask me");
    EXPECT_EQ(dlg.cbxSkin->currentText(), "DeepBlue");
    EXPECT_EQ(dlg.cbxMp3Bitrate->currentText(), "128");
    EXPECT_EQ(dlg.cbxMp3Stereo->currentText(), "STEREO");
    EXPECT_EQ(dlg.cbxJobs->currentText(), "All cores");
    EXPECT_EQ(dlg.cbxMp3RateMode->currentText(), "Constant bitrate");
    EXPECT_EQ(dlg.labMp3Rate->text(), "MP3 bitrate:");
    // isVisibleTo asks about the dialog's own hierarchy, so the result holds whatever the window
    // manager does; constant bitrate shows the bitrate list and hides the quality list.
    EXPECT_TRUE(dlg.cbxMp3Bitrate->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.cbxMp3VbrQuality->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.cbxMp3VbrQuality->currentIndex(), 2) << "V2 is the default quality";
    for (QSlider *slider : dlg.trkVolLevel)
        EXPECT_EQ(slider->value(), 50) << slider->objectName().toStdString();
    EXPECT_EQ(dlg.edtMp3Dir->text(), folder.file("Mp3/"));
    EXPECT_EQ(dlg.edtWavDir->text(), folder.file("Wav/"));
    EXPECT_EQ(themeName(*dlg.suiForm), "DeepBlue");
}

TEST_F(OptionsFrmTest, TheDialogCarriesEveryControlWithItsTexts)
{
    start();
    TOptionsFrm &dlg = showOptions();
    EXPECT_EQ(dlg.grpGeneral->title(), "General");
    EXPECT_EQ(dlg.grpDecoder->title(), "Decoder Settings");
    EXPECT_EQ(dlg.grpEncoder->title(), "Encoder Settings");
    EXPECT_EQ(dlg.grpDirectory->title(), "Default Directory");
    EXPECT_EQ(items(dlg.cbxOutputMode), (QStringList{"Ask me", "Overwrite", "Skip"}));
    EXPECT_EQ(items(dlg.cbxSkin), (QStringList{"DeepBlue", "BlueGlass", "MacOS", "Protein", "WinXP"}));
    EXPECT_EQ(items(dlg.cbxMp3Bitrate), (QStringList{"32", "40", "48", "56", "64", "80", "96", "112", "128", "160",
                                                     "192", "224", "256", "320"}));
    EXPECT_EQ(items(dlg.cbxMp3Stereo), (QStringList{"MONO", "STEREO", "J STEREO", "DUALCHANNEL"}));
    QStringList labels;
    for (QLabel *l : dlg.findChildren<QLabel *>())
        labels << l->text();
    for (const char *text : {"If output file has existed:", "Dialog form skin:", "MP3 bitrate:", "Stereo:",
                             "Save MP3 Files...", "Save Wav Files..."})
        EXPECT_TRUE(labels.contains(text)) << text;
    EXPECT_EQ(dlg.btnReset->text(), "&Reset");
    EXPECT_EQ(dlg.btnBrowseMp3Dir->text(), "&Browse");
    EXPECT_EQ(dlg.btnBrowseWavDir->text(), "&Browse");
    EXPECT_EQ(dlg.btnOK->text(), "&OK");
    EXPECT_EQ(dlg.btnCancel->text(), "&Cancel");
    EXPECT_TRUE(dlg.edtMp3Dir->isReadOnly());
    EXPECT_TRUE(dlg.edtWavDir->isReadOnly());

    // Eight vertical sliders, left to right, 0 at the top and 100 at the bottom.
    int previousX = -1;
    for (size_t i = 0; i < dlg.trkVolLevel.size(); ++i) {
        QSlider *slider = dlg.trkVolLevel[i];
        // Names end in the slider's index, so trkVolLevel0 to trkVolLevel7 follow the vector's
        // order.
        EXPECT_EQ(slider->objectName(), QString("trkVolLevel%1").arg(i));
        EXPECT_EQ(slider->orientation(), Qt::Vertical);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 100);
        // Positions are compared in dialog coordinates because the sliders may sit in different
        // parents; previousX starts at -1 so the first slider always passes.
        const int x = slider->mapTo(&dlg, QPoint(0, 0)).x();
        EXPECT_GT(x, previousX);
        previousX = x;
        // Under each slider the middle of its bands; its tooltip and name say what it does.
        auto *frequency = dlg.findChild<QLabel *>(QString("labVolLevel%1").arg(i));
        ASSERT_NE(frequency, nullptr);
        // Each frequency label's top lies below its slider's top.
        EXPECT_GT(frequency->mapTo(&dlg, QPoint(0, 0)).y(), slider->mapTo(&dlg, QPoint(0, 0)).y());
        EXPECT_TRUE(slider->toolTip().contains(" Hz (at 44.1 kHz)")) << slider->toolTip().toStdString();
        // Screen readers get the same text as the tooltip.
        EXPECT_EQ(slider->accessibleName(), slider->toolTip());
    }
    EXPECT_EQ(dlg.findChild<QLabel *>("labVolLevel0")->text(), "0.3");
    EXPECT_EQ(dlg.findChild<QLabel *>("labVolLevel7")->text(), "18");
    // General's texts are whole beside the narrow right column.
    for (QCheckBox *box : dlg.grpGeneral->findChildren<QCheckBox *>())
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
    QSlider *slider = dlg.trkVolLevel[0];
    // Rebuilds the style option the way QSlider does for a vertical slider, where upsideDown is
    // the inverse of invertedAppearance, and asks the style where it would draw the handle for the
    // given value.
    auto handleTop = [slider](int value) {
        slider->setValue(value);
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Vertical;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = value;
        option.upsideDown = !slider->invertedAppearance();
        option.subControls = QStyle::SC_All;
        return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).top();
    };
    // The handle for 0 sits above the one for 100, which for a vertical slider holds only when its
    // appearance is inverted.
    EXPECT_LT(handleTop(0), handleTop(100));
}

TEST_F(OptionsFrmTest, TheStartAppliesTheEqualizerMenusAndSoundsFromTheSettings)
{
    struct Case {
        const char *settings;
        Calls calls;
        int8_t band;
        const char *menuTheme;
        bool activeSound, clickSound;
    };
    // With normalizing on, start sends a table to each decoder and reads it back; with it off, it
    // sends null to both and reads nothing.
    const Calls on{"mp3Player Set", "mp3Player Get", "Decoder Set", "Decoder Get"};
    const Calls off{"mp3Player Set null", "Decoder Set null"};
    // Empty text gives the defaults; the second case turns normalizing off, picks skin 4, WinXP,
    // and swaps both sounds; the third sets VolLevel0 to 10, whose first band comes out 80 where
    // level 50 gives 0, keeps DeepBlue for skin 17, which lies outside the five skins, and counts
    // IsActiveSnd=5 as on.
    for (const Case &c : {Case{"", on, 0, "DeepBlue", false, true},
                          Case{"[Options]\r\nIsNormalizing=0\r\nSkin=4\r\nIsActiveSnd=1\r\nIsClickSnd=0\r\n", off, 0,
                               "WinXP", true, false},
                          Case{"[Options]\r\nVolLevel0=10\r\nSkin=17\r\nIsActiveSnd=5\r\n", on, 80, "DeepBlue", true,
                               true}}) {
        // A fresh fixture and decoders per case, so each start reads only that case's file and
        // leaves the outer fixture's window untouched.
        AppFixture fresh;
        RecordingDecoders d;
        fresh.folder.write(QFileInfo(fresh.settingsFile()).fileName(), c.settings);
        TMainFrm &frm = fresh.create();
        frm.core().setEqualizerTargets(&d.mp3Player, &d.decoder);
        frm.show();
        EXPECT_EQ(d.calls(), c.calls) << c.settings;
        if (c.calls == on) {
            // By the on order, log[0] is the mp3Player Set and log[2] the Decoder Set; both carry
            // the case's first band.
            EXPECT_EQ(d.log[0].table->left[0], c.band) << c.settings;
            EXPECT_EQ(d.log[2].table->right[0], c.band) << c.settings;
        }
        EXPECT_EQ(themeName(*frm.menHelp), c.menuTheme) << c.settings;
        EXPECT_EQ(themeName(*frm.menSelect), c.menuTheme) << c.settings;
        for (const ButtonPlace &place : mainButtonPlaces()) {
            TepMorphButton *b = frm.button(place.name);
            // A button holds the switch sound only when IsActiveSnd is on and the click sound only
            // when IsClickSnd is on, otherwise null.
            EXPECT_EQ(b->ActiveSound(), c.activeSound ? frm.wavSwitch : nullptr) << place.name;
            EXPECT_EQ(b->ClickSound(), c.clickSound ? frm.wavClick : nullptr) << place.name;
        }
    }
}

TEST_F(OptionsFrmTest, ShowingTheDialogSendsTheStoredLevelsToBothDecodersAgain)
{
    writeSettings("[Options]\r\nVolLevel3=80\r\nVolLevel7=0\r\n");
    start();
    // Clearing after start keeps only the calls made by showing.
    decoders.log.clear();
    showOptions();
    // Each of the eight sliders counts as a change: eight times the table to both decoders.
    EXPECT_EQ(decoders.count("Set"), 16u);
    EXPECT_EQ(decoders.count("Get"), 16u);
    // The stored levels 80 and 0 reach the table, and the levels not stored stay at the default
    // 50.
    EXPECT_TRUE(sameTable(*decoders.lastTable(), BuildEqualizerTable({50, 50, 50, 80, 50, 50, 50, 0})));
    // Decoder comes last, so each change reaches mp3Player before Decoder.
    EXPECT_EQ(decoders.log.back().decoder, "Decoder");
}

TEST_F(OptionsFrmTest, MovingASliderPreviewsTheEqualizerAtOnce)
{
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    decoders.log.clear();
    dlg.trkVolLevel[3]->setValue(80);
    // One slider change gives exactly one Set and one Get per decoder, mp3Player first.
    EXPECT_EQ(decoders.calls(), (Calls{"mp3Player Set", "mp3Player Get", "Decoder Set", "Decoder Get"}));
    EXPECT_TRUE(sameTable(*decoders.lastTable(), BuildEqualizerTable({50, 50, 50, 80, 50, 50, 50, 50})));
    EXPECT_EQ(frm.options().VolLevel[3], 50); // nothing stored before OK
}

TEST_F(OptionsFrmTest, UncheckingNormalizingSwitchesTheEqualizerOffAndCancelLeavesItOff)
{
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    decoders.log.clear();
    dlg.chkNormalizing->click();
    // Unchecking sends null to both decoders and reads nothing back.
    EXPECT_EQ(decoders.calls(), (Calls{"mp3Player Set null", "Decoder Set null"}));

    dlg.btnCancel->click();
    EXPECT_FALSE(dlg.isVisible());
    // Cancel sends nothing more, so the decoders stay off while the stored option stays on.
    EXPECT_EQ(decoders.calls(), (Calls{"mp3Player Set null", "Decoder Set null"}));
    EXPECT_TRUE(frm.options().IsNormalizing);
    // Cancel writes no settings file.
    EXPECT_FALSE(QFileInfo::exists(settingsFile()));

    // The next showing sends the stored equalizer again.
    decoders.log.clear();
    showOptions();
    EXPECT_TRUE(dlg.chkNormalizing->isChecked());
    // With all stored levels at 50, every band of the table sent again is 0.
    EXPECT_TRUE(sameTable(*decoders.lastTable(), flatTable(0)));
}

TEST_F(OptionsFrmTest, ResetPutsEverySliderInTheMiddleAndLeavesTheCheckBox)
{
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    dlg.chkNormalizing->click(); // off
    dlg.trkVolLevel[0]->setValue(0);
    dlg.trkVolLevel[7]->setValue(100);
    decoders.log.clear();
    dlg.btnReset->click();
    for (QSlider *slider : dlg.trkVolLevel)
        EXPECT_EQ(slider->value(), 50);
    EXPECT_FALSE(dlg.chkNormalizing->isChecked());
    // Eight slider changes and one more application, all with the equalizer off.
    EXPECT_EQ(decoders.count("Set"), 18u);
    // No Get, because with normalizing off each application sends only null: eight slider changes
    // plus the reset's own application make nine per decoder, 18 in all.
    EXPECT_EQ(decoders.count("Get"), 0u);
    // Empty because the last Set carried no table.
    EXPECT_FALSE(decoders.lastTable());

    dlg.chkNormalizing->click(); // on again
    EXPECT_TRUE(sameTable(*decoders.lastTable(), flatTable(0)));
    EXPECT_EQ(frm.options().VolLevel[0], 50);
    // Neither Reset nor the check box writes the file.
    EXPECT_FALSE(QFileInfo::exists(settingsFile()));
}

TEST_F(OptionsFrmTest, OkWritesTheKeysInOrderWithoutLastPlayList)
{
    writeSettings("[Options]\r\nLastPlayList=/music/my.lst\r\n");
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    dlg.chkActiveSnd->click();
    dlg.cbxMp3Stereo->setCurrentIndex(2);
    dlg.trkVolLevel[7]->setValue(100);
    dlg.btnOK->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QByteArray dir = QFile::encodeName(folder.path());
    // LastPlayList keeps its place as a key the file already held, while the dialog's keys follow
    // in a fixed order and the section ends with an empty line; Mp3Stereo=2 is the index picked,
    // and the folders are the temp path plus Mp3/ and Wav/.
    EXPECT_EQ(settings(), "[Options]\r\nLastPlayList=/music/my.lst\r\nIsActiveSnd=1\r\nIsClickSnd=1\r\nIsPlayCycle=0\r\n"
                          "IsOurMp3Player=1\r\nIsDoneOpenDir=1\r\nIsNormalizing=1\r\nOutputMode=0\r\nSkin=0\r\n"
                          "Mp3Bitrate=8\r\nMp3Stereo=2\r\nVolLevel0=50\r\nVolLevel1=50\r\nVolLevel2=50\r\n"
                          "VolLevel3=50\r\nVolLevel4=50\r\nVolLevel5=50\r\nVolLevel6=50\r\nVolLevel7=100\r\n"
                          "Mp3Dir=" + dir + "Mp3/\r\nWavDir=" + dir + "Wav/\r\nJobs=0\r\nMp3RateMode=0\r\n"
                          "Mp3VbrQuality=2\r\n\r\n");
    EXPECT_TRUE(frm.options().IsActiveSnd);
    EXPECT_EQ(frm.options().Mp3Stereo, 2);
    EXPECT_EQ(frm.options().VolLevel[7], 100);
    // The value loaded from the file stays in memory though OK does not write it.
    EXPECT_EQ(frm.options().LastPlayList, "/music/my.lst");
}

TEST_F(OptionsFrmTest, JobsAndTheMp3RateModeRoundTripThroughTheSettingsFile)
{
    struct Case {
        QByteArray stored;
        const char *jobs, *mode, *rateLabel, *rate;
        int pickJobs, pickMode, pickRate; // what the user picks then
        QByteArray written; // lines the file holds afterwards, wherever the keys were
    };
    // Whatever the stored count, the jobs list must hold this machine's thread count.
    const QString cores = QString::number(QThread::idealThreadCount());
    // First case: mode 1 shows the quality list at V0; picking mode 2 sends index 12 to the
    // bitrate list, so the quality stays 0. Second case: Mp3Bitrate=10 shows 192, the list's
    // eleventh entry; picking mode 1 sends index 9 to the quality list, written as
    // Mp3VbrQuality=9.
    const Case cases[] = {
        {"Jobs=1\r\nMp3RateMode=1\r\nMp3VbrQuality=0\r\n", "1", "Variable bitrate", "Quality:",
         "V0 (best, \u2248245 kbit/s)", 0, 2, 12, "Jobs=0\r\nMp3RateMode=2\r\nMp3VbrQuality=0\r"},
        {"Jobs=0\r\nMp3RateMode=2\r\nMp3Bitrate=10\r\n", "All cores", "Average bitrate", "MP3 bitrate:", "192", 1, 1,
         9, "Jobs=1\r\nMp3RateMode=1\r\nMp3VbrQuality=9\r"},
        // A count above this machine's cores (the file came from a larger one) stays choosable.
        {"Jobs=64\r\n", "64", "Constant bitrate", "MP3 bitrate:", "128", 64, 0, 8,
         "Jobs=64\r\nMp3RateMode=0\r\nMp3VbrQuality=2\r"},
    };
    for (const Case &c : cases) {
        writeSettings("[Options]\r\n" + c.stored);
        TMainFrm &frm = start();
        TOptionsFrm &dlg = showOptions();
        EXPECT_EQ(dlg.cbxJobs->currentText(), c.jobs) << c.stored.constData();
        EXPECT_EQ(dlg.cbxMp3RateMode->currentText(), c.mode);
        EXPECT_EQ(dlg.labMp3Rate->text(), c.rateLabel);
        // Index 1 is variable bitrate, the only mode that shows the quality list.
        const bool variable = dlg.cbxMp3RateMode->currentIndex() == 1;
        EXPECT_EQ((variable ? dlg.cbxMp3VbrQuality : dlg.cbxMp3Bitrate)->currentText(), QString::fromUtf8(c.rate));
        EXPECT_TRUE(items(dlg.cbxJobs).contains(cores));
        // The stored Jobs is checked equal to the picked index, so index and count coincide, with
        // 0 as All cores.
        dlg.cbxJobs->setCurrentIndex(c.pickJobs);
        dlg.cbxMp3RateMode->setCurrentIndex(c.pickMode);
        // The quality list stands in the bitrate list's place only for variable bitrate.
        EXPECT_EQ(dlg.labMp3Rate->text(), c.pickMode == 1 ? "Quality:" : "MP3 bitrate:");
        EXPECT_EQ(dlg.cbxMp3VbrQuality->isVisibleTo(&dlg), c.pickMode == 1);
        EXPECT_EQ(dlg.cbxMp3Bitrate->isVisibleTo(&dlg), c.pickMode != 1);
        (c.pickMode == 1 ? dlg.cbxMp3VbrQuality : dlg.cbxMp3Bitrate)->setCurrentIndex(c.pickRate);
        dlg.btnOK->click();
        // Each expected line ends in \r and gets its \n back after the split, so each key is found
        // wherever it stands in the file.
        for (const QByteArray &line : c.written.split('\n'))
            EXPECT_TRUE(settings().contains(line + '\n')) << line.constData() << " in " << settings().constData();
        EXPECT_EQ(frm.options().Jobs, c.pickJobs);
        EXPECT_EQ(frm.options().Mp3RateMode, c.pickMode);
        // The dialogs are destroyed before the window closes, so the next case's start builds both
        // afresh.
        optionsFrm.reset();
        aboutFrm.reset();
        optionsFrm.reset();
        aboutFrm.reset();
        close();
    }
}

TEST_F(OptionsFrmTest, OkAppliesTheMenuThemeTheEqualizerAndTheSounds)
{
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    // Index 2 of the skin list is MacOS.
    dlg.cbxSkin->setCurrentIndex(2);
    dlg.chkActiveSnd->click();
    dlg.chkClickSnd->click();
    decoders.log.clear();
    dlg.btnOK->click();
    EXPECT_EQ(themeName(*frm.menHelp), "MacOS");
    EXPECT_EQ(themeName(*frm.menSelect), "MacOS");
    // OK sends the equalizer again even though no slider moved.
    EXPECT_EQ(decoders.calls(), (Calls{"mp3Player Set", "mp3Player Get", "Decoder Set", "Decoder Get"}));
    for (const ButtonPlace &place : mainButtonPlaces()) {
        EXPECT_EQ(frm.button(place.name)->ActiveSound(), frm.wavSwitch) << place.name;
        EXPECT_EQ(frm.button(place.name)->ClickSound(), nullptr) << place.name;
    }
    // From then on every button plays the switch sound on hover.
    int played = 0;
    // Counts each time the switch sound is about to play.
    frm.wavSwitch->BeforePlay = [&](TepWavePlayer *) { ++played; };
    // An enter event at a point inside the button, which the button takes as hover.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    for (const ButtonPlace &place : mainButtonPlaces())
        QCoreApplication::sendEvent(frm.button(place.name), &enter);
    EXPECT_EQ(played, 19);
}

// What OK changes, in order: the menu theme, then the equalizer, then the sounds.
class RecordingEffects : public OptionsEffects {
public:
    // Each effect call in order, as text.
    QStringList calls;
    // Records normalizing as 1 or 0 and only the first level, enough to see which values arrived.
    void ApplyEqualizer(bool normalizing, const VolLevels &levels) override
    {
        calls << QString("equalizer %1 %2").arg(normalizing).arg(levels[0]);
    }
    void ApplyMenuSkin(int32_t skin) override { calls << QString("menus %1").arg(skin); }
    void ApplyButtonSounds(bool activeSnd, bool clickSnd) override
    {
        calls << QString("sounds %1 %2").arg(activeSnd).arg(clickSnd);
    }
};

TEST_F(OptionsFrmTest, OkAppliesInOrderAfterWriting)
{
    ProgramOptions options = ProgramOptions::Defaults(folder.path());
    RecordingEffects effects;
    // Built over the effects object instead of a main window, so OK's effects go only into calls.
    TOptionsFrm dlg(options, context, effects);
    dlg.show();
    dlg.trkVolLevel[0]->setValue(30);
    effects.calls.clear();
    dlg.btnOK->click();
    // Menus, then equalizer, then sounds; the defaults give skin 0, normalizing on, the active
    // sound off and the click sound on.
    EXPECT_EQ(effects.calls, (QStringList{"menus 0", "equalizer 1 30", "sounds 0 1"}));
    // The file holds the new level too.
    EXPECT_TRUE(settings().contains("VolLevel0=30\r\n"));
}

TEST_F(OptionsFrmTest, AFailedWriteKeepsTheDialogOpenAndAppliesNothing)
{
    writeSettings("[Options]\r\nSkin=1\r\n");
    ::chmod(QFile::encodeName(settingsFile()).constData(), 0444);
    ProgramOptions options = ProgramOptions::Defaults(folder.path());
    // Matches the file's skin, so the unchanged file shows that no write happened.
    options.Skin = 1;
    RecordingEffects effects;
    TOptionsFrm dlg(options, context, effects);
    dlg.show();
    dlg.cbxSkin->setCurrentIndex(3);
    effects.calls.clear();
    dlg.btnOK->click(); // the application's error report shows the failure
    // The error report names the denied file.
    EXPECT_EQ(dialogs.messages(), QStringList{"File access denied\n" + settingsFile()});
    EXPECT_TRUE(dlg.isVisible());
    // Once the write fails, no effect runs.
    EXPECT_TRUE(effects.calls.isEmpty());
    EXPECT_EQ(options.Skin, 3); // copied before the write failed
    // The read-only file keeps its old text.
    EXPECT_EQ(settings(), "[Options]\r\nSkin=1\r\n");
    ::chmod(QFile::encodeName(settingsFile()).constData(), 0644);
}

TEST_F(OptionsFrmTest, SkinThreeGivesProteinToTheDialogsAndTheMenus)
{
    writeSettings("[Options]\r\nSkin=3\r\n");
    TMainFrm &frm = start();
    EXPECT_EQ(themeName(*frm.menHelp), "Protein");
    EXPECT_EQ(themeName(*frm.menSelect), "Protein");
    showOptions();
    EXPECT_EQ(themeName(*optionsFrm->suiForm), "Protein");
    EXPECT_EQ(optionsFrm->cbxSkin->currentText(), "Protein");
    aboutFrm->show();
    EXPECT_EQ(themeName(*aboutFrm->suiForm), "Protein");
    // The about dialog keeps its size of 332 by 250 under this skin.
    EXPECT_EQ(aboutFrm->size(), QSize(332, 250));
}

TEST_F(OptionsFrmTest, ASkinOutsideTheListLeavesEveryThemeAsItIs)
{
    writeSettings("[Options]\r\nSkin=17\r\n");
    TMainFrm &frm = start();
    EXPECT_EQ(themeName(*frm.menHelp), "DeepBlue");
    EXPECT_EQ(themeName(*frm.menSelect), "DeepBlue");
    TOptionsFrm &dlg = showOptions();
    // Skin 17 selects nothing in the five-entry list, and every theme stays DeepBlue.
    EXPECT_EQ(dlg.cbxSkin->currentIndex(), -1);
    EXPECT_EQ(themeName(*dlg.suiForm), "DeepBlue");
    aboutFrm->show();
    EXPECT_EQ(themeName(*aboutFrm->suiForm), "DeepBlue");
}

TEST_F(OptionsFrmTest, ChoosingASkinPreviewsItAndCancelKeepsThePreviewUntilTheNextShowing)
{
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    dlg.cbxSkin->setCurrentIndex(4);
    // setCurrentIndex alone does not emit activated, which is what the preview answers to, so the
    // test emits it by hand.
    emit dlg.cbxSkin->activated(4);
    EXPECT_EQ(themeName(*dlg.suiForm), "WinXP");
    // The menus change only on OK.
    EXPECT_EQ(themeName(*frm.menHelp), "DeepBlue");
    dlg.btnCancel->click();
    // Cancel leaves the preview on the dialog's own form.
    EXPECT_EQ(themeName(*dlg.suiForm), "WinXP");
    EXPECT_EQ(frm.options().Skin, 0);
    showOptions();
    // The next show puts back the stored skin's theme and selection.
    EXPECT_EQ(themeName(*dlg.suiForm), "DeepBlue");
    EXPECT_EQ(dlg.cbxSkin->currentText(), "DeepBlue");
}

TEST_F(OptionsFrmTest, ABitrateOutsideTheListShowsNoSelectionAndOkStoresMinusOne)
{
    writeSettings("[Options]\r\nMp3Bitrate=20\r\n");
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    // 20 has no entry among the fourteen bitrates, so nothing is selected, and OK stores that
    // index, -1.
    EXPECT_EQ(dlg.cbxMp3Bitrate->currentIndex(), -1);
    EXPECT_EQ(dlg.cbxMp3Bitrate->currentText(), "");
    dlg.btnOK->click();
    EXPECT_EQ(frm.options().Mp3Bitrate, -1);
    EXPECT_TRUE(settings().contains("\r\nMp3Bitrate=-1\r\n"));
}

TEST_F(OptionsFrmTest, BrowseThenCancelChangesNothing)
{
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    // Each browse takes the next answer in order; the first lacks a trailing slash.
    dialogs.browseAnswers = {"/music/out", "/music/wav/"};
    dlg.btnBrowseMp3Dir->click();
    dlg.btnBrowseWavDir->click();
    // A missing slash is added, and one already present is not doubled.
    EXPECT_EQ(dlg.edtMp3Dir->text(), "/music/out/");
    EXPECT_EQ(dlg.edtWavDir->text(), "/music/wav/");
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, "browse");
    EXPECT_EQ(dialogs.shown[0].text, "Select directory");
    EXPECT_EQ(dialogs.lastStartFolder, "");

    dlg.btnCancel->click();
    // Cancel leaves the stored folders as they were.
    EXPECT_EQ(frm.options().Mp3Dir, folder.file("Mp3/"));
    EXPECT_EQ(frm.options().WavDir, folder.file("Wav/"));
    EXPECT_FALSE(QFileInfo::exists(settingsFile()));
    showOptions();
    EXPECT_EQ(dlg.edtMp3Dir->text(), folder.file("Mp3/"));
}

TEST_F(OptionsFrmTest, BrowseThenOkStoresTheFolderWithASlash)
{
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    dialogs.browseAnswers = {"/music/out"};
    dlg.btnBrowseMp3Dir->click();
    dlg.btnBrowseWavDir->click(); // cancelled: no answer left
    EXPECT_EQ(dlg.edtWavDir->text(), folder.file("Wav/"));
    dlg.btnOK->click();
    EXPECT_EQ(frm.options().Mp3Dir, "/music/out/");
    EXPECT_TRUE(settings().contains("\r\nMp3Dir=/music/out/\r\n"));
    EXPECT_FALSE(QFileInfo(QString("/music/out")).isDir()); // OK creates no folder
}

TEST_F(OptionsFrmTest, WrongTypesAndOutOfRangeValuesNeverBreakTheDialog)
{
    // Each key tests one failure: a skin that is no number, values outside each list, levels above
    // 100, below 0 and beyond 32 bits, a word for a flag, an empty folder and two raw bytes for
    // WavDir.
    writeSettings("[Options]\r\nSkin=abc\r\nOutputMode=99\r\nMp3Stereo=-4\r\nMp3Bitrate=0x7fffffff\r\n"
                  "VolLevel2=500\r\nVolLevel3=-20\r\nVolLevel4=9999999999\r\nIsClickSnd=yes\r\nMp3Dir=\r\n"
                  "WavDir=\xff\xfe\r\n");
    TMainFrm &frm = start();
    TOptionsFrm &dlg = showOptions();
    EXPECT_EQ(dlg.cbxSkin->currentText(), "DeepBlue"); // not a number: the default
    EXPECT_EQ(dlg.cbxOutputMode->currentIndex(), -1);
    EXPECT_EQ(dlg.cbxMp3Stereo->currentIndex(), -1);
    EXPECT_EQ(dlg.cbxMp3Bitrate->currentIndex(), -1);
    // The slider keeps its 0 to 100 range: 500 shows 100 and -20 shows 0, and OK then stores the
    // clamped value.
    EXPECT_EQ(dlg.trkVolLevel[2]->value(), 100);
    EXPECT_EQ(dlg.trkVolLevel[3]->value(), 0);
    EXPECT_EQ(dlg.trkVolLevel[4]->value(), 50); // does not fit 32 bits: the default
    // yes is no number, so the default, checked, stays.
    EXPECT_TRUE(dlg.chkClickSnd->isChecked());
    // An empty folder becomes a lone slash, since a slash is added to each folder.
    EXPECT_EQ(dlg.edtMp3Dir->text(), "/");
    dlg.btnOK->click();
    EXPECT_FALSE(dlg.isVisible());
    // The output mode list shows -1 for 99, and OK stores that index.
    EXPECT_EQ(frm.options().OutputMode, -1);
    EXPECT_EQ(frm.options().VolLevel[2], 100);
}

} // namespace

TEST_F(OptionsFrmTest, TheFolderLastAddedFromIsKeptInTheSettingsFileForTheNextStart)
{
    // The song lies in folder/music, so adding it records that folder.
    QDir().mkpath(folder.file("music"));
    const QString song = folder.write("music/song.mp3", QByteArray(400, 'x'));
    writeSettings("[Options]\r\nAddDir=/media/old\r\n");
    {
        TMainFrm &frm = start();
        // The add folder starts from the stored AddDir.
        EXPECT_EQ(frm.lists().addFolder(), "/media/old");
        dialogs.openAnswers.push_back({song});
        frm.lists().btnAddClick();
        EXPECT_EQ(dialogs.lastStartFolder, "/media/old");
        // Adding writes the song's folder to the file at once, with no OK.
        EXPECT_TRUE(settings().contains("AddDir=" + folder.file("music").toUtf8() + "\r\n")) << settings().toStdString();
        // Dialogs are reset and the window closed, so the second start reads the file again.
        optionsFrm.reset();
        aboutFrm.reset();
        close();
    }
    TMainFrm &again = start();
    EXPECT_EQ(again.lists().addFolder(), folder.file("music"));
}
