#pragma once

// The drop handler of the tools that take one image file: of the local
// files dropped on their control, the first one goes to the tool's opening
// operation and the others are ignored. A file list (FileListView) hands
// over what it takes itself; any other control is made a drop target.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace pyrovane::compilation {

class ImageDropTarget : public QObject {
    Q_OBJECT
public:
    ImageDropTarget(QWidget* target, std::function<void(const QString& path)> open);

    // The drop itself: the first path, when there is one, is opened.
    void drop_ListDrop(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> open_;
};

} // namespace pyrovane::compilation
