// The main window: a view of the application core. It builds the controls, forwards its
// handlers to the core and to the lists, and follows the core's signals. The logic of each
// command lives in its own subsystem.
#pragma once

#include "ConvertWindow.h"
#include "core/ApplicationCore.h"
#include "appstate/EventLink.h"
#include "skin/FocusCycle.h"
#include "toolkit/TabButton.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <map>
#include <memory>

namespace tb {

class TepWavePlayer;
class TepMorphButton;
class TepBMPSlider;
class TSkinImage;
class TDIBFormShaper;
class WindowDrag;
class TCheckListBox;
class TSkinFocusMark;
class TAudio;
class PlaybackController;
class VolumeController;
class MainPlayerWindow;
class BmpSliderPort;
class QtSystemPlayer;
class TConversionLists;
class TPlayLists;
class TAboutFrm;
class TOptionsFrm;
class BatchProgressView;
class LauncherProgress;
class DesktopNotifier;
class BatchEndNote;

class TMainFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMainFrm(ApplicationCore &core, QWidget *parent = nullptr);
    ~TMainFrm() override;

    // The dialogs are created after the main window and handed over.
    void setDialogs(TOptionsFrm *options, TAboutFrm *about);

    // The core and what it holds, by the names the program has always used.
    ApplicationCore &core() { return core_; }
    AppState &state() { return core_.state(); }
    ProgramOptions &options() { return core_.options(); }
    AppContext &context() { return core_.context(); }
    TXaudioPlayer &Decoder() { return core_.Decoder(); }     // conversion decoder
    TXaudioPlayer &mp3Player() { return core_.mp3Player(); } // playback decoder
    TGogoTea &Encoder() { return core_.Encoder(); }
    TMMWave &wavInfo() { return core_.wavInfo(); }
    TAudioInfo &MusicInfo() { return core_.MusicInfo(); }
    TMMWavePlayer &wavPlayer() { return core_.wavPlayer(); }

    // Controls by name (btnAdd, btnConvert, ...).
    TepMorphButton *button(const QString &name) const;
    // Any control of the window by name: buttons, tabs, lists, sliders.
    QWidget *control(const QString &name) const;
    TSkinImage *sknBack = nullptr;       // the skin, under every other control
    TDIBFormShaper *sknShaper = nullptr; // cuts the window's outline out of the skin
    TepBMPSlider *prgPlay = nullptr;     // playback position
    TepBMPSlider *trkVolume = nullptr;   // loudspeaker volume
    TTabButton *btnMp3Wav = nullptr;
    TTabButton *btnWavMp3 = nullptr;
    QWidget *listArea = nullptr;
    TCheckListBox *lstMp3Wav = nullptr;
    TCheckListBox *lstWavMp3 = nullptr;
    QMenu *menSelect = nullptr; // the lists' pop-up menu
    QMenu *menHelp = nullptr;
    TSkinFocusMark *focusMark = nullptr; // around the control the keyboard has reached
    QLabel *labStatus = nullptr, *labMusicTitle = nullptr, *labMusicInfo = nullptr, *labMusicBitrate = nullptr,
           *labDurationTime = nullptr, *labCurrentTime = nullptr, *Label1 = nullptr, *labCurrentTimeText = nullptr;
    // While a batch runs: files done of all, the percentage and the time left.
    QLabel *labBatchProgress = nullptr;

    // Start-up, once, when the window is first shown; the window goes back where it was.
    void FormShow();
    void PlaceWindow();
    // Tells the core where the window is, when the user moved it since it opened.
    void RememberPlace();
    bool shownOnce() const { return shown_; }

    // Commands of the application shell.
    void btnExitClick();
    void btnMinimizeClick();
    void btnOptionsClick();
    void btnHelpMouseUp(QPoint globalPos);
    void metHelpClick();
    void metHomePageClick();
    void metAboutClick();

    // List and playlist commands; the lists subsystem carries them out.
    void btnMp3WavClick();
    void btnWavMp3Click();
    void btnAddClick();
    void btnRemoveClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnOpenClick();
    void btnSaveClick();
    TConversionLists &lists() { return *lists_; }
    TPlayLists &playLists() { return *playLists_; }

