#pragma once

// The clickable hint over an empty list ("Click here to add files"): a
// frame on the list's viewport that stays in its middle and says when it
// is clicked. The window shows it while the list is empty.

#include <QFrame>

class QAbstractScrollArea;
class QLabel;

namespace pyrovane::shell {

class ListNote : public QFrame {
    Q_OBJECT
public:
    explicit ListNote(QAbstractScrollArea* list);

    QLabel* label = nullptr; // lbl_Note

    // Fits the frame to its text and puts it in the middle of the list.
    void centre();

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractScrollArea* list_;
};

} // namespace pyrovane::shell
