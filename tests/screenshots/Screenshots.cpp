/*
 * Renders the documentation pictures as PNG files into a folder and returns their paths in the
 * order written. The options dialog is grabbed once per theme, then the about dialog, then a strip
 * of the help menu in every theme. Then the main window is grabbed in several states: plain, with
 * keyboard focus on the play key, with that key hovered, during a batch, and after a batch with
 * row results. The main-window states build on one another, so their order matters: focus moves
 * away before the hover, and the hover is left before the batch. Every picture passes through
 * save, which throws std::runtime_error at the first one that cannot be written.
 */
#include "platform/TestDoubles.h"
#include "Screenshots.h"

#include "app/AboutFrm.h"
#include "app/ConvertWindow.h"
#include "app/MainFrm.h"
#include "app/OptionsFrm.h"
#include "lists/ConversionLists.h"
#include "platform/ErrorReport.h"
#include "toolkit/CheckListBox.h"
#include "toolkit/Themes.h"

#include <QFile>
#include <QTemporaryDir>

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include "skin/DIBFormShaper.h"
#include "skin/FocusCycle.h"
#include "skin/MorphButton.h"
#include <QMenu>
#include <QPainter>
#include <stdexcept>

namespace tb::docs {

namespace {

// The dialog only previews; the pictures need no decoders, menus or sounds.
class NoEffects : public OptionsEffects {
public:
    void ApplyEqualizer(bool, const VolLevels &) override {}
    void ApplyMenuSkin(int32_t) override {}
    void ApplyButtonSounds(bool, bool) override {}
};

// A null image or a failed write throws, so an unwritable folder stops the run at its first
// picture; only saved paths are recorded.
void save(const QImage &image, const QString &path, QStringList &written)
{
    if (image.isNull() || !image.save(path, "PNG"))
        throw std::runtime_error("cannot write " + path.toStdString());
    written << path;
}

// The dialog is shown and events processed before the grab, then hidden again, so each call starts
// from a hidden dialog.
QImage grabDialog(QDialog &dialog)
{
    dialog.show();
    QApplication::processEvents();
    QImage image = dialog.grab().toImage();
    dialog.hide();
    return image;
}

} // namespace

QStringList renderScreenshots(const QString &folder)
{
    // A slash is added only when missing, so "pics" and "pics/" give the same file names.
    const QString base = folder.endsWith('/') ? folder : folder + '/';
    const QString programFolder = QStringLiteral("/home/user/Tonebridge/");
    ScriptedDialogs dialogs;
    RecordingShell shell;
    LocalFileSystem fileSystem;
    CountingCursor cursor;
    // The dialogs run on doubles that record calls rather than act on them.
    AppContext context{dialogs, shell, fileSystem, cursor, programFolder, programFolder};
    NoEffects effects;
    ProgramOptions options = ProgramOptions::Defaults(programFolder);
    // A gentle curve on the equalizer, so the sliders show what they are for.
    options.VolLevel = {20, 30, 45, 55, 60, 50, 40, 35};
    options.IsActiveSnd = true;

    QStringList written;
    TOptionsFrm optionsFrm(options, context, effects);
    // options.Skin is set to each theme's index before its grab; the file name uses the lowercased
    // theme name.
    for (size_t skin = 0; skin < themes().size(); ++skin) {
        options.Skin = static_cast<int32_t>(skin);
        const QString name = QString::fromLatin1(themes()[skin].name).toLower();
        save(grabDialog(optionsFrm), base + "options-" + name + ".png", written);
    }

    // The about dialog is drawn in the first theme.
    options.Skin = 0;
    TAboutFrm about(options);
    save(grabDialog(about), base + "about.png", written);

    // The help menu in every theme, side by side.
    std::vector<QImage> menus;
    // Each menu has its About entry active, so every theme's picture shows the highlighted state.
    for (size_t skin = 0; skin < themes().size(); ++skin) {
        QMenu menu;
        menu.addAction(QStringLiteral("&Help"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Home Page"));
        menu.addSeparator();
        QAction *about = menu.addAction(QStringLiteral("&About..."));
        menu.setActiveAction(about);
        ApplyMenuSkin(static_cast<int32_t>(skin), {&menu});
        menu.ensurePolished();
        menu.adjustSize();
        menus.push_back(menu.grab().toImage());
    }
    // The strip is one gap plus each menu's width and a gap, and as high as the tallest menu plus
    // a gap above and below. Menus 100 and 120 wide make 12 + 112 + 132 = 256.
    const int gap = 12;
    int width = gap, height = 0;
    for (const QImage &m : menus) {
        width += m.width() + gap;
        height = std::max(height, m.height());
    }
    QImage strip(width, height + 2 * gap, QImage::Format_ARGB32);
    strip.fill(QColor("#808890"));
    QPainter painter(&strip);
    int x = gap;
    for (const QImage &m : menus) {
        painter.drawImage(x, gap, m);
        x += m.width() + gap;
    }
    painter.end();
    save(strip, base + "menus.png", written);

    // The main window with a few files in its list, on a program folder of its own.
    QTemporaryDir program;
    // The main window gets a fresh temporary folder as its program folder, apart from the dialogs'
    // context.
    AppContext mainContext{dialogs, shell, fileSystem, cursor, program.path() + "/", executableFolder()};
    ApplicationCore core(mainContext);
    TMainFrm mainFrm(core);
    mainFrm.show();
    const std::pair<const char *, int> songs[] = {{"Morning Light.mp3", 5321000}, {"Harbour Lights.mp3", 4180000},
                                                  {"Long Road Home.mp2", 7950000}, {"Interlude.mp3", 912000},
                                                  {"Night Train.mp3", 6240000}};
    for (const auto &[name, size] : songs) {
        // Each song is an empty file resized to the listed byte count, so the list shows files
        // that exist with those sizes.
        QFile file(program.path() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.resize(size);
        file.close();
        mainFrm.lists().AppendFile(0, file.fileName(), true);
    }
    // Row 3 is unchecked and row 1 selected, so the list shows both states.
    mainFrm.lstMp3Wav->setChecked(3, false);
    mainFrm.lstMp3Wav->setSelected(1, true);
    // Outside the window's outline the picture is transparent, as on a desktop.
    auto shaped = [&mainFrm] {
        // Pixels outside the skin shaper's region are set to 0, fully transparent.
        QImage image = mainFrm.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRegion outline = mainFrm.sknShaper->Region();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!outline.contains(QPoint(x, y)))
                    image.setPixel(x, y, 0);
        return image;
    };
    save(shaped(), base + "main.png", written);

    // The keyboard on the play key: the focus mark drawn around it on the skin.
    mainFrm.activateWindow();
    // Waits at most 2000 ms, in 5 ms turns of the event loop, for the window to become active
    // before the play key takes focus.
    QElapsedTimer activating;
    activating.start();
    while (!mainFrm.isActiveWindow() && activating.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    FocusCycle::focus(mainFrm.button("btnPlay"), Qt::TabFocusReason);
    QApplication::processEvents();
    // The crop covers the key area; the hover picture uses the same rectangle so the two can be
    // compared.
    save(shaped().copy(QRect(50, 300, 387, 163)), base + "main-keyboard.png", written);
    // Focus goes to the list with a mouse reason, so the keyboard mark is gone before the hover
    // picture.
    mainFrm.lstMp3Wav->setFocus(Qt::MouseFocusReason);

    // The play key lit by the mouse: the hover test shows it, the fade runs to its end.
    const QRect play = mainFrm.button("btnPlay")->geometry();
    // The skin's mouse-move handler and an enter event on the button both see the pointer at the
    // key's centre; the fade is then waited out for at most 2000 ms.
    mainFrm.sknBackMouseMove(play.center().x(), play.center().y());
    QEnterEvent enter(QPointF(5, 5), QPointF(play.center()), QPointF(play.center()));
    QCoreApplication::sendEvent(mainFrm.button("btnPlay"), &enter);
    QElapsedTimer fading;
    fading.start();
    while (mainFrm.button("btnPlay")->fading() && fading.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    save(shaped().copy(QRect(50, 300, 387, 163)), base + "main-hover.png", written);

    // A batch of two files at once, as the information display follows it.
    QEvent leave(QEvent::Leave);
    // The pointer leaves and that fade is waited out too, so the batch picture shows the key
    // unlit.
    QCoreApplication::sendEvent(mainFrm.button("btnPlay"), &leave);
    fading.restart();
    while (mainFrm.button("btnPlay")->fading() && fading.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    core.info().setMusicTitle(QStringLiteral("Harbour Lights.mp3"));
    core.info().setStatusText(QStringLiteral("Converting to WAV: Harbour Lights.mp3 +1 more"));
    core.info().setMusicInfo(QStringLiteral("MPEG 1.0 Layer III, 44100Hz, 2Ch, 128KBps"));
    core.info().setDurationTime(QStringLiteral("00:04:21"));
    core.info().setCurrentTime(QStringLiteral("00:01:37"));
    // The progress display is shown with fixed values for this picture and hidden again once it is
    // saved.
    emit core.batchProgressChanged(1, 4, 0.42, 83000, 2);
    save(shaped(), base + "main-converting.png", written);
    emit core.batchProgressHidden();

    // After a batch: each row it touched carries the mark of its result.
    CheckListPort list(*mainFrm.lstMp3Wav, mainFrm.lists());
    // Rows 0, 1, 2 and 4 get results; row 3, unchecked above, is left without a mark.
    list.MarkRowResult(0, RowResult::Converted, {});
    list.MarkRowResult(1, RowResult::Skipped, {});
    list.MarkRowResult(2, RowResult::Failed, QStringLiteral("cannot decode"));
    list.MarkRowResult(4, RowResult::NotDone, {});
    core.info().setStatusText(QStringLiteral("Ready... Show current status here."));
    save(shaped(), base + "main-results.png", written);
    return written;
}

} // namespace tb::docs
