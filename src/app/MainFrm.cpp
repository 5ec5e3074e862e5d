#include "MainFrm.h"

#include "AboutFrm.h"
#include "BatchEndNote.h"
#include "BatchProgressView.h"
#include "ConvertWindow.h"
#include "FileDropTarget.h"
#include "MainLayout.h"
#include "OptionsFrm.h"
#include "PlayerWindow.h"
#include "player/PlaybackController.h"
#include "player/VolumeControl.h"
#include "desktop/DesktopNotifier.h"
#include "desktop/LauncherProgress.h"
#include "lists/ConversionLists.h"
#include "lists/PlayList.h"
#include "platform/ErrorReport.h"
#include "audioinfo/Describe.h"
#include "skin/BMPSlider.h"
#include "skin/DIBFormShaper.h"
#include "skin/FocusMark.h"
#include "skin/MorphButton.h"
#include "skin/SkinArtwork.h"
#include "skin/SkinImage.h"
#include "skin/SkinShapes.h"
#include "skin/WavePlayer.h"
#include "toolkit/AccessibleFactory.h"
#include "toolkit/CheckListBox.h"
#include "toolkit/TabButton.h"
#include "toolkit/Themes.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QFont>
#include <QStyle>
#include <QTimer>

namespace tb {

namespace {
// The window as screen readers see it: a frame holding its controls. The skin picture and the
// focus mark are decoration and stay out of the tree.
class MainWindowAccessible : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}
    int childCount() const override { return static_cast<int>(controls().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QObject *> all = controls();
        return index >= 0 && index < all.size() ? QAccessible::queryAccessibleInterface(all[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? static_cast<int>(controls().indexOf(child->object())) : -1;
    }

private:
    QList<QObject *> controls() const
    {
        QList<QObject *> out;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->isWindow() && !qobject_cast<TSkinImage *>(w) && !qobject_cast<TSkinFocusMark *>(w))
                out << w;
        }
        return out;
    }
};

} // namespace

TMainFrm::TMainFrm(ApplicationCore &core, QWidget *parent) : QWidget(parent), core_(core)
{
    useAccessibleInterface<TMainFrm, MainWindowAccessible>();
    setObjectName("MainFrm");
    setWindowTitle(QStringLiteral("Tonebridge"));
    // No system frame: the skin is the whole window.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(MainClientWidth, MainClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    createSkin();

    listArea = new QWidget(this);
    listArea->setObjectName("listArea");
    listArea->setGeometry(ListAreaRect);

    createTabs();
    createLabels();
    createSliders();
    createButtons();
    createHelpMenu();
    createLists();
    followCore();
    createPlayer();
    createKeyboard();
    // The theme the pop-up menus wear until the options choose one.
    ApplyMenuSkin(0);
    // Loaded: the outline is cut once and stays.
    sknShaper->Apply();
}

TMainFrm::~TMainFrm()
{
    // The core outlives the window: it must not reach the player's view or lists that are gone.
    core_.attachPlayer(nullptr, nullptr);
    core_.attachLists(nullptr);
}

