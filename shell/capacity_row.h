#pragma once

// The row below a compilation list that shows how full the disc is: the
// capacity wheel, the total and free texts, the disc-size choice and the
// selection summary at the right. The tool fills the disc sizes and the
// texts.

#include "shell/log_view.h"

class QComboBox;
class QString;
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

// Under the style `theme` of the program folder, the colours a style sheet
// does not reach: the wheel's free part takes the window colour and its
// middle the button colour, the note over an empty list the window colour.
// Nothing for no theme or one that cannot be read.
void applyThemeToCapacity(TProgressWheel* wheel, QWidget* note, const QString& programFolder, const QString& theme);

} // namespace pyrovane::shell
