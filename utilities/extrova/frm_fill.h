#pragma once

// The loading window: while it shows, its worker hands the image to the
// engine's read device, reads the medium, session and track records and
// fills the main window, a folder tree for a data image or one row per
// track for an audio image. Every change of the main window and every
// failure box is handed to the GUI thread, and the worker waits for it.

#include "shell/frm_init.h"

#include <QString>

#include <functional>
#include <thread>

namespace pyrovane::extrova {

class Tfrm_Main;

class Tfrm_Fill : public shell::WaitWindow {
    Q_OBJECT
public:
    Tfrm_Fill(Tfrm_Main* main, const QString& fileName);
    ~Tfrm_Fill() override;

    QString str_Filename;

protected:
    void startWork() override;
    bool busy() const override { return running_; }

private:
    void thr_LoadExecute();
    void audioBranch();
    void dataBranch();
    void endSteps();
    // Runs `f` on the GUI thread and waits for it.
    void onGui(const std::function<void()>& f);
    // Step `step` failed when the engine's LastError is not 0: the box,
    // and false.
    bool tested(int step);

    Tfrm_Main* main_;
    std::thread thr_Load;
    std::atomic<bool> running_{false};
};

} // namespace pyrovane::extrova
