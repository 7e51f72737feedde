#pragma once

// The prepare window: walks the compilation tree into the engine project on
// a worker thread, then lets the engine lay the project out. It closes
// itself when the worker ends; the caller then reads the error count, the
// cancel flag and (when both are clear) the engine's last error.

#include "compilation/burn/prepare_walk.h"
#include "shell/frm_init.h"
#include "shell/settings.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QPushButton;
class QThread;
class QTimer;

namespace pyrovane::engine {
class TBurnEngine;
}
namespace pyrovane::shell {
class ToolMainWindow;
}

namespace pyrovane::compilation {

// The walk the window runs on its worker: the data tool's prepare walk, or
// one a tool supplies (the spanning tool's per-disc walk).
class TreeWalk {
public:
    virtual ~TreeWalk() = default;
    virtual void addTree(const pugi::xml_node& root) = 0;
    virtual int errors() const = 0;
    virtual int64_t filesVisited() const = 0;
    virtual void cancel() = 0;
    virtual bool cancelled() const = 0;
};

// What one prepare run works on.
struct PrepareJob {
    ProjectTarget* target = nullptr; // the engine project
    pugi::xml_node root;             // the "compilation" element
    PrepareSettings settings;
    int64_t totalFiles = 0;          // int_TotalFiles
    // Lays the project out (the engine's Prepare) and returns its LastError;
    // may throw. Runs on the worker thread.
    std::function<int()> prepare;
    // The engine's text for the code prepare returned; runs on the worker.
    std::function<QString()> errorText;
    // AddToLog of the main window; callable from any thread.
    std::function<void(const QString& line, shell::TColor colour)> log;
    // A walk in place of the data tool's; it logs through the given line.
    std::function<std::unique_ptr<TreeWalk>(const PrepareWalk::LogLine&)> makeWalk;
    // The walk is all: the window closes after it without the prepare step.
    bool walkOnly = false;
    // No walk: the project was filled by the caller and is only laid out.
    bool prepareOnly = false;
    // The window offers Cancel while it walks; without it the window shows
    // its progress text only and cannot be stopped.
    bool cancellable = true;
};

// The walk's date settings from a tool's options, with its name limit.
PrepareSettings prepareSettingsOf(const shell::ToolOptions& options, int maxChars);

// What a road reads after the prepare window closed.
struct PrepareOutcome {
    bool cancelled = false; // bool_CancelPrepare
    int errors = 0;         // int_PrepareErrors
};

// Walks the tree into the engine project and lays it out behind the modal
// prepare window over `owner`. A job without its own prepare step runs the
// engine's Prepare; one without a log writes to the owner's log.
PrepareOutcome runPrepare(shell::ToolMainWindow& owner, engine::TBurnEngine& sdk, PrepareJob job);

// The detail of a failed layout: the engine's codes 145 and 175 are explained.
QString prepareFailureDetail(int code, const QString& engineText);

class Tfrm_Prepare : public shell::WaitWindow {
    Q_OBJECT
public:
    Tfrm_Prepare(QWidget* owner, PrepareJob job);
    ~Tfrm_Prepare() override;

    bool b_AddData = false; // walk the tree first; set by the caller

    // Results for the caller.
    int int_PrepareErrors = 0;
    bool bool_CancelPrepare = false;

    QWidget* pnl_Bottom = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QTimer* tmr_Refresh = nullptr;

signals:
    void statusChanged(const QString& text);

protected:
    void startWork() override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void btn_CancelClick();
    void thr_PrepareExecute();
    void prepareStep();
    void tmr_RefreshTimer();

    PrepareJob job_;
    std::unique_ptr<TreeWalk> walk_;
    QThread* thr_Prepare = nullptr;
    std::atomic<bool> walking_{false};
    std::atomic<int> errors_{0};
    bool finished_ = false;

    QString str_Checking, str_Of, str_Prepare, str_PrepareFailed;
};

} // namespace pyrovane::compilation