    // The convert button: the batch driver starts or stops a batch.
    void btnConvertClick();
    // Adds the files that came while the lists were busy, and says so on the status line.
    void addWaitingPaths();
    BatchDriver &batch() { return core_.batch(); }
    Mp3ToWavConversion &mp3ToWav() { return core_.mp3ToWav(); }
    WavToMp3Conversion &wavToMp3() { return core_.wavToMp3(); }

    // The window's part of what the options change, as the core reports it.
    void ApplyMenuSkin(int32_t skin);
    void ApplyButtonSounds(bool activeSnd, bool clickSnd);
    // The interface sounds of the hover buttons: hover and click.
    TepWavePlayer *wavSwitch = nullptr;
    TepWavePlayer *wavClick = nullptr;

    // The skin: the hover test shows the first button whose rectangle holds the point; a press
    // of the left button drags the window.
    void sknBackMouseMove(int X, int Y);
    void sknBackMouseDown(Qt::MouseButton button, QPoint globalPos);
    // The first button whose rectangle holds the point, in the hover test's order.
    TepMorphButton *buttonAt(QPoint at);

    // The player: the five buttons and the position slider pass their commands on.
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    void btnNextClick();
    void btnPreviousClick();
    void prgPlayMouseDown();
    void prgPlayMouseUp();
    PlaybackController &player() { return core_.player(); }
    QtSystemPlayer &sysPlayer() { return core_.sysPlayer(); }

    // The volume slider and the system mixer it moves.
    void trkVolumeMouseUp();
    void MixerMixerChange();
    VolumeController &volume() { return core_.volume(); }
    TAudio &Mixer() { return core_.Mixer(); }

    // Keyboard commands without a button of their own. Space plays or pauses, pressing the play
    // or the pause key; Ctrl+A checks every file of the list in front, as the pop-up menu does
    // (so not while playing); Shift+F10 and the Menu key open the pop-up menu of the list in
    // front at its current file, or the help menu from a help button.
    void playPauseKey();
    void checkAllKey();
    void popUpMenuKey();

    static constexpr const char *HomePage = "https://tonebridge.org/";

signals:
    // Raised when the exit sequence asks the application to end (relayed from the core).
    void terminateRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Tab and Shift+Tab walk the controls in screen order, hidden hover buttons included.
    bool focusNextPrevChild(bool next) override;

private:
    void createSkin();
    void createSliders();
    void createButtons();
    void createTabs();
    void createLabels();
    void createHelpMenu();
    void createLists();
    // Follows the core: the information labels, the converting look, the options' effects.
    void followCore();
    void createPlayer();
    // The walk of the keyboard focus, its mark on the skin, the shortcuts and the names that
    // screen readers read.
    void createKeyboard();
    void createShortcuts();
    void nameControls();
    // Presses a button or a tab as a click does (the button's sound included).
    void pressControl(const char *name);
    // Hands a mouse event of the skin on to the button pressed through it.
    void forwardMouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint globalPos);

    ApplicationCore &core_;
    std::map<QString, TepMorphButton *> buttons_;
    std::unique_ptr<WindowDrag> drag_;
    // A button pressed through the skin (it was hidden under the pointer): the skin's moves and
    // release go on to it.
    QPointer<TepMorphButton> pressedThrough_;
    QPoint openedAt_; // where the window was placed when it opened
    std::unique_ptr<TConversionLists> lists_;
    std::unique_ptr<TPlayLists> playLists_;
    std::unique_ptr<WindowLists> windowLists_;
    std::unique_ptr<ConvertingLook> convertingLook_;
    std::unique_ptr<LauncherProgress> launcherProgress_;
    std::unique_ptr<BatchProgressView> batchProgress_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<BatchEndNote> batchEndNote_;
    TOptionsFrm *optionsFrm_ = nullptr;
    TAboutFrm *aboutFrm_ = nullptr;
    bool shown_ = false;
    FocusCycle focusCycle_;
    // The player's view of the window; the core holds the player while they are attached.
    std::unique_ptr<BmpSliderPort> prgPlayPort_, trkVolumePort_;
    std::unique_ptr<MainPlayerWindow> playerWindow_;
    // Last, so it goes first: the core's signals and the lists' hooks are undone before the
    // controls they reach.
    EventLink links_;
};

} // namespace tb