void TMainFrm::followCore()
{
    windowLists_ = std::make_unique<WindowLists>(*lists_, *playLists_);
    core_.attachLists(windowLists_.get());
    convertingLook_ = std::make_unique<ConvertingLook>(btnMp3Wav, btnWavMp3, labCurrentTime);
    launcherProgress_ = std::make_unique<LauncherProgress>(QStringLiteral("org.tonebridge.Tonebridge.desktop"));
    batchProgress_ = std::make_unique<BatchProgressView>(*this, *labBatchProgress, *prgPlay, *launcherProgress_);
    links_.connect(&core_, &ApplicationCore::batchProgressChanged, this,
                   [this](int done, int total, double fraction, qint64 remainingMs, int) {
                       batchProgress_->Show(done, total, fraction, remainingMs);
                   });
    links_.connect(&core_, &ApplicationCore::batchProgressHidden, this, [this] { batchProgress_->Hide(); });
    notifier_ = std::make_unique<DesktopNotifier>(QStringLiteral("org.tonebridge.Tonebridge"));
    batchEndNote_ = std::make_unique<BatchEndNote>(*notifier_, [this] { return isActiveWindow(); });
    links_.connect(&core_, &ApplicationCore::batchEnded, this, [this](const QString &summary, qint64 elapsedMs) {
        batchEndNote_->BatchEnded(summary, elapsedMs);
    });

    InfoModel &info = core_.info();
    links_.connect(&info, &InfoModel::statusTextChanged, labStatus, &QLabel::setText);
    links_.connect(&info, &InfoModel::musicTitleChanged, labMusicTitle, &QLabel::setText);
    links_.connect(&info, &InfoModel::musicInfoChanged, labMusicInfo, &QLabel::setText);
    links_.connect(&info, &InfoModel::durationTimeChanged, labDurationTime, &QLabel::setText);
    links_.connect(&info, &InfoModel::currentTimeChanged, labCurrentTime, &QLabel::setText);
    links_.connect(&core_, &ApplicationCore::convertingLookChanged, this, [this](bool converting) {
        if (converting)
            convertingLook_->Enter();
        else
            convertingLook_->Leave();
    });
    links_.connect(&core_, &ApplicationCore::repaintRequested, this, [this] { repaint(); });
    // Add opens where the user last added from.
    links_.on(&core_, &ApplicationCore::optionsChanged, this, [this] { lists_->setAddFolder(options().AddDir); });
    links_.bind(lists_->addFolderChanged, [this](const QString &folder) { core_.SetAddFolder(folder); });
    // Files handed over or dropped while playing or converting come in once the window is idle
    // again (after the step that made it idle has finished).
    links_.on(&core_, &ApplicationCore::activityStateChanged, this, [this](int32_t activity) {
        if (activity == asIdle && lists_->HasWaitingPaths())
            QTimer::singleShot(0, this, [this] { ErrorReport::run([this] { addWaitingPaths(); }); });
    });
    links_.connect(&core_, &ApplicationCore::menuSkinApplied, this, &TMainFrm::ApplyMenuSkin);
    links_.connect(&core_, &ApplicationCore::buttonSoundsApplied, this, &TMainFrm::ApplyButtonSounds);
    links_.connect(&core_, &ApplicationCore::terminateRequested, this, &TMainFrm::terminateRequested);
    links_.connect(&core_, &ApplicationCore::positionSliderReset, this, [this] {
        prgPlay->setValue(0);
        prgPlay->setEnabled(false);
    });
    links_.bind(button("btnConvert")->OnClick, [this](TepMorphButton *) { btnConvertClick(); });
}

void TMainFrm::btnConvertClick() { core_.btnConvertClick(); }

void TMainFrm::addWaitingPaths()
{
    const int added = lists_->AddWaitingPaths();
    if (added > 0)
        core_.info().setStatusText(PrefixReady + lists_->WaitingPathsNote(added));
}

void TMainFrm::createPlayer()
{
    prgPlayPort_ = std::make_unique<BmpSliderPort>(*prgPlay);
    trkVolumePort_ = std::make_unique<BmpSliderPort>(*trkVolume);
    playerWindow_ = std::make_unique<MainPlayerWindow>(*lists_, *prgPlayPort_, btnMp3Wav, btnWavMp3);
    core_.attachPlayer(playerWindow_.get(), trkVolumePort_.get());

    auto wire = [this](const char *name, void (TMainFrm::*handler)()) {
        links_.bind(button(name)->OnClick, [this, handler](TepMorphButton *) { (this->*handler)(); });
    };
    wire("btnPlay", &TMainFrm::btnPlayClick);
    wire("btnPause", &TMainFrm::btnPauseClick);
    wire("btnStop", &TMainFrm::btnStopClick);
    wire("btnNext", &TMainFrm::btnNextClick);
    wire("btnPrevious", &TMainFrm::btnPreviousClick);
    links_.bind(prgPlayPort_->OnMouseDown, [this] { prgPlayMouseDown(); });
    links_.bind(prgPlayPort_->OnMouseUp, [this] { prgPlayMouseUp(); });
    links_.bind(trkVolumePort_->OnMouseUp, [this] { trkVolumeMouseUp(); });
    // A move by a key, the wheel or an assistive tool goes through the same handlers as a press
    // and release of the mouse: the position seeks as a released drag does, the volume is written.
    links_.bind(prgPlay->OnStepStart, [this](TepBMPSlider *) { prgPlayMouseDown(); });
    links_.bind(prgPlay->OnStepEnd, [this](TepBMPSlider *) { prgPlayMouseUp(); });
    links_.bind(trkVolume->OnStepEnd, [this](TepBMPSlider *) { trkVolumeMouseUp(); });
}

