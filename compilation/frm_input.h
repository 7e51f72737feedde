#pragma once

// The one-line input box of the editing commands: the caller sets the
// caption, the prompt Label1 and the start text, and reads Edit1 after OK.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pyrovane::compilation {

class Tfrm_Input : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Input(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
};

} // namespace pyrovane::compilation
