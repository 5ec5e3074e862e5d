/*
 * Builds a fixed-size about dialog: a frame fills the dialog and holds a centred column of three
 * labels between two stretches, then a centred OK button. The constructor without options leaves
 * the dialog on theme 0. The constructor with options only records them, and showEvent applies
 * their skin each time the program itself shows the dialog.
 */
#include "AboutFrm.h"

#include "appstate/ProgramOptions.h"
#include "toolkit/Themes.h"

#include <QFont>
#include <QShowEvent>
#include <QSysInfo>
#include <QVBoxLayout>

namespace tb {

TAboutFrm::TAboutFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName("AboutFrm");
    setWindowTitle(QStringLiteral("About..."));
    setFixedSize(FormWidth, FormHeight);
    suiForm = new QFrame(this);
    suiForm->setObjectName("suiForm");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(suiForm);

    labProduct = new QLabel(QStringLiteral("Tonebridge"), suiForm);
    labProduct->setObjectName("labProduct");
    QFont big = labProduct->font();
    // Eight points above the label's default size, and bold; a 9 pt default gives a 17 pt heading.
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    labProduct->setFont(big);
    labVersion = new QLabel(QStringLiteral("Version 3.6"), suiForm);
    labVersion->setObjectName("labVersion");
    labPlatform = new QLabel(platformLine(), suiForm);
    labPlatform->setObjectName("labPlatform");
    btnOK = new QPushButton(QStringLiteral("&OK"), suiForm);
    btnOK->setObjectName("btnOK");
    // Being the default button, OK is pressed by Enter, and it closes the dialog through accept.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(suiForm);
    layout->addStretch();
    for (QLabel *l : {labProduct, labVersion, labPlatform}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    layout->addStretch();
    layout->addWidget(btnOK, 0, Qt::AlignCenter);
    // The theme it wears until the options choose one.
    ApplyDialogSkin(*suiForm, 0);
}

// Only a pointer to the options is kept and read on every show, so the options must outlive the
// dialog.
TAboutFrm::TAboutFrm(const ProgramOptions &options, QWidget *parent) : TAboutFrm(parent) { options_ = &options; }

void TAboutFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Shows from the window system, such as a restore, skip the re-skin. Only show or exec from
    // the program applies options_->Skin again.
    if (event->spontaneous())
        return;
    if (options_)
        ApplyDialogSkin(*suiForm, options_->Skin);
    // The size is fixed again after the skin, so the dialog ends at FormWidth by FormHeight.
    setFixedSize(FormWidth, FormHeight);
}

QString TAboutFrm::platformLine()
{
    // A "linux" kernel type gives "For Linux"; any other system gives its full product name as Qt
    // reports it.
    return QStringLiteral("For %1").arg(QSysInfo::kernelType() == "linux" ? QStringLiteral("Linux")
                                                                           : QSysInfo::prettyProductName());
}

} // namespace tb