void TMainFrm::btnPlayClick() { player().btnPlayClick(); }
void TMainFrm::btnPauseClick() { player().btnPauseClick(); }
void TMainFrm::btnStopClick() { player().btnStopClick(); }
void TMainFrm::btnNextClick() { player().btnNextClick(); }
void TMainFrm::btnPreviousClick() { player().btnPreviousClick(); }
void TMainFrm::prgPlayMouseDown() { player().prgPlayMouseDown(); }
void TMainFrm::prgPlayMouseUp() { player().prgPlayMouseUp(); }
void TMainFrm::trkVolumeMouseUp() { volume().trkVolumeMouseUp(); }
void TMainFrm::MixerMixerChange() { volume().MixerMixerChange(); }

void TMainFrm::setDialogs(TOptionsFrm *options, TAboutFrm *about)
{
    optionsFrm_ = options;
    aboutFrm_ = about;
}

TepMorphButton *TMainFrm::button(const QString &name) const
{
    auto found = buttons_.find(name);
    return found == buttons_.end() ? nullptr : found->second;
}

QWidget *TMainFrm::control(const QString &name) const
{
    if (TepMorphButton *b = button(name))
        return b;
    return findChild<QWidget *>(name);
}

void TMainFrm::createKeyboard()
{
    focusMark = new TSkinFocusMark(this);
    for (const std::vector<const char *> &stop : mainFocusOrder()) {
        std::vector<QWidget *> controls;
        for (const char *name : stop)
            controls.push_back(control(QString::fromLatin1(name)));
        focusCycle_.addStop(controls);
    }
    for (const ButtonPlace &place : mainButtonPlaces())
        focusMark->track(button(place.name), buttonFace(place));
    focusMark->track(btnMp3Wav, tabOutline(TabMp3WavRect));
    focusMark->track(btnWavMp3, tabOutline(TabWavMp3Rect));
    QPainterPath panel;
    panel.addRoundedRect(listPanelRect(), ListPanelRadius, ListPanelRadius);
    focusMark->track(lstMp3Wav, panel);
    focusMark->track(lstWavMp3, panel);
    focusMark->track(prgPlay, sliderOutline(PlaySliderRect, PlayThumbSize));
    focusMark->track(trkVolume, sliderOutline(VolumeSliderRect, VolumeThumbSize));
    createShortcuts();
    nameControls();
}

