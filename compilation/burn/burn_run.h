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
#include "engine/burn_engine_records.h"
#include "shell/log_view.h"
#include "shell/progress_panel.h"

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

class ReadBackVerifier;

// What the run needs of a burning tool's main window.
class BurnRunHost {
public:
    virtual ~BurnRunHost() = default;
    virtual shell::ToolMainWindow& mainWindow() = 0;
    // The controls of the window's progress panel (a tool without one of
    // them leaves it null).
    virtual const shell::ProgressPanel& burnPanel() = 0;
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
    // the burn-done event. While the disc is read back, Cancel stops the
    // reading instead.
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
    // One shot: reads the written disc back, then the end of the disc.
    QTimer* tmr_Verify = nullptr;
    int int_CheckedFiles = 0;
    int int_UnreadableFiles = 0;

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
    // The checks found a usable disc: "Writing to disc...", a fresh
    // progress panel, then ShowProgressPanel.
    void startDiscWriting();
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
    // The body of the burn thread: the default is the engine's Burn.
    virtual void burnExecute();
    // Whether the end of a disc logs the total time and speed: the default
    // once the log holds more than 7 lines.
    virtual bool writesTotals() const;
    // Whether the end of a disc ejects it: the default follows Eject.
    virtual bool ejectsDisc() const;
    // Runs at the end of a disc when another copy follows, before its checks.
    virtual void beforeNextCopy() {}
    // What the read-back knows of the disc: the number of files it must
    // hold (the bar runs to it and the counter says "N of T"), or -1 when
    // it is not known (the bar counts files up to 100 and then stays full);
    // and the file systems the burn wrote (none: those the view reads).
    virtual int64_t verifyFileTotal() const { return -1; }
    virtual engine::TFileSystems verifiedFileSystems() const { return {}; }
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
    // After a burn-done event: the read-back when Verify is on and the burn
    // succeeded, else the end of the disc.
    void verifyOrFinish();
    // Reads every file of the written disc back through the engine's medium
    // file view on this thread, logs the outcome, then ends the disc.
    void tmr_VerifyTimer();
    MediumFacts readMediumFacts();
    void logEvent(const QString& text, shell::TColor colour);
    int device() const;

    BurnRunHost& runHost_;
    shell::ToolMainWindow& w_;
    QThread* thr_Burn = nullptr;
    ReadBackVerifier* verifier_ = nullptr; // the read-back while it runs
    bool finishing_ = false; // FinishBurn runs
};

// The size of what a burn writes: "#.#0 GB" above 1 GiB, else "#,0 MB".
QString imageSizeText(double imageSize, const QString& mb, const QString& gb);

} // namespace pyrovane::compilation
