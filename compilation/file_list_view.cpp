/*
 * Turns drags, drops and a few keys on the file list into signals and leaves the model unchanged.
 * A drag that began in this view is put to acceptRowDrop and ends in rowsDropped; one from
 * elsewhere is reduced to its local paths and ends in filesDropped.
 */
#include "compilation/file_list_view.h"

#include "compilation/compilation_list_model.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace pyrovane::compilation {

QStringList localPathsOf(const QMimeData* mime)
{
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls())
        return paths;
    // URLs that are not local files are skipped, so the result can be empty although the data has
    // URLs.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

QStringList GetClipboardFiles()
{
    return localPathsOf(QGuiApplication::clipboard()->mimeData());
}

FileListView::FileListView(QWidget* parent)
    : QTreeView(parent), rowMimeType(CompilationListModel::internalMimeType())
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setFrameShape(QFrame::NoFrame);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    // The view's own drags need the row format; drags from elsewhere need at least one local path.
    if ((event->source() == this && mime->hasFormat(rowMimeType))
        || (event->source() != this && !localPathsOf(mime).isEmpty()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    // dragEnterEvent has already looked for paths, so an outside drag is accepted over any row.
    if (event->source() != this) {
        event->acceptProposedAction();
        return;
    }
    const QModelIndex target = indexAt(event->position().toPoint());
    if (acceptRowDrop && acceptRowDrop(target.isValid() ? target.row() : -1))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dropEvent(QDropEvent* event)
{
    if (event->source() == this) {
        const QModelIndex target = indexAt(event->position().toPoint());
        const int row = target.isValid() ? target.row() : -1;
        // Reporting a move would make Qt's startDrag ask the model to remove the dragged rows
        // after the drop.
        event->setDropAction(Qt::IgnoreAction); // the window moves the rows itself
        event->accept();
        if (acceptRowDrop && acceptRowDrop(row))
            emit rowsDropped(row);
        return;
    }
    const QStringList paths = localPathsOf(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Copy tells the source that its files stay; after a move it could delete them.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(paths);
}

void FileListView::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad arrives with KeypadModifier. With Ctrl, Shift or Alt these keys go
    // to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            emit enterPressed();
            return;
        }
        if (event->key() == Qt::Key_Backspace) {
            emit backspacePressed();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

} // namespace pyrovane::compilation