void TMainFrm::createShortcuts()
{
    struct Shortcut {
        QList<QKeySequence> keys;
        const char *shown; // in the tooltips of the controls it presses
        std::vector<const char *> shownOn;
        std::function<void()> run;
    };
    auto press = [this](const char *name) { return [this, name] { pressControl(name); }; };
    const Shortcut shortcuts[] = {
        {{Qt::Key_Space}, "Space", {"btnPlay", "btnPause"}, [this] { playPauseKey(); }},
        {{Qt::CTRL | Qt::Key_O}, "Ctrl+O", {"btnAdd"}, press("btnAdd")},
        {{Qt::Key_Delete}, "Delete", {"btnRemove"}, press("btnRemove")},
        {{Qt::CTRL | Qt::Key_A}, "Ctrl+A", {}, [this] { checkAllKey(); }},
        {{Qt::CTRL | Qt::Key_Return, Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Enter},
         "Ctrl+Enter",
         {"btnConvert"},
         press("btnConvert")},
        {{Qt::CTRL | Qt::Key_Comma}, "Ctrl+,", {"btnOptions"}, press("btnOptions")},
        {{Qt::Key_F1}, "F1", {"btnHelp", "btnSysHelp"}, [this] { metHelpClick(); }},
        {{Qt::CTRL | Qt::Key_Q}, "Ctrl+Q", {"btnExit", "btnSysExit"}, press("btnExit")},
        {{Qt::ALT | Qt::Key_Left}, "Alt+Left", {"btnPrevious"}, press("btnPrevious")},
        {{Qt::ALT | Qt::Key_Right}, "Alt+Right", {"btnNext"}, press("btnNext")},
        {{Qt::CTRL | Qt::Key_1}, "Ctrl+1", {"btnMp3Wav"}, press("btnMp3Wav")},
        {{Qt::CTRL | Qt::Key_2}, "Ctrl+2", {"btnWavMp3"}, press("btnWavMp3")},
        {{Qt::SHIFT | Qt::Key_F10, Qt::Key_Menu}, "Shift+F10", {}, [this] { popUpMenuKey(); }},
    };
    for (const Shortcut &shortcut : shortcuts) {
        auto *action = new QAction(this);
        action->setShortcuts(shortcut.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        links_.on(action, &QAction::triggered, this, shortcut.run);
        addAction(action);
        const QString shown = QString::fromLatin1(shortcut.shown);
        for (const char *name : shortcut.shownOn) {
            if (TepMorphButton *b = button(name))
                b->setShortcutText(shown);
            else if (auto *tab = qobject_cast<TTabButton *>(control(name)))
                tab->setShortcutText(shown);
        }
    }
    // The lists' hint tells the keyboard's way to their pop-up menu too.
    for (TCheckListBox *l : {lstMp3Wav, lstWavMp3})
        l->setToolTip(QString::fromLatin1(TConversionLists::ListHint) + " (Shift+F10)");
}

void TMainFrm::nameControls()
{
    for (const ControlName &name : mainControlNames())
        control(QString::fromLatin1(name.control))->setAccessibleName(QString::fromLatin1(name.name));
}

void TMainFrm::pressControl(const char *name)
{
    if (TepMorphButton *b = button(name))
        b->click();
    else if (auto *tab = qobject_cast<QAbstractButton *>(control(name)))
        tab->click(); // a disabled tab takes no click, from the mouse or the keyboard
}

void TMainFrm::playPauseKey()
{
    const bool running = state().ActivityState == asPlaying && !player().IsPaused();
    pressControl(running ? "btnPause" : "btnPlay");
}

void TMainFrm::checkAllKey()
{
    // The pop-up menu's command, and only when the menu would open.
    if (lists_->selectMenuEnabled())
        lists_->metCheckAllClick();
}

void TMainFrm::popUpMenuKey()
{
    QWidget *focused = focusWidget();
    if (focused == button("btnHelp") || focused == button("btnSysHelp")) {
        btnHelpMouseUp(focused->mapToGlobal(focused->rect().bottomLeft()));
        return;
    }
    // As a right click on the list's current file (or its top when it has none) would.
    TCheckListBox &l = lists_->activeList();
    const QRect row = l.visualRect(l.currentIndex());
    const QPoint at = row.isValid() ? row.bottomLeft() + QPoint(16, 0) : QPoint(16, 16);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, l.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(l.viewport(), &menuKey);
}

bool TMainFrm::focusNextPrevChild(bool next)
{
    QWidget *from = focusWidget();
    QWidget *to = nullptr;
    Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    if (from && from != this && !FocusCycle::canTakeFocus(from)) {
        // Not the user's Tab: the focused control is being hidden or disabled (the list behind
        // a tab, the tabs while playing), and the focus moves on by itself.
        to = focusCycle_.replacement(from);
        reason = Qt::OtherFocusReason;
    } else {
        to = focusCycle_.next(from, next);
    }
    if (!to)
        return false;
    FocusCycle::focus(to, reason);
    return true;
}

void TMainFrm::createSkin()
{
    const qreal ratio = devicePixelRatioF();
    sknBack = new TSkinImage("sknBack", this);
    sknBack->setGeometry(0, 0, MainClientWidth, MainClientHeight);
    sknBack->setPicture(skin::picture(QStringLiteral("back"), ratio));
    links_.bind(sknBack->OnMouseMove, [this](TSkinImage *, Qt::MouseButtons buttons, QPoint at, QPoint globalPos) {
        if (pressedThrough_)
            forwardMouse(QEvent::MouseMove, Qt::NoButton, buttons, globalPos);
        else if (drag_->pressed() && (buttons & Qt::LeftButton))
            drag_->move(globalPos);
        else
            sknBackMouseMove(at.x(), at.y());
    });
    links_.bind(sknBack->OnMouseDown, [this](TSkinImage *, Qt::MouseButton b, QPoint, QPoint globalPos) {
        sknBackMouseDown(b, globalPos);
    });
    links_.bind(sknBack->OnMouseUp, [this](TSkinImage *, Qt::MouseButton b, QPoint, QPoint globalPos) {
        if (pressedThrough_ && b == Qt::LeftButton) {
            forwardMouse(QEvent::MouseButtonRelease, b, Qt::NoButton, globalPos);
            pressedThrough_ = nullptr;
        }
        drag_->release();
    });
    drag_ = std::make_unique<WindowDrag>(*this);
    // The outline is always cut from the skin at one pixel per client pixel.
    sknShaper = new TDIBFormShaper(this);
    sknShaper->setObjectName("sknShaper");
    sknShaper->setActive(false);
    sknShaper->setTransparentMode(tmAuto);
    sknShaper->setBitmap(skin::backBitmap());
    sknShaper->setActive(true);
}

void TMainFrm::createSliders()
{
    const qreal ratio = devicePixelRatioF();
    auto slider = [&](const char *name, QRect place, TSliderOrientation orientation) {
        auto *s = new TepBMPSlider(this);
        s->setObjectName(name);
        s->setOrientation(orientation);
        s->setImageHThumb(skin::picture(QStringLiteral("thumb-h"), ratio));
        s->setImageVThumb(skin::picture(QStringLiteral("thumb-v"), ratio));
        s->setGeometry(place);
        s->setRange(0, 100);
        s->setIncrement(10);
        s->setOptions(soSmooth);
        s->setTransparent(true);
        s->setValue(0);
        return s;
    };
    prgPlay = slider("prgPlay", PlaySliderRect, soHorizontal);
    prgPlay->setEnabled(false);
    trkVolume = slider("trkVolume", VolumeSliderRect, soVertical);
}

void TMainFrm::createButtons()
{
    wavSwitch = new TepWavePlayer("wavSwitch", this);
    wavClick = new TepWavePlayer("wavClick", this);
    for (TepWavePlayer *sound : {wavSwitch, wavClick}) {
        sound->setWave(skin::sound(sound->objectName()));
        sound->setOptions(wpoAsync);
    }
    const qreal ratio = devicePixelRatioF();
    for (const ButtonPlace &place : mainButtonPlaces()) {
        const QString name = QString::fromLatin1(place.name);
        auto *b = new TepMorphButton(name, this);
        b->setGeometry(place.rect);
        b->setHint(QString::fromLatin1(place.hint));
        b->setTransparent(true);
        b->setInterval(1);
        b->setUpGlyph(skin::picture(name + "-up", ratio));
        b->setDownGlyph(skin::picture(name + "-down", ratio));
        b->setActiveGlyph(skin::picture(name + "-active", ratio));
        b->setGlyphsTransparent(name == "btnOptions");
        // Both sounds until the options say otherwise.
        b->setActiveSound(wavSwitch);
        b->setClickSound(wavClick);
        // The button the mouse has left hides again, showing the skin's picture of it, unless the
        // keyboard is on it; the one the keyboard leaves hides unless the mouse is over it. A
        // menu or another window taking the focus for a while leaves it as it is.
        links_.bind(b->OnMouseLeave, [](TepMorphButton *sender) {
            if (sender->window()->focusWidget() != sender)
                sender->setVisible(false);
        });
        links_.bind(b->OnExit, [](TepMorphButton *sender, Qt::FocusReason reason) {
            if (!sender->mouseInside() && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                sender->setVisible(false);
        });
        buttons_[name] = b;
    }
    auto onClick = [this](const char *name, void (TMainFrm::*handler)()) {
        links_.bind(button(name)->OnClick, [this, handler](TepMorphButton *) { (this->*handler)(); });
    };
    onClick("btnExit", &TMainFrm::btnExitClick);
    onClick("btnSysExit", &TMainFrm::btnExitClick);
    onClick("btnMinimize", &TMainFrm::btnMinimizeClick);
    onClick("btnSysMinimize", &TMainFrm::btnMinimizeClick);
    onClick("btnOptions", &TMainFrm::btnOptionsClick);
    onClick("btnAdd", &TMainFrm::btnAddClick);
    onClick("btnRemove", &TMainFrm::btnRemoveClick);
    onClick("btnMoveUp", &TMainFrm::btnMoveUpClick);
    onClick("btnMoveDown", &TMainFrm::btnMoveDownClick);
    onClick("btnOpen", &TMainFrm::btnOpenClick);
    onClick("btnSave", &TMainFrm::btnSaveClick);
    for (const char *help : {"btnHelp", "btnSysHelp"})
        links_.bind(button(help)->OnMouseUp, [this](TepMorphButton *, Qt::MouseButton, QPoint, QPoint globalPos) {
            btnHelpMouseUp(globalPos);
        });
}

TepMorphButton *TMainFrm::buttonAt(QPoint at)
{
    for (const ButtonPlace &place : mainButtonPlaces())
        // Left + Width and Top + Height lie outside, as QRect::contains counts them.
        if (place.rect.contains(at))
            return button(place.name);
    return nullptr;
}

void TMainFrm::sknBackMouseMove(int X, int Y)
{
    // Shown once the move has been delivered: Qt then counts the button, not the skin, as the
    // widget under the mouse, and tells it when the mouse leaves.
    if (TepMorphButton *b = buttonAt(QPoint(X, Y)))
        QMetaObject::invokeMethod(b, [b] { b->setVisible(true); }, Qt::QueuedConnection);
}

void TMainFrm::sknBackMouseDown(Qt::MouseButton mouseButton, QPoint globalPos)
{
    if (mouseButton != Qt::LeftButton)
        return;
    // A press on a button's picture is the button's own press, also when the button is hidden
    // because a dialog took the pointer and no move has shown it again: the skin hands the
    // press, the moves and the release on to it.
    if (TepMorphButton *b = buttonAt(mapFromGlobal(globalPos)); b && b->isEnabled()) {
        pressedThrough_ = b;
        b->setVisible(true);
        forwardMouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, globalPos);
        return;
    }
    drag_->press(globalPos);
}

void TMainFrm::forwardMouse(QEvent::Type type, Qt::MouseButton mouseButton, Qt::MouseButtons held, QPoint globalPos)
{
    QPointer<TepMorphButton> target = pressedThrough_;
    if (!target)
        return;
    QMouseEvent event(type, target->mapFromGlobal(QPointF(globalPos)), QPointF(globalPos), mouseButton, held,
                      QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(target, &event);
}

void TMainFrm::createTabs()
{
    btnMp3Wav = new TTabButton(QStringLiteral("MP3 to WAV"), this);
    btnMp3Wav->setObjectName("btnMp3Wav");
    btnMp3Wav->setGeometry(TabMp3WavRect);
    btnWavMp3 = new TTabButton(QStringLiteral("WAV to MP3"), this);
    btnWavMp3->setObjectName("btnWavMp3");
    btnWavMp3->setGeometry(TabWavMp3Rect);
}

void TMainFrm::createLists()
{
    lstMp3Wav = new TCheckListBox(listArea);
    lstMp3Wav->setObjectName("lstMp3Wav");
    lstWavMp3 = new TCheckListBox(listArea);
    lstWavMp3->setObjectName("lstWavMp3");
    for (TCheckListBox *l : {lstMp3Wav, lstWavMp3})
        l->setGeometry(listArea->rect());
    btnMp3Wav->setPage(lstMp3Wav);
    btnWavMp3->setPage(lstWavMp3);
    // The lists colour the tabs and lay the active list in front.
    lists_ = std::make_unique<TConversionLists>(state(), context(),
                                                ListControls{lstMp3Wav, lstWavMp3, btnMp3Wav, btnWavMp3}, this);
    links_.bind(lists_->repaintWindow, [this] { repaint(); });
    // The tabs click whatever the button sound options say.
    links_.bind(lists_->playClickSound, [this] { wavClick->Play(); });
    menSelect = lists_->menSelect();
    playLists_ = std::make_unique<TPlayLists>(*lists_, state(), options(), context());
    // Files and folders dropped from the file manager are added as Add adds them.
    new FileDropTarget(listArea, [this](const QStringList &paths) { ErrorReport::run([&] { lists_->AddPaths(paths); }); });

    auto wire = [this](QAbstractButton *b, void (TMainFrm::*handler)()) {
        links_.on(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    wire(btnMp3Wav, &TMainFrm::btnMp3WavClick);
    wire(btnWavMp3, &TMainFrm::btnWavMp3Click);
    // A double-click on a row, or Enter, plays that row.
    for (TCheckListBox *l : {lstMp3Wav, lstWavMp3})
        links_.on(l, &QAbstractItemView::activated, this, [this](const QModelIndex &index) { player().PlayRow(index.row()); });
    // The lists lie on the skin's dark panel.
    for (TCheckListBox *l : {lstMp3Wav, lstWavMp3}) {
        l->setFrameShape(QFrame::NoFrame);
        l->setStyleSheet(QStringLiteral("QListView { background: transparent; color: #e6eef8; outline: none; }"
                                        "QListView::item { padding: 1px 2px; }"
                                        "QListView::item:selected { background: rgba(90, 160, 255, 120); color: #ffffff; }"
                                        "QListView::indicator { width: 11px; height: 11px; border: 1px solid #6f93c2;"
                                        " border-radius: 2px; background: #0e1a2c; }"
                                        "QListView::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5,"
                                        " radius:0.5, fx:0.4, fy:0.4, stop:0 #bfe0ff, stop:0.55 #5aa0ff, stop:0.6 #0e1a2c);"
                                        " border-color: #9cc8ff; }"
                                        "QListView::indicator:disabled { border-color: #3f5576; }"));
    }
}

void TMainFrm::createLabels()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    auto label = [&](const char *name, const char *text, QRect rect) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(name);
        l->setFont(font);
        l->setStyleSheet("color: rgb(102, 94, 85); background: transparent;");
        l->setGeometry(rect);
        // The skin under a label still takes the mouse: hovering and dragging work there too.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        return l;
    };
    // Three lines on the skin's information display.
    const QPoint at = InfoDisplayRect.topLeft() + QPoint(6, 2);
    labStatus = label("labStatus", "Ready... Show current status here.", QRect(at, QSize(274, 13)));
    labMusicTitle = label("labMusicTitle", "Show player current status here.", QRect(at, QSize(274, 13)));
    labMusicTitle->setVisible(false);
    labMusicBitrate = label("labMusicBitrate", "Info:", QRect(at + QPoint(0, 12), QSize(25, 13)));
    labMusicInfo = label("labMusicInfo", "Show current music format information here.",
                         QRect(at + QPoint(25, 12), QSize(233, 13)));
    Label1 = label("Label1", "Len:", QRect(at + QPoint(0, 24), QSize(25, 13)));
    labDurationTime = label("labDurationTime", "00:00:00", QRect(at + QPoint(25, 24), QSize(58, 13)));
    labCurrentTimeText = label("labCurrentTimeText", "Pos:", QRect(at + QPoint(92, 24), QSize(25, 13)));
    labCurrentTime = label("labCurrentTime", "00:00:00", QRect(at + QPoint(117, 24), QSize(58, 13)));
    labBatchProgress = label("labBatchProgress", "", QRect(at + QPoint(178, 24), QSize(96, 13)));
    labBatchProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labBatchProgress->setVisible(false);
    // Its tooltip says it in full.
    labBatchProgress->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TMainFrm::createHelpMenu()
{
    menHelp = new QMenu(this);
    menHelp->setObjectName("menHelp");
    QAction *metHelp = menHelp->addAction(QStringLiteral("&Help"));
    metHelp->setObjectName("metHelp");
    menHelp->addSeparator();
    QAction *metHomePage = menHelp->addAction(QStringLiteral("&Home Page"));
    metHomePage->setObjectName("metHomePage");
    menHelp->addSeparator();
    QAction *metAbout = menHelp->addAction(QStringLiteral("&About..."));
    metAbout->setObjectName("metAbout");
    links_.on(metHelp, &QAction::triggered, this, [this] { metHelpClick(); });
    links_.on(metHomePage, &QAction::triggered, this, [this] { metHomePageClick(); });
    links_.on(metAbout, &QAction::triggered, this, [this] { metAboutClick(); });
}

void TMainFrm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    ErrorReport::run([this] { FormShow(); });
    // The keyboard starts in the list in front, once the last playlist has chosen it.
    lists_->activeList().setFocus(Qt::OtherFocusReason);
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    // Closing by the system's command ends the program without saving the lists; the window's
    // place is kept.
    if (shown_) {
        RememberPlace();
        core_.StoreWindowPosition();
    }
    event->accept();
}

void TMainFrm::FormShow()
{
    core_.StartUp();
    PlaceWindow();
    openedAt_ = pos();
}

void TMainFrm::RememberPlace()
{
    if (pos() != openedAt_)
        core_.SetWindowPosition(x(), y());
}

void TMainFrm::PlaceWindow()
{
    const ProgramOptions &o = options();
    if (o.WindowLeft == ProgramOptions::NoWindowPosition || o.WindowTop == ProgramOptions::NoWindowPosition)
        return; // centred, as it opened
    const QRect wanted(QPoint(o.WindowLeft, o.WindowTop), size());
    // Only where enough of it shows on a screen to grab it again (a screen unplugged since, a
    // smaller resolution): otherwise it stays centred.
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect seen = screen->availableGeometry().intersected(wanted);
        if (seen.width() >= 100 && seen.height() >= 60) {
            move(wanted.topLeft());
            return;
        }
    }
}

void TMainFrm::btnExitClick()
{
    RememberPlace();
    core_.Exit();
}

void TMainFrm::btnMinimizeClick() { showMinimized(); }

void TMainFrm::btnOptionsClick()
{
    if (optionsFrm_)
        optionsFrm_->exec();
}

void TMainFrm::btnHelpMouseUp(QPoint globalPos) { menHelp->popup(globalPos); }

// The help page is installed beside the program, which is not the program folder of an installed copy.
void TMainFrm::metHelpClick() { context().shell.openFile(context().libraryFolder + "kestrel.html"); }

void TMainFrm::metHomePageClick() { context().shell.openAddress(QString::fromLatin1(HomePage)); }

void TMainFrm::metAboutClick()
{
    if (aboutFrm_)
        aboutFrm_->exec();
}

void TMainFrm::btnMp3WavClick() { lists_->btnMp3WavClick(); }
void TMainFrm::btnWavMp3Click() { lists_->btnWavMp3Click(); }
void TMainFrm::btnAddClick() { lists_->btnAddClick(); }
void TMainFrm::btnRemoveClick() { lists_->btnRemoveClick(); }
void TMainFrm::btnMoveUpClick() { lists_->btnMoveUpClick(); }
void TMainFrm::btnMoveDownClick() { lists_->btnMoveDownClick(); }
void TMainFrm::btnOpenClick() { playLists_->btnOpenClick(); }
void TMainFrm::btnSaveClick() { playLists_->btnSaveClick(); }

void TMainFrm::ApplyMenuSkin(int32_t skin) { tb::ApplyMenuSkin(skin, {menHelp, menSelect}); }

void TMainFrm::ApplyButtonSounds(bool activeSnd, bool clickSnd)
{
    for (const ButtonPlace &place : mainButtonPlaces()) {
        TepMorphButton *b = button(place.name);
        b->setActiveSound(activeSnd ? wavSwitch : nullptr);
        b->setClickSound(clickSnd ? wavClick : nullptr);
    }
}

} // namespace tb
