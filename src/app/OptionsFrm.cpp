/*
 * Builds the options dialog's controls in four groups inside the skinned frame suiForm, then wires
 * their signals through links_, so an exception leaving a handler is reported there. Each showing
 * that the window system did not cause reloads every control from options_ in FormShow. While the
 * user edits, the sliders, the Normalizing box and Reset send their levels to effects_ as a
 * preview, and the skin box re-themes the dialog. OK copies every control back into options_,
 * writes the settings file, and applies the menu skin, equalizer and button sounds only after that
 * write. Cancel just rejects, without touching options_.
 */
#include "OptionsFrm.h"

#include "platform/ErrorReport.h"
#include "platform/FileSystem.h"
#include "settings/BigIniFile.h"
#include "toolkit/Themes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace tb {

// In each of these lists the position of an item is the index stored in ProgramOptions; for
// example, OutputMode 1 shows "Overwrite" and Skin 0 shows "DeepBlue".
const QStringList TOptionsFrm::OutputModeTexts{"Ask me", "Overwrite", "Skip"};
const QStringList TOptionsFrm::SkinTexts{"DeepBlue", "BlueGlass", "MacOS", "Protein", "WinXP"};
// Mp3Bitrate holds the index, not the number: index 8 shows "128", index 13 shows "320".
const QStringList TOptionsFrm::Mp3BitrateTexts{"32", "40", "48", "56", "64", "80", "96",
                                               "112", "128", "160", "192", "224", "256", "320"};
const QStringList TOptionsFrm::Mp3StereoTexts{"MONO", "STEREO", "J STEREO", "DUALCHANNEL"};
const QStringList TOptionsFrm::Mp3RateModeTexts{"Constant bitrate", "Variable bitrate", "Average bitrate"};
// LAME's presets with the mean bitrates it gives music.
const QStringList TOptionsFrm::Mp3VbrQualityTexts{
    QString::fromUtf8("V0 (best, \u2248245 kbit/s)"), QString::fromUtf8("V1 (\u2248225 kbit/s)"),
    QString::fromUtf8("V2 (\u2248190 kbit/s)"),       QString::fromUtf8("V3 (\u2248175 kbit/s)"),
    QString::fromUtf8("V4 (\u2248165 kbit/s)"),       QString::fromUtf8("V5 (\u2248130 kbit/s)"),
    QString::fromUtf8("V6 (\u2248115 kbit/s)"),       QString::fromUtf8("V7 (\u2248100 kbit/s)"),
    QString::fromUtf8("V8 (\u224885 kbit/s)"),        QString::fromUtf8("V9 (smallest, \u224865 kbit/s)")};

// Index 0 is "All cores" and index n is n jobs, so a stored Jobs value selects the item with its
// own number.
QStringList TOptionsFrm::JobsTexts(int32_t stored)
{
    QStringList texts{QStringLiteral("All cores")};
    // The larger of the core count and the stored value, so a value saved on a machine with more
    // cores still has an item: stored 12 on 8 cores gives "All cores" plus 1 to 12, 13 items. A
    // negative stored value falls back to the core count.
    const int most = std::max(QThread::idealThreadCount(), int(stored));
    for (int n = 1; n <= most; ++n)
        texts << QString::number(n);
    return texts;
}

