#pragma once

// The disc-copy tool's insert prompt: the shared prompt, opening the tray of
// the destination recorder and naming it in the caption.

#include "shell/frm_insert.h"

namespace pyrovane::twinnel {

class Tfrm_Main;

class Tfrm_InsertCopy : public shell::Tfrm_Insert {
    Q_OBJECT
public:
    explicit Tfrm_InsertCopy(Tfrm_Main* main);

protected:
    void openTray() override;

private:
    Tfrm_Main* main_;
};

} // namespace pyrovane::twinnel
