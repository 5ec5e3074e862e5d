/*
 * Carries out the Dialogs interface with Qt's message boxes and file dialogs. Each one is parented
 * to whichever window is active and captioned with the application's name. qtNameFilters turns the
 * pipe-separated description and pattern pairs that callers pass into Qt's name-filter string, and
 * both file choosers run their filter through it before the dialog is shown. Each dialog runs
 * modally, and a cancel comes back as an empty result.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tb {

namespace {
// Null when none of the application's windows is active; the dialog then has no parent.
QWidget *parentWindow() { return QApplication::activeWindow(); }
QString caption() { return QApplication::applicationName(); }
} // namespace

QString qtNameFilters(const QString &filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read two at a time, so a trailing description with no patterns is dropped:
    // "A|*.a|B" gives one filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        // Semicolon-separated patterns become space-separated: "*.mp3;*.mp2" becomes "*.mp3
        // *.mp2".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses, so a description may hold its own.
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

void QtDialogs::message(const QString &text)
{
    QMessageBox::information(parentWindow(), caption(), text, QMessageBox::Ok);
}

bool QtDialogs::confirm(const QString &text)
{
    return QMessageBox::question(parentWindow(), caption(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

Answer QtDialogs::confirmYesNoAbort(const QString &text, bool offerToAll)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort;
    if (offerToAll)
        buttons |= QMessageBox::YesToAll | QMessageBox::NoToAll;
    // No is the default button, so pressing Enter without choosing answers No.
    switch (QMessageBox::question(parentWindow(), caption(), text, buttons, QMessageBox::No)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::YesToAll: return Answer::YesToAll;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::NoToAll: return Answer::NoToAll;
    // Any result not listed above counts as Abort.
    default: return Answer::Abort;
    }
}

QStringList QtDialogs::openFiles(const QString &filter, bool multiSelect, const QString &startFolder)
{
    QFileDialog dialog(parentWindow(), QString(), startFolder, qtNameFilters(filter));
    dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtDialogs::saveFile(const QString &filter, const QString &defaultExt, const QString &startFolder)
{
    QFileDialog dialog(parentWindow(), QString(), startFolder, qtNameFilters(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultExt);
    // The overwrite question belongs to the caller, which decides when overwriting is allowed.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // An accepted dialog with no selected file is treated as cancelled, so first() is never called
    // on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString QtDialogs::browseFolder(const QString &title, const QString &startFolder)
{
    // Qt's static chooser returns an empty string when cancelled, which matches the interface.
    return QFileDialog::getExistingDirectory(parentWindow(), title, startFolder);
}

} // namespace tb
