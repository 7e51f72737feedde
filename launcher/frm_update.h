#pragma once

#include <QDialog>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;

namespace pyrovane::launcher {

// The offer of a newer version. Yes opens the web site; Yes, No and Esc all
// apply "Don't check for updates" to Help > "Check for updates".
class Tfrm_Update : public QDialog {
    Q_OBJECT
public:
    Tfrm_Update(QWidget* owner, QAction* checkForUpdates);

    // lbl_Media := "Pyrovane Premium " + the version, as plain text.
    void setVersion(const QString& version);

    QLabel* Image1 = nullptr;
    QLabel* lbl_Message = nullptr;
    QLabel* lbl_Media = nullptr;
    QLabel* lbl_Download = nullptr;
    QCheckBox* chk_Ask = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;

    void btn_OKClick();
    void btn_CancelClick();

protected:
    void reject() override;

private:
    QAction* checkForUpdates_;
};

} // namespace pyrovane::launcher
