#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace pyrovane::shell {

class ToolMainWindow;

// The insert-disc prompt: opens the tray of the selected recorder and waits
// for OK (ModalOK true) or Cancel (false). The caller sets lbl_Message and
// lbl_Media and reads the disc again afterwards; the prompt never reads it.
// Tools that open the tray differently override openTray().
class Tfrm_Insert : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Insert(ToolMainWindow* main);

    QLabel* Image1 = nullptr;
    QLabel* lbl_Message = nullptr;
    QLabel* lbl_Media = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;

    // The prompt's two texts. A carriage return, the line break the texts
    // are joined with, is shown as a line break (a label draws it as a
    // blank).
    void setTexts(const QString& message, const QString& media);

protected:
    void showEvent(QShowEvent* event) override;
    // An answered prompt opens no tray: the start timer stops with it.
    void hideEvent(QHideEvent* event) override;
    void reject() override;
    // Unlocks and ejects the selected recorder; results are not examined (a
    // drive without a motorised tray simply stays closed).
    virtual void openTray();
    ToolMainWindow* main() const { return main_; }

private:
    void tmr_StartTimer();

    ToolMainWindow* main_;
    QTimer* tmr_Start = nullptr;
};

} // namespace pyrovane::shell
