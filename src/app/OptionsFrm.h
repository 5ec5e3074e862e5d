// The options dialog: shows ProgramOptions, previews the equalizer and the theme while the user
// edits, and stores everything in the settings file on OK.
#pragma once

#include "appstate/AppContext.h"
#include "appstate/EventLink.h"
#include "core/OptionsEffects.h"
#include "appstate/ProgramOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <array>

namespace tb {

class TOptionsFrm : public QDialog {
    Q_OBJECT
public:
    TOptionsFrm(ProgramOptions &options, AppContext &context, OptionsEffects &effects, QWidget *parent = nullptr);

    // The value texts of the four combo boxes, in index order.
    static const QStringList OutputModeTexts;
    static const QStringList SkinTexts;
    static const QStringList Mp3BitrateTexts;
    static const QStringList Mp3StereoTexts;
    static const QStringList Mp3RateModeTexts;
    static const QStringList Mp3VbrQualityTexts;
    // "All cores", then 1, 2, ... up to the number of processor cores (or a larger stored value).
    static QStringList JobsTexts(int32_t stored);
    static constexpr int FormWidth = 434;
    // Taller than the first dialog by the rows of the jobs and the MP3 rate mode.
    static constexpr int FormHeight = 470;

    // The skinned frame that carries every control.
    QFrame *suiForm = nullptr;
    QGroupBox *grpGeneral = nullptr, *grpDecoder = nullptr, *grpEncoder = nullptr, *grpDirectory = nullptr;
    QCheckBox *chkActiveSnd = nullptr, *chkClickSnd = nullptr, *chkPlayCycle = nullptr, *chkOurMp3Player = nullptr,
              *chkDoneOpenDir = nullptr, *chkNormalizing = nullptr;
    QComboBox *cbxOutputMode = nullptr, *cbxSkin = nullptr, *cbxMp3Bitrate = nullptr, *cbxMp3Stereo = nullptr,
              *cbxJobs = nullptr, *cbxMp3RateMode = nullptr, *cbxMp3VbrQuality = nullptr;
    // "MP3 bitrate:" over the bitrate list, or "Quality:" over the VBR qualities, by the mode.
    QLabel *labMp3Rate = nullptr;
    std::array<QSlider *, 8> trkVolLevel{}; // trkVolLevel0 ... trkVolLevel7, left to right
    QLineEdit *edtMp3Dir = nullptr, *edtWavDir = nullptr;
    QPushButton *btnBrowseMp3Dir = nullptr, *btnBrowseWavDir = nullptr, *btnReset = nullptr, *btnOK = nullptr,
                *btnCancel = nullptr;

    // Handlers.
    void FormShow();
    void btnOKClick();
    void btnResetClick();
    void cbxSkinClick();
    void btnBrowseMp3DirClick();
    void btnBrowseWavDirClick();
    void chkNormalizingClick();
    void cbxMp3RateModeChange();
    // The change handler of all eight sliders (trkVolLevel0Change ... trkVolLevel7Change).
    void trkVolLevelChange();

    // The eight slider positions, left to right.
    VolLevels sliderLevels() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createGeneral();
    void createDecoder();
    void createEncoder();
    void createDirectory();
    // Sets a slider; this counts as a change of the slider even when the position stays.
    void setSlider(size_t index, int position);
    void browseInto(QLineEdit *field);

    ProgramOptions &options_;
    AppContext &context_;
    OptionsEffects &effects_;
    EventLink links_; // last: unbinds first
};

} // namespace tb
