/*
 * Lets a widget take files and folders dragged in from outside. An event filter on the target
 * accepts a drag only when its data names at least one local folder or audio file and the source
 * allows copying. On a drop it hands those paths to the receiver later, through the event loop.
 * The filter object is a child of the target, so it lives exactly as long as the target.
 */
#include "FileDropTarget.h"

#include "desktop/CommandLine.h"
#include "lists/AudioFileCollector.h"
#include "platform/FileSystem.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace tb {

FileDropTarget::FileDropTarget(QWidget *target, Receiver receiver) : QObject(target), receiver_(std::move(receiver))
{
    // Without accepting drops the target gets no drag events; the filter then takes them before
    // the target's own handlers.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QStringList FileDropTarget::AcceptablePaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // URLs without a local path are skipped, as are files that are not audio files. Folders are
    // kept whatever they hold. Data without URLs yields an empty list.
    for (const QUrl &url : data->urls()) {
        const QString path = LocalPathOf(url);
        if (path.isEmpty())
            continue;
        if (isFolder(path) || (isRegularFile(path) && IsAudioFileName(path)))
            paths << path;
    }
    return paths;
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Copy, never move: the files stay where they are.
        if (!AcceptablePaths(drag->mimeData()).isEmpty() && (drag->possibleActions() & Qt::CopyAction)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Returning true keeps the target's own drag handling out, whether the drag was accepted
        // or ignored.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = AcceptablePaths(drop->mimeData());
        // Checked again at the drop itself, since the drop carries its own data and allowed
        // actions.
        if (paths.isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // Handled once the drop is over: a message box opened inside the drop would hold the
        // file manager until it closes.
        QMetaObject::invokeMethod(this, [this, paths] { receiver_(paths); }, Qt::QueuedConnection);
        return true;
    }
    default:
        // Every other event reaches the target unchanged.
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tb
