#pragma once

// The import window: selects a session of the disc in the recorder for
// continuation, finds the project type its file system allows and, unless
// only the selection is wanted, reads the session's folders into the
// compilation tree. Without an accepted project type nothing is continued:
// the engine's session to continue goes back to none.

#include "compilation/burn/burn_options.h"
#include "compilation/burn/multisession.h"
#include "shell/frm_init.h"

class QTimer;

namespace pyrovane::compilation {

struct ImportResult {
    bool SuccessImport = false;
    bool typeAccepted = false;
    engine::TProjectType projectType = engine::ptNone;
    FsChoice fs = FsChoice::IsoUdf; // where cb_FS moves to
    QString str_MultiLabel;
    SessionTreeTotals totals;
};

class Tfrm_Import : public shell::WaitWindow {
    Q_OBJECT
public:
    Tfrm_Import(QWidget* owner, engine::TBurnEngine& sdk, pugi::xml_node root);

    int int_SessionNumber = 0;
    bool bool_ImportOnly = false;

    ImportResult result;

    QTimer* tmr_Refresh = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void startWork() override;
    void reject() override {}

private:
    engine::TBurnEngine& sdk_;
    pugi::xml_node root_;
};

// Selects the session and the first project type the engine accepts for it
// (UDF, then ISO, then ISO+UDF). No type accepted: the session to continue is
// reset to none.
bool selectSessionToContinue(engine::TBurnEngine& sdk, int session, ImportResult& result);

} // namespace pyrovane::compilation
