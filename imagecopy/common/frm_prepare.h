#pragma once

// The image tools' prepare window: a small wait window whose worker asks the
// engine to lay out the project the main window has already set up (a cue
// or raw project) and closes when the engine returns. It adds nothing to
// the project; the caller reads the engine's LastError afterwards.

#include "shell/frm_init.h"

#include <functional>

class QThread;
class QTimer;

namespace pyrovane::shell {
class ToolMainWindow;
}

namespace pyrovane::imagecopy {

class Tfrm_Prepare : public shell::WaitWindow {
    Q_OBJECT
public:
    explicit Tfrm_Prepare(shell::ToolMainWindow* main);
    ~Tfrm_Prepare() override;

    // What the worker runs; the engine's Prepare unless a test puts in its
    // own. An exception it throws becomes one red "Error... " log line.
    std::function<void()> prepare;

    QTimer* tmr_Start = nullptr; // 100 ms after the window shows: the worker starts

protected:
    void startWork() override;
    bool busy() const override;

private:
    void tmr_StartTimer();
    void thr_PrepareExecute();
    void thr_PrepareTerminate();

    shell::ToolMainWindow* main_;
    QThread* thr_Prepare = nullptr;
};

} // namespace pyrovane::imagecopy
