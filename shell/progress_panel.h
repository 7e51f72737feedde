#pragma once

// The progress panel a burning tool shows while a job runs, built once from
// the kit controls of its main window: the action text, the log, the disc
// and buffer bars with their values, the elapsed and remaining times, the
// options row and the Cancel and Advance buttons. The tool places the panel
// in its window and sets the captions.

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace pyrovane::shell {

class ToolMainWindow;

struct ProgressPanel {
    QWidget* pnl_Process = nullptr; // hidden until a job starts
    QLabel* lbl_DiscProgress = nullptr;
    QLabel* lbl_Buffer = nullptr;
    QLabel* lbl_TimeElapsed = nullptr;
    QLabel* lbl_TimeRemaining = nullptr;
    QWidget* pnl_Options = nullptr;  // the check boxes beside the times
    QCheckBox* chk_Verify = nullptr; // only when asked for
    QCheckBox* chk_ShutDown = nullptr;
    QPushButton* btn_Advance = nullptr; // hidden: shown after a job
};

// Moves the kit controls of `window` (pnl_Action, which turns bold,
// mem_MainLog, the bars, their values, the times and btn_Cancel) onto a new
// panel with `parent` and returns it with the controls made for it.
ProgressPanel buildProgressPanel(ToolMainWindow& window, QWidget* parent, bool withVerify);

} // namespace pyrovane::shell
