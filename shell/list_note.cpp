/*
 * Holds a clickable label in a frame laid over a list's viewport and keeps that frame in the
 * middle. One event filter, installed on both the label and the viewport, turns a mouse release
 * into clicked() and a viewport resize into a new call of centre().
 */
#include "shell/list_note.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace pyrovane::shell {

ListNote::ListNote(QAbstractScrollArea* list) : QFrame(list->viewport()), list_(list)
{
    setObjectName(QStringLiteral("pnl_Note"));
    auto* layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("lbl_Note"));
    label->setCursor(Qt::PointingHandCursor);
    label->setAlignment(Qt::AlignCenter);
    label->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    layout->addWidget(label);
}

void ListNote::centre()
{
    // The position is computed from width() and height(), so the size has to be settled first. A
    // 160x40 frame in a 400x300 viewport moves to (120, 130).
    adjustSize();
    const QSize area = list_->viewport()->size();
    move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
}

bool ListNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label && event->type() == QEvent::MouseButtonRelease) {
        emit clicked();
        // The release ends here, while a resize is passed on so that the viewport still handles
        // it.
        return true;
    }
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        centre();
    return QFrame::eventFilter(watched, event);
}

} // namespace pyrovane::shell