namespace {

// Each helper creates its control under parent, which owns it as a Qt child, and sets the object
// name the dialog's members use.
QCheckBox *checkBox(const char *name, const char *text, QWidget *parent)
{
    auto *box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    return box;
}

QComboBox *comboBox(const char *name, const QStringList &texts, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(texts);
    return box;
}

QPushButton *pushButton(const char *name, const char *text, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(name);
    return button;
}

QLabel *label(const char *text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    // The buddy links the label to the control it names; cbxMp3RateModeChange later moves
    // labMp3Rate's buddy between the two rate lists.
    l->setBuddy(buddy);
    return l;
}

// An index outside the list shows no selection.
void setComboIndex(QComboBox *box, int32_t index)
{
    // For example, a stored Skin of 7 with five items gives -1, an empty box, and OK then reads -1
    // back from currentIndex.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

} // namespace

TOptionsFrm::TOptionsFrm(ProgramOptions &options, AppContext &context, OptionsEffects &effects, QWidget *parent)
    : QDialog(parent), options_(options), context_(context), effects_(effects)
{
    setObjectName("OptionsFrm");
    setWindowTitle(QStringLiteral("Options"));

    // The outer layout has zero margins, so the skinned frame fills the whole dialog.
    suiForm = new QFrame(this);
    suiForm->setObjectName("suiForm");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(suiForm);

    // These calls must come before the layout and the wiring below, which use the group boxes,
    // btnReset, trkVolLevel and the other pointers they set; before them those pointers are still
    // null.
    createGeneral();
    createDecoder();
    createEncoder();
    createDirectory();
    btnOK = pushButton("btnOK", "&OK", suiForm);
    btnOK->setDefault(true);
    btnCancel = pushButton("btnCancel", "&Cancel", suiForm);

    // General on the left; the decoder and encoder settings beside it, one over the other.
    auto *right = new QVBoxLayout;
    // Stretch 1 gives the decoder group the spare height; the encoder group keeps its natural
    // size.
    right->addWidget(grpDecoder, 1);
    right->addWidget(grpEncoder);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(grpGeneral, 1);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *form = new QVBoxLayout(suiForm);
    form->setContentsMargins(6, 4, 6, 8);
    form->setSpacing(4);
    // The top row takes the spare height, and the stretch before the buttons keeps OK and Cancel
    // at the bottom.
    form->addLayout(top, 1);
    form->addWidget(grpDirectory);
    form->addStretch();
    form->addLayout(buttons);

    // A failure leaving a handler (a settings file that cannot be written, a decoder library that
    // cannot be loaded) is reported by the link, so it never passes through Qt's own code.
    auto wire = [this](auto *control, auto signal, void (TOptionsFrm::*handler)()) {
        links_.on(control, signal, this, [this, handler] { (this->*handler)(); });
    };
    wire(btnOK, &QPushButton::clicked, &TOptionsFrm::btnOKClick);
    // Cancel goes straight to reject, without a handler, so options_ keeps its values.
    links_.on(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    wire(btnReset, &QPushButton::clicked, &TOptionsFrm::btnResetClick);
    // activated fires only when the user picks an item, not on FormShow's setCurrentIndex, so
    // FormShow themes each showing itself.
    wire(cbxSkin, &QComboBox::activated, &TOptionsFrm::cbxSkinClick);
    wire(btnBrowseMp3Dir, &QPushButton::clicked, &TOptionsFrm::btnBrowseMp3DirClick);
    wire(btnBrowseWavDir, &QPushButton::clicked, &TOptionsFrm::btnBrowseWavDirClick);
    wire(chkNormalizing, &QCheckBox::clicked, &TOptionsFrm::chkNormalizingClick);
    // currentIndexChanged also fires when FormShow sets the index, but FormShow calls the handler
    // anyway for the case where the index does not change.
    wire(cbxMp3RateMode, &QComboBox::currentIndexChanged, &TOptionsFrm::cbxMp3RateModeChange);
    // Any slider's move runs the same handler, which reads all eight; setSlider blocks this signal
    // and calls the handler itself.
    for (QSlider *slider : trkVolLevel)
        wire(slider, &QSlider::valueChanged, &TOptionsFrm::trkVolLevelChange);

    // A narrow face, so the long check box texts fit beside the equalizer. Set on every control,
    // since the theme's style sheet keeps a parent's font from reaching its children.
    QFont narrow = font();
    narrow.setFamilies({"DejaVu Sans Condensed", "Liberation Sans Narrow", "Arial Narrow"});
    narrow.setPixelSize(12);
    // findChildren searches the whole tree, so the labels and the controls inside the group boxes
    // are included; a control created after this loop would not get the font.
    for (QWidget *control : suiForm->findChildren<QWidget *>())
        control->setFont(narrow);

    // The theme it wears until the options choose one.
    ApplyDialogSkin(*suiForm, 0);
    setFixedSize(FormWidth, FormHeight);
}

void TOptionsFrm::createGeneral()
{
    grpGeneral = new QGroupBox(QStringLiteral("General"), suiForm);
    grpGeneral->setObjectName("grpGeneral");
    chkActiveSnd = checkBox("chkActiveSnd", "Enabled button actived sound", grpGeneral);
    chkClickSnd = checkBox("chkClickSnd", "Enabled button clicked sound", grpGeneral);
    chkPlayCycle = checkBox("chkPlayCycle", "Play files in a cycle.", grpGeneral);
    chkOurMp3Player = checkBox("chkOurMp3Player", "Use our MP3/WAV player", grpGeneral);
    chkDoneOpenDir = checkBox("chkDoneOpenDir", "Open directory when done converting", grpGeneral);
    cbxOutputMode = comboBox("cbxOutputMode", OutputModeTexts, grpGeneral);
    cbxSkin = comboBox("cbxSkin", SkinTexts, grpGeneral);
    // A placeholder list built without a stored value; FormShow rebuilds it from options_.Jobs on
    // every showing.
    cbxJobs = comboBox("cbxJobs", JobsTexts(0), grpGeneral);

    auto *column = new QVBoxLayout(grpGeneral);
    column->setSpacing(3);
    for (QCheckBox *box : {chkActiveSnd, chkClickSnd, chkPlayCycle, chkOurMp3Player, chkDoneOpenDir})
        column->addWidget(box);
    column->addStretch();
    column->addWidget(label("Convert at once:", cbxJobs, grpGeneral));
    column->addWidget(cbxJobs);
    column->addSpacing(4);
    column->addWidget(label("If output file has existed:", cbxOutputMode, grpGeneral));
    column->addWidget(cbxOutputMode);
    column->addSpacing(4);
    column->addWidget(label("Dialog form skin:", cbxSkin, grpGeneral));
    column->addWidget(cbxSkin);
}

void TOptionsFrm::createDecoder()
{
    grpDecoder = new QGroupBox(QStringLiteral("Decoder Settings"), suiForm);
    grpDecoder->setObjectName("grpDecoder");
    chkNormalizing = checkBox("chkNormalizing", "Enabled Normalizing", grpDecoder);
    btnReset = pushButton("btnReset", "&Reset", grpDecoder);

    auto *sliders = new QHBoxLayout;
    sliders->setSpacing(0);
    for (size_t i = 0; i < trkVolLevel.size(); ++i) {
        auto *slider = new QSlider(Qt::Vertical, grpDecoder);
        slider->setObjectName(QString("trkVolLevel%1").arg(i));
        // 0 to 100 with steps of 10; Reset puts each slider at 50, the middle.
        slider->setRange(0, 100);
        slider->setPageStep(10);
        // 0 at the top, 100 at the bottom; the Up key moves the handle up.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        trkVolLevel[i] = slider;
        sliders->addWidget(slider);
    }
    auto *resetRow = new QHBoxLayout;
    resetRow->addStretch();
    resetRow->addWidget(btnReset);

    auto *column = new QVBoxLayout(grpDecoder);
    column->setSpacing(4);
    column->addWidget(chkNormalizing);
    column->addLayout(sliders, 1);
    column->addLayout(resetRow);
}

void TOptionsFrm::createEncoder()
{
    grpEncoder = new QGroupBox(QStringLiteral("Encoder Settings"), suiForm);
    grpEncoder->setObjectName("grpEncoder");
    cbxMp3RateMode = comboBox("cbxMp3RateMode", Mp3RateModeTexts, grpEncoder);
    cbxMp3Bitrate = comboBox("cbxMp3Bitrate", Mp3BitrateTexts, grpEncoder);
    cbxMp3VbrQuality = comboBox("cbxMp3VbrQuality", Mp3VbrQualityTexts, grpEncoder);
    cbxMp3Stereo = comboBox("cbxMp3Stereo", Mp3StereoTexts, grpEncoder);
    // The column keeps its width: long item texts show in full in the opened list only.
    for (QComboBox *box : {cbxMp3RateMode, cbxMp3VbrQuality}) {
        // The closed box is sized for 12 characters, while the popup list is made wide enough for
        // its widest item plus 24 pixels.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 24);
    }
    auto *column = new QVBoxLayout(grpEncoder);
    column->setSpacing(3);
    column->addWidget(label("Mode:", cbxMp3RateMode, grpEncoder));
    column->addWidget(cbxMp3RateMode);
    // One place for the bitrate list (constant and average bitrate) or the quality (variable).
    labMp3Rate = label("MP3 bitrate:", cbxMp3Bitrate, grpEncoder);
    column->addWidget(labMp3Rate);
    // Both lists share one row; cbxMp3RateModeChange decides, by visibility, which of them shows.
    auto *rate = new QStackedLayout;
    rate->addWidget(cbxMp3Bitrate);
    rate->addWidget(cbxMp3VbrQuality);
    column->addLayout(rate);
    column->addWidget(label("Stereo:", cbxMp3Stereo, grpEncoder));
    column->addWidget(cbxMp3Stereo);
}

void TOptionsFrm::createDirectory()
{
    grpDirectory = new QGroupBox(QStringLiteral("Default Directory"), suiForm);
    grpDirectory->setObjectName("grpDirectory");
    edtMp3Dir = new QLineEdit(grpDirectory);
    edtMp3Dir->setObjectName("edtMp3Dir");
    edtWavDir = new QLineEdit(grpDirectory);
    edtWavDir->setObjectName("edtWavDir");
    btnBrowseMp3Dir = pushButton("btnBrowseMp3Dir", "&Browse", grpDirectory);
    btnBrowseWavDir = pushButton("btnBrowseWavDir", "&Browse", grpDirectory);
    auto *grid = new QGridLayout(grpDirectory);
    grid->setVerticalSpacing(4);
    int row = 0;
    // One row per folder: the label in column 0, the path in column 1, Browse in column 2; row
    // goes up after the Browse button is placed.
    for (auto [text, field, browse] : {std::tuple{"Save MP3 Files...", edtMp3Dir, btnBrowseMp3Dir},
                                       std::tuple{"Save Wav Files...", edtWavDir, btnBrowseWavDir}}) {
        // Only Browse changes a folder.
        field->setReadOnly(true);
        // The label's buddy is the Browse button, not the read-only field, since only Browse can
        // change the folder.
        grid->addWidget(label(text, browse, grpDirectory), row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(browse, row++, 2);
    }
    // Only the path column stretches, so the labels and buttons keep their widths.
    grid->setColumnStretch(1, 1);
}

void TOptionsFrm::showEvent(QShowEvent *event)
{
    // The base class runs first; FormShow goes through ErrorReport::run, like the wired handlers,
    // so a failure there is reported.
    QDialog::showEvent(event);
    // A window restored by the window system is not a new showing.
    if (!event->spontaneous())
        ErrorReport::run([this] { FormShow(); });
}

void TOptionsFrm::FormShow()
{
    // Loads every control from options_, so edits left by an earlier Cancel do not show again.
    chkActiveSnd->setChecked(options_.IsActiveSnd);
    chkClickSnd->setChecked(options_.IsClickSnd);
    chkPlayCycle->setChecked(options_.IsPlayCycle);
    chkOurMp3Player->setChecked(options_.IsOurMp3Player);
    chkDoneOpenDir->setChecked(options_.IsDoneOpenDir);
    chkNormalizing->setChecked(options_.IsNormalizing);
    setComboIndex(cbxOutputMode, options_.OutputMode);
    setComboIndex(cbxSkin, options_.Skin);
    setComboIndex(cbxMp3Bitrate, options_.Mp3Bitrate);
    setComboIndex(cbxMp3Stereo, options_.Mp3Stereo);
    {
        // The blocker keeps clear and addItems from emitting index changes while the item list is
        // rebuilt for the stored value.
        const QSignalBlocker quiet(cbxJobs);
        cbxJobs->clear();
        cbxJobs->addItems(JobsTexts(options_.Jobs));
    }
    // This comes after the rebuild so the index exists: Jobs 12 on an 8-core machine selects "12",
    // the thirteenth item.
    setComboIndex(cbxJobs, options_.Jobs);
    setComboIndex(cbxMp3RateMode, options_.Mp3RateMode);
    setComboIndex(cbxMp3VbrQuality, options_.Mp3VbrQuality);
    // Called directly, because the signal does not fire when the stored mode equals the index the
    // box already had.
    cbxMp3RateModeChange();
    edtMp3Dir->setText(options_.Mp3Dir);
    edtWavDir->setText(options_.WavDir);
    // Each setSlider previews the equalizer, so the eighth call leaves effects_ holding all eight
    // stored levels.
    for (size_t i = 0; i < trkVolLevel.size(); ++i)
        setSlider(i, options_.VolLevel[i]);
    // Re-themes the dialog with the stored skin, then fixes its size again.
    ApplyDialogSkin(*suiForm, options_.Skin);
    setFixedSize(FormWidth, FormHeight);
}

void TOptionsFrm::btnOKClick()
{
    {
        // The inner block makes the settings file object go out of scope before the effects are
        // applied below.
        TAppIniFile ini(context_.programFolder);
        options_.IsActiveSnd = chkActiveSnd->isChecked();
        options_.IsClickSnd = chkClickSnd->isChecked();
        options_.IsPlayCycle = chkPlayCycle->isChecked();
        options_.IsOurMp3Player = chkOurMp3Player->isChecked();
        options_.IsDoneOpenDir = chkDoneOpenDir->isChecked();
        options_.IsNormalizing = chkNormalizing->isChecked();
        options_.OutputMode = cbxOutputMode->currentIndex();
        options_.Skin = cbxSkin->currentIndex();
        options_.Mp3Bitrate = cbxMp3Bitrate->currentIndex();
        options_.Mp3Stereo = cbxMp3Stereo->currentIndex();
        // No selection (-1) becomes 0, "All cores".
        options_.Jobs = std::max(0, cbxJobs->currentIndex());
        options_.Mp3RateMode = cbxMp3RateMode->currentIndex();
        options_.Mp3VbrQuality = cbxMp3VbrQuality->currentIndex();
        options_.Mp3Dir = edtMp3Dir->text();
        options_.WavDir = edtWavDir->text();
        options_.VolLevel = sliderLevels();
        options_.Write(ini);
        // A failure to write ends the step here: the dialog stays open and nothing is applied.
        ini.UpdateFile();
    }
    // Reached only when the write above did not throw.
    effects_.ApplyMenuSkin(options_.Skin);
    effects_.ApplyEqualizer(options_.IsNormalizing, options_.VolLevel);
    effects_.ApplyButtonSounds(options_.IsActiveSnd, options_.IsClickSnd);
    accept();
}

void TOptionsFrm::btnResetClick()
{
    // Every slider goes to 50, each one previewing as it is set; then the levels are previewed
    // once more with the current Normalizing state.
    for (size_t i = 0; i < trkVolLevel.size(); ++i)
        setSlider(i, 50);
    effects_.ApplyEqualizer(chkNormalizing->isChecked(), sliderLevels());
}

// Only the dialog's theme changes here; options_.Skin changes on OK.
void TOptionsFrm::cbxSkinClick() { ApplyDialogSkin(*suiForm, cbxSkin->currentIndex()); }

void TOptionsFrm::btnBrowseMp3DirClick() { browseInto(edtMp3Dir); }

void TOptionsFrm::btnBrowseWavDirClick() { browseInto(edtWavDir); }

void TOptionsFrm::chkNormalizingClick() { effects_.ApplyEqualizer(chkNormalizing->isChecked(), sliderLevels()); }

void TOptionsFrm::cbxMp3RateModeChange()
{
    // Index 1 is "Variable bitrate". Constant (0), average (2) and no selection (-1) all show the
    // bitrate list.
    const bool variable = cbxMp3RateMode->currentIndex() == 1;
    cbxMp3Bitrate->setVisible(!variable);
    cbxMp3VbrQuality->setVisible(variable);
    labMp3Rate->setText(variable ? QStringLiteral("Quality:") : QStringLiteral("MP3 bitrate:"));
    labMp3Rate->setBuddy(variable ? cbxMp3VbrQuality : cbxMp3Bitrate);
}

void TOptionsFrm::trkVolLevelChange() { effects_.ApplyEqualizer(chkNormalizing->isChecked(), sliderLevels()); }

VolLevels TOptionsFrm::sliderLevels() const
{
    // The levels start zeroed, then each is filled from its slider, left to right.
    VolLevels levels{};
    for (size_t i = 0; i < trkVolLevel.size(); ++i)
        levels[i] = trkVolLevel[i]->value();
    return levels;
}

void TOptionsFrm::setSlider(size_t index, int position)
{
    {
        // With valueChanged blocked, each setSlider leads to exactly one trkVolLevelChange call,
        // even when the value stays the same and Qt would emit nothing.
        const QSignalBlocker quiet(trkVolLevel[index]);
        trkVolLevel[index]->setValue(position);
    }
    trkVolLevelChange();
}

void TOptionsFrm::browseInto(QLineEdit *field)
{
    // No folder preselected: the browser starts at its root.
    const QString chosen = context_.dialogs.browseFolder(QStringLiteral("Select directory"), QString());
    // An empty result means the user cancelled, so the field keeps its folder; a chosen folder is
    // stored with a trailing slash.
    if (!chosen.isEmpty())
        field->setText(withTrailingSlash(chosen));
}

} // namespace tb
