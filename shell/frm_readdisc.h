#pragma once

#include "shell/frm_init.h"
#include "shell/medium_class.h"

namespace pyrovane::shell {

// The disc-reading wait: reads the medium of the selected recorder on a
// worker and leaves sdk_NoDisc and IsItDVD in the main window (and the
// engine's MediumInformation) when it closes. Tools with their own way of
// reading override readMedium(); it runs on the worker thread.
class Tfrm_ReadDisc : public WaitWindow {
    Q_OBJECT
public:
    explicit Tfrm_ReadDisc(ToolMainWindow* main);
    ~Tfrm_ReadDisc() override;

protected:
    void startWork() override;
    bool busy() const override;
    virtual DiscReadResult readMedium(engine::TBurnEngine& sdk);
    ToolMainWindow* main() const { return main_; }

private:
    void thr_ReadTerminate();

    ToolMainWindow* main_;
    QThread* thr_Read = nullptr;
    DiscReadResult result_; // written by the worker, read after it has finished
};

} // namespace pyrovane::shell
