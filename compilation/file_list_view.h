#pragma once

// The file list's view: a report-style list that takes files dropped from
// outside (text/uri-list, the drop target of the adding walk) and moves its
// own rows onto a folder row when they are dragged inside the list.

#include <QStringList>
#include <QTreeView>

namespace pyrovane::compilation {

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // Whether rows dragged from this list may be dropped on a row: the
    // first selected row is neither ".." nor imported and the target is a
    // folder or "..". Set by the window.
    std::function<bool(int targetRow)> acceptRowDrop;

signals:
    // Local paths dropped from outside, in the order given.
    void filesDropped(const QStringList& paths);
    // Rows of this list dropped on the row targetRow.
    void rowsDropped(int targetRow);
    void enterPressed();
    void backspacePressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The local file paths of a drag or the clipboard, in their order, without
// any limit on their length.
QStringList localPathsOf(const class QMimeData* mime);

} // namespace pyrovane::compilation
