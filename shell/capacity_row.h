#pragma once

// The row below a compilation list that shows how full the disc is: the
// capacity wheel, the total and free texts, the disc-size choice and the
// selection summary at the right. The tool fills the disc sizes and the
// texts.

#include "shell/log_view.h"

class QComboBox;
class QLabel;
class QWidget;

namespace pyrovane::shell {

class TProgressWheel;

struct CapacityRow {
    QWidget* Panel2 = nullptr; // the row itself
    TProgressWheel* prg_Data = nullptr;
    QLabel* lbl_Total = nullptr;
    QComboBox* cb_Disc = nullptr;
    QLabel* lbl_Free = nullptr;
    QLabel* lbl_Current = nullptr;
};

// `discColor` fills the wheel's done part; `besideDisc`, a further choice of
// the tool (the data tools' file system), goes between the disc size and the
// free text.
CapacityRow buildCapacityRow(QWidget* parent, TColor discColor, QWidget* besideDisc = nullptr);

} // namespace pyrovane::shell
