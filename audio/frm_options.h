#pragma once

// The audio tool's options dialog: the burn settings on one tab, the audio
// settings on the other. Showing it copies the main window's fields into the
// controls; OK checks the number fields, writes the option keys in one
// update of the settings file and only then takes the values over; Cancel
// and Escape change nothing; Default only refills the controls.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace pyrovane::shell {
class DigitSpinBox;
}

namespace pyrovane::audio {

class Tfrm_Main;

class Tfrm_Options : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Options(Tfrm_Main& main);

    QTabWidget* pc_Main = nullptr;
    QWidget* tab_Burn = nullptr;
    QWidget* tab_Audio = nullptr;
    QCheckBox* chk_Lowest = nullptr;
    QCheckBox* chk_Eject = nullptr;
    QCheckBox* chk_BurnProof = nullptr;
    QCheckBox* chk_OPC = nullptr;
    QLabel* lbl_WriteMethod = nullptr;
    QComboBox* cb_Method = nullptr;
    QLabel* lbl_Cache = nullptr;
    shell::DigitSpinBox* ud_Cache = nullptr;
    QLineEdit* txt_Cache = nullptr;
    QLabel* lbl_Copies = nullptr;
    shell::DigitSpinBox* ud_Copies = nullptr;
    QLineEdit* txt_Copies = nullptr;
    QCheckBox* chk_CDTEXT = nullptr;
    QCheckBox* chk_Filename = nullptr;
    QCheckBox* chk_Unicode = nullptr;
    QLabel* lbl_Pause = nullptr;
    shell::DigitSpinBox* UpDown1 = nullptr;
    QLineEdit* txt_Pause = nullptr;
    // Kept and written back, never shown.
    QCheckBox* chk_Temp = nullptr;
    QCheckBox* chk_Normalize = nullptr;
    QLabel* lbl_Volume = nullptr;
    shell::DigitSpinBox* ud_Volume = nullptr;
    QLineEdit* txt_Volume = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPushButton* btn_Default = nullptr;

    void btn_OKClick();
    void btn_DefaultClick();
    void chk_NormalizeClick();

    // The error of the last OK that stopped (empty when it went through).
    QString lastError() const { return lastError_; }

private:
    void FormCreate();
    void FormShow();
    void showError(const QString& text, QWidget* field);

    Tfrm_Main& main_;
    QString lastError_;
};

} // namespace pyrovane::audio
