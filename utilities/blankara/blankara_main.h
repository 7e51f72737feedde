#pragma once

// The erase tool's window: a recorder, its write speeds, quick or complete
// erase, eject afterwards, and Erase. The Erase button is the request: no
// question is asked before erasing.

#include "compilation/burn/write_speeds.h"
#include "utilities/common/utility_window.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace pyrovane::shell {
class TSystemCritical;
}

namespace pyrovane::blankara {

class Tfrm_Main : public utilities::UtilityWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);

    QWidget* Panel1 = nullptr;
    QLabel* lbl_Drive = nullptr;
    QLabel* lbl_Write = nullptr;
    QRadioButton* chk_Erase = nullptr;
    QLabel* lbl_Erase = nullptr;
    QRadioButton* chk_Format = nullptr;
    QLabel* lbl_Format = nullptr;
    QCheckBox* chk_Eject = nullptr;
    QWidget* pnl_Bottom = nullptr;
    QPushButton* btn_Erase = nullptr;
    QPushButton* btn_Close = nullptr;

    // Keep-awake while erasing; the program's single object unless a test
    // puts its own in.
    shell::TSystemCritical* sys_Critical = nullptr;

    // Reads [Pyrovane] LowSpeed, Sleep and Theme; nothing is written.
    void LoadWindowSettings() override;

    void cb_DriveChange() override;
    void btn_EraseClick();
    void FormShowTool() override;

    // The speeds the list shows; the engine's unless a test replaces it.
    std::function<compilation::SpeedSource()> speedSource;

private:
    void TranslateMain();
};

} // namespace pyrovane::blankara
