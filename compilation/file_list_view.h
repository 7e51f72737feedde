#pragma once

// The file list's view: a report-style list that takes files dropped from
// outside (text/uri-list, the drop target of the adding walk) and moves its
// own rows when they are dragged inside the list: onto a folder row in the
// data tools, between tracks in the audio tool.

#include <QStringList>
#include <QTreeView>

namespace pyrovane::compilation {

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // Whether rows dragged from this list may be dropped on a row, or below
    // the last row (targetRow -1). Set by the window; without it nothing is
    // dropped.
    std::function<bool(int targetRow)> acceptRowDrop;
    // The mime type of the list model's own dragged rows.
    QString rowMimeType;

signals:
    // Local paths dropped from outside, in the order given.
    void filesDropped(const QStringList& paths);
    // Rows of this list dropped on the row targetRow (-1: below the last row).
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

// The local file paths on the clipboard (its file-drop list), in order.
QStringList GetClipboardFiles();

} // namespace pyrovane::compilation
