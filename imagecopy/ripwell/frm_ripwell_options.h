#pragma once

// The disc-to-image tool's options: its one Read page with the full
// capacity, the lowest read speed, the shared retry settings and the cache.

#include "imagecopy/common/frm_copy_options.h"

class QSpinBox;

namespace pyrovane::ripwell {

class Tfrm_Main;

class Tfrm_Options : public imagecopy::CopyOptionsFrame {
    Q_OBJECT
public:
    explicit Tfrm_Options(Tfrm_Main* main);

    QCheckBox* chk_FullCapacity = nullptr;
    QCheckBox* chk_Lowest = nullptr;
    QLabel* lbl_Cache = nullptr;
    QLineEdit* Edit1 = nullptr; // cache size in MB
    QSpinBox* ud_Cache = nullptr;

protected:
    void btn_OKClick() override;
    void btn_DefaultClick() override;

private:
    Tfrm_Main* main_;
};

} // namespace pyrovane::ripwell
