/*
 * Gathers controls that already exist on the main window and a few new ones into one widget tree.
 * The window's controls are moved, not copied: its own pointers stay valid, but the panel becomes
 * their parent and their lifetime follows it. The new labels, check boxes and button get no text
 * and no connections here, and the panel is returned hidden.
 */
#include "shell/progress_panel.h"

#include "shell/tool_main_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace pyrovane::shell {

ProgressPanel buildProgressPanel(ToolMainWindow& w, QWidget* parent, bool withVerify)
{
    ProgressPanel p;
    p.pnl_Process = new QWidget(parent);
    p.pnl_Process->setObjectName(QStringLiteral("pnl_Process"));
    auto* process = new QVBoxLayout(p.pnl_Process);
    // Starts from the control's present font, so family and size stay and only the weight changes.
    QFont bold = w.pnl_Action->font();
    bold.setBold(true);
    w.pnl_Action->setFont(bold);
    process->addWidget(w.pnl_Action);
    process->addWidget(w.mem_MainLog, 1);
    auto progressRow = [&](QLabel*& caption, QLabel* value, QProgressBar* bar) {
        auto* row = new QHBoxLayout;
        caption = new QLabel(p.pnl_Process);
        row->addWidget(caption);
        row->addStretch();
        row->addWidget(value);
        // The row has no parent widget until this call, which is what moves `value` onto the
        // panel.
        process->addLayout(row);
        process->addWidget(bar);
    };
    progressRow(p.lbl_DiscProgress, w.lbl_Written, w.prg_Disc);
    progressRow(p.lbl_Buffer, w.lbl_UsageValue, w.prg_Buffer);
    auto* times = new QHBoxLayout;
    p.lbl_TimeElapsed = new QLabel(p.pnl_Process);
    p.lbl_TimeRemaining = new QLabel(p.pnl_Process);
    times->addWidget(p.lbl_TimeElapsed);
    times->addWidget(w.lbl_TimeElapsedValue);
    times->addSpacing(20);
    times->addWidget(p.lbl_TimeRemaining);
    times->addWidget(w.lbl_TimeRemainingValue);
    times->addStretch();
    p.pnl_Options = new QWidget(p.pnl_Process);
    p.pnl_Options->setObjectName(QStringLiteral("pnl_Options"));
    auto* options = new QHBoxLayout(p.pnl_Options);
    options->setContentsMargins(0, 0, 0, 0);
    // Without the verify option chk_Verify stays null, so callers must test it before use.
    if (withVerify) {
        p.chk_Verify = new QCheckBox(p.pnl_Options);
        p.chk_Verify->setObjectName(QStringLiteral("chk_Verify"));
        options->addWidget(p.chk_Verify);
    }
    p.chk_ShutDown = new QCheckBox(p.pnl_Options);
    p.chk_ShutDown->setObjectName(QStringLiteral("chk_ShutDown"));
    options->addWidget(p.chk_ShutDown);
    times->addWidget(p.pnl_Options);
    process->addLayout(times);
    auto* buttons = new QHBoxLayout;
    p.btn_Advance = new QPushButton(p.pnl_Process);
    p.btn_Advance->setObjectName(QStringLiteral("btn_Advance"));
    p.btn_Advance->setFixedSize(100, 25);
    w.btn_Cancel->setFixedSize(100, 25);
    // An explicit hide outlasts showing the panel, so the button stays out of sight until it is
    // shown itself.
    p.btn_Advance->hide();
    buttons->addStretch();
    buttons->addWidget(w.btn_Cancel);
    buttons->addWidget(p.btn_Advance);
    buttons->addStretch();
    process->addLayout(buttons);
    p.pnl_Process->hide();
    return p;
}

} // namespace pyrovane::shell
