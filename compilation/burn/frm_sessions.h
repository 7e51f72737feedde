#pragma once

// The session dialog: lists the sessions of an appendable disc and asks which
// one to continue. OK gives the chosen session's number; Cancel, Esc and the
// close box all mean "start a new session".

#include "compilation/burn/multisession.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace pyrovane::compilation {

class Tfrm_Multisession : public QDialog {
    Q_OBJECT
public:
    Tfrm_Multisession(QWidget* owner, int firstSession, int lastSession);

    // The answer: session_Yes and the session number to import.
    bool session_Yes = false;
    int SessionToImport = 0;

    QLabel* Image1 = nullptr;
    QLabel* lbl_Message = nullptr;
    QListWidget* lb_Sessions = nullptr;
    QLabel* lbl_Media = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QTimer* tmr_Load = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FillSessionList();
    void btn_OKClick();

    std::vector<SessionRow> rows_;
    int first_;
    int last_;
};

} // namespace pyrovane::compilation
