#pragma once

// The disc-copy tool's options: the Burn page (direct copy and its read
// mode, underrun protection, eject, power calibration, copies, the image
// folder) and the shared Read page.

#include "imagecopy/common/frm_copy_options.h"

#include <functional>

class QSpinBox;

namespace pyrovane::twinnel {

class Tfrm_Main;

class Tfrm_Options : public imagecopy::CopyOptionsFrame {
    Q_OBJECT
public:
    explicit Tfrm_Options(Tfrm_Main* main);

    QWidget* tab_Burn = nullptr;
    QCheckBox* chk_Direct = nullptr;
    QComboBox* cb_Read = nullptr;
    QCheckBox* chk_BurnProof = nullptr;
    QCheckBox* chk_Eject = nullptr;
    QCheckBox* chk_OPC = nullptr;
    QLabel* lbl_Copies = nullptr;
    QLineEdit* txt_Copies = nullptr;
    QSpinBox* ud_Copies = nullptr;
    QLabel* lbl_Temp = nullptr;
    QLineEdit* txt_Temp = nullptr;
    QPushButton* Button1 = nullptr;
    // The folder dialog of "..."; returns the chosen folder, empty when
    // cancelled. Tests replace it.
    std::function<QString()> dlg_Browse;

    // The read mode serves only the direct copy: its list is enabled
    // exactly while Direct is checked.
    void chk_DirectClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void btn_OKClick() override;
    void btn_DefaultClick() override;

private:
    void load();

    Tfrm_Main* main_;
    bool loaded_ = false;
};

} // namespace pyrovane::twinnel
