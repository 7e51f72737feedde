#pragma once

// The import window: selects a session of the disc in the recorder for
// continuation, finds the project type its file system allows and, unless
// only the selection is wanted, reads the session's folders into the
// compilation tree. Without an accepted project type nothing is continued:
// the engine's session to continue goes back to none.
//
// The engine's work (the one walk of the session's tree) runs on a worker
// thread, so the window stays painted and a request to close (the session
// ending the program) is heard: it stops the import at its next step. The
// compilation tree is filled on the GUI thread from what the worker read.

#include "compilation/burn/burn_options.h"
#include "compilation/burn/multisession.h"
#include "shell/frm_init.h"

#include <QList>

#include <atomic>

class QThread;
class QTimer;

namespace pyrovane::compilation {

struct ImportResult {
    bool SuccessImport = false;
    bool typeAccepted = false;
    engine::TProjectType projectType = engine::ptNone;
    FsChoice fs = FsChoice::IsoUdf; // where cb_FS moves to
    QString str_MultiLabel;
    SessionTreeTotals totals;
    // The session is there but cannot be read (a damaged or hostile file
    // system): the engine's number and text. Nothing is continued.
    int refusalCode = 0;
    QString refusal;
    // The import was stopped before its end; nothing is continued.
    bool cancelled = false;
};

class Tfrm_Import : public shell::WaitWindow {
    Q_OBJECT
public:
    Tfrm_Import(QWidget* owner, engine::TBurnEngine& sdk, pugi::xml_node root);
    ~Tfrm_Import() override;

    int int_SessionNumber = 0;
    bool bool_ImportOnly = false;

    ImportResult result;

    QTimer* tmr_Refresh = nullptr;

    // Stops the import at its next step (any thread); it then ends as
    // cancelled, continuing nothing.
    void stop() { stopRequested_ = true; }

protected:
    void showEvent(QShowEvent* event) override;
    void startWork() override;
    bool busy() const override;
    void reject() override {}

private:
    // The engine's part, on the worker.
    void thr_ImportExecute();
    // The worker has ended: the tree is filled and the window closes.
    void thr_ImportTerminate();

    engine::TBurnEngine& sdk_;
    pugi::xml_node root_;
    QThread* thr_Import = nullptr;
    std::atomic<bool> stopRequested_{false};
    bool finished_ = false;
    QList<engine::TImportedItem> items_; // written by the worker, read after it ended
};

// Selects the session and the first project type the engine accepts for it
// (UDF, then ISO, then ISO+UDF). No type accepted: the session to continue is
// reset to none. A session the engine cannot read at all is not tried with
// the other types: its number and text are kept in the result.
bool selectSessionToContinue(engine::TBurnEngine& sdk, int session, ImportResult& result);

} // namespace pyrovane::compilation
