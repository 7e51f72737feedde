#pragma once

// The run of a burn job that every burning tool shares, whatever it writes:
// the progress panel through the job, the burn thread, the engine's
// progress, finalize and burn-done events, the end of each disc (totals,
// unlock and eject, the log file, the next copy, shutdown or exit), Cancel,
// Advance and the erase command. A tool's road derives from it and supplies
// what only it knows: the checks before a disc (BeforeBurn) and the project
// it hands the engine (StartBurn). The run reaches the window through
// `BurnRunHost`.

#include "compilation/burn/disc_checks.h"
#include "shell/log_view.h"

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QThread;
class QTimer;
class QWidget;

namespace pyrovane::shell {
class ToolMainWindow;
}

namespace pyrovane::compilation {

// Controls of a tool's progress panel that the shell's kit lacks; a tool
// without one of them leaves it null.
struct BurnPanel {
    QCheckBox* chk_Verify = nullptr;
    QCheckBox* chk_ShutDown = nullptr;
    QPushButton* btn_Advance = nullptr;
    QWidget* pnl_Options = nullptr;
    QLabel* lbl_DiscProgress = nullptr;
    QLabel* lbl_Buffer = nullptr;
};

// What the run needs of a burning tool's main window.
class BurnRunHost {
public:
    virtual ~BurnRunHost() = default;
    virtual shell::ToolMainWindow& mainWindow() = 0;
    virtual BurnPanel burnPanel() = 0;
    // Switches between the compilation panel and the progress panel (menus
    // and toolbar follow).
    virtual void showProgressPanel(bool progress) = 0;
};

class BurnRun : public QObject {
    Q_OBJECT
public:
    explicit BurnRun(BurnRunHost& host, QObject* parent = nullptr);
    ~BurnRun() override;

    // --- Commands ---------------------------------------------------------
    // The checks before a disc; the end of a disc runs them again for the
    // next copy.
    virtual void BeforeBurn() = 0;
    // Recorder > Erase: reads the disc, asks, erases quickly.
    void btn_EraseClick();
    // Asks before the engine is told to abort; the job then ends through
    // the burn-done event.
    virtual void btn_CancelClick();
    // The button shown after a job: back to the compilation panel.
    void btn_AdvanceClick();

    // --- Run state ----------------------------------------------------------
    bool bool_ProgressSeen = false;
    bool bool_BurnFailed = false;
    // The disc was given up before anything reached the drive: it is
    // neither unlocked nor ejected.
    bool bool_CancelPrepare = false;

    // Whether a copy is under way from the start of its burn to the end of
    // its completion; closing the window is refused while it is.
    virtual bool busy() const;

    QTimer* tmr_WriteDone = nullptr;

    // Reading the medium again and asking the user go through these, so the
    // road's decisions can run with other dialogs (the defaults show the
    // shared windows modally).
    std::function<void()> readDisc;
    std::function<bool(const QString& message, const QString& media)> insertPrompt;
    std::function<bool(bool quick)> eraseDisc; // true on success

signals:
    // A burn job ended (its last copy completed).
    void jobFinished();

protected:
    // Shows the progress panel and runs StartBurn.
    void ShowProgressPanel();
    void ResetProgressPanel();
    // Hands the disc's project to the engine and calls startWriting, or
    // ends the disc (failCopy, FinishBurn).
    virtual void StartBurn() = 0;
    // The end of one disc; the last one ends the job.
    virtual void FinishBurn();
    // The project is prepared: the progress timers start and the burn
    // thread writes it.
    void startWriting();
    // Ends the disc with a red line: no further copies.
    void failCopy(const QString& line);
    // In an unattended run: reports `text` as the failure that ends the job
    // and closes the window; true then. A GUI run returns false at once, so
    // the caller asks its question.
    bool stopUnattendedRun(const QString& text);
    void stopProgressTimers();

    void sdk_BurnerProcess(float percent, float deviceBuffer, double bytesWritten, double imageSize);
    void sdk_BurnerFinalize();
    void sdk_BurnerBurnDone(const QString& error);

    // --- What roads change ---------------------------------------------
    // The line the first progress event logs; the default gives the size
    // in MB.
    virtual QString firstProgressLine(double imageSize) const;
    // The line logged after "Preparing recorder..." (nothing when empty).
    virtual QString writingSummaryLine() const { return {}; }
    // What follows a burn-done event: the default runs the end of the disc.
    virtual void afterBurnDone();
    // Runs after the last disc of a job, before shutdown or exit.
    virtual void afterLastCopy() {}
    // Runs after the erase command, whatever its outcome.
    virtual void afterEraseCommand() {}
    // The question of Cancel.
    virtual QString cancelQuestion() const;
    // What a confirmed Cancel does last: the engine is told to abort.
    virtual void abortJob();
    // Whether the totals block of a disc ends with an empty line.
    bool blankLineAfterTotals_ = true;
    // The default of the remaining-time text before the first estimate.
    QString calculationDefault_ = QStringLiteral("calculation");

    // The erase offer before writing: asks `question` (OK/Cancel), erases
    // quickly, shows a failure and reads the disc again. `erased` runs
    // between the erase and the new read. True when the disc was erased.
    bool eraseBeforeWriting(const QString& question, const std::function<void()>& erased = {});
    MediumFacts readMediumFacts();
    void logEvent(const QString& text, shell::TColor colour);
    int device() const;

    BurnRunHost& runHost_;
    shell::ToolMainWindow& w_;
    QThread* thr_Burn = nullptr;
    bool finishing_ = false; // FinishBurn runs
};

} // namespace pyrovane::compilation
