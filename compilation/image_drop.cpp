/*
 * Routes a drop on a control to the opening operation with the first local path. A file list
 * delivers its paths through a signal, any other widget through an event filter, and both ways end
 * in drop_ListDrop.
 */
#include "compilation/image_drop.h"

#include "compilation/file_list_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace pyrovane::compilation {

ImageDropTarget::ImageDropTarget(QWidget* target, std::function<void(const QString&)> open)
    : QObject(target), open_(std::move(open))
{
    if (auto* list = qobject_cast<FileListView*>(target)) {
        connect(list, &FileListView::filesDropped, this, &ImageDropTarget::drop_ListDrop);
        return;
    }
    // A widget that does not accept drops gets no drag events, so the filter would see none.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

void ImageDropTarget::drop_ListDrop(const QStringList& paths)
{
    if (!paths.isEmpty() && open_)
        open_(paths.first());
}

bool ImageDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (localPathsOf(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = localPathsOf(drop->mimeData());
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        // Copy, whatever the source proposed: after a move the source may delete its own file.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        drop_ListDrop(paths);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace pyrovane::compilation
