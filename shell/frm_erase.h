#pragma once

#include "shell/frm_init.h"

namespace pyrovane::shell {

// "mm:ss" of an elapsed time; minutes grow past 99 ("100:00").
QString elapsedText(int seconds);

// The erase progress: starts the engine's erase of the disc in the burn
// device and shows the elapsed time until the engine's erase-done event
// (through the main window's eraseDone signal) closes it. The outcome is the
// main window's EraseError.
class Tfrm_Erase : public WaitWindow {
    Q_OBJECT
public:
    explicit Tfrm_Erase(ToolMainWindow* main);

    bool QuickErase = true; // set before showing: quick erase, else full erase

    QLabel* pnl_Main() const { return pnl_Scan; }
    int elapsedSeconds() const { return seconds_; }

protected:
    void showEvent(QShowEvent* event) override;
    void startWork() override;
    // Until the engine reports the end, closing would hide a running erase.
    bool busy() const override { return started_ && !done_; }

private:
    void Timer1Timer();

    ToolMainWindow* main_;
    QTimer* Timer1 = nullptr;
    QString eraseText_;
    QString formatText_;
    QString prefix_;
    int seconds_ = 0;
    bool started_ = false;
    bool done_ = false;
};

} // namespace pyrovane::shell
