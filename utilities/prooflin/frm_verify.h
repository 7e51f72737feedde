#pragma once

// The verifier's progress window: reads every file of the disc in the
// selected drive back through the engine's medium file view, shows the file
// being read, the files met and the unreadable ones, and adds a row to the
// main window for each file or folder that could not be read. It runs on the
// GUI thread and processes pending events between entries and blocks, which
// is where Cancel is noticed, also in the middle of a large file.

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace pyrovane::compilation {
class ReadBackVerifier;
}

namespace pyrovane::prooflin {

class Tfrm_Main;

class Tfrm_Verify : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Verify(Tfrm_Main* main);
    ~Tfrm_Verify() override;

    QLabel* lbl_Name = nullptr;
    QLabel* lbl_File = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbl_SizeValue = nullptr;
    QLabel* lbl_Files = nullptr;
    QLabel* lbl_FilesCount = nullptr;
    QLabel* lbl_Errors = nullptr;
    QLabel* lbl_ErrorCount = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QTimer* tmr_Verify = nullptr;

    int int_FileCount = 0;
    int int_UnreadableFiles = 0;
    bool bool_StopVerify = false;
    // The walk was stopped by Cancel (or by closing the main window).
    bool cancelled() const { return cancelled_; }

    void btn_CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Esc is Cancel; the window closes only when the walk has ended.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void tmr_VerifyTimer();
    void unreadable(const QString& name, const QString& folder, bool folderRow, bool cannotRead);

    Tfrm_Main* main_;
    compilation::ReadBackVerifier* verifier_ = nullptr;
    bool walking_ = false;
    bool done_ = false;
    bool cancelled_ = false;
};

} // namespace pyrovane::prooflin
