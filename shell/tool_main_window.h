#pragma once

// The main-window base of every tool. Each tool's Tfrm_Main derives from
// ToolMainWindow, builds its own controls and overrides only the routines it
// supplies itself (drive change, list filling, capacity display, new
// compilation, burn start, the start-up's command-line action). Everything the
// tools share is here once: the start-up road, closing, the process log, the
// progress display, the settings routines and the small services of the menus.
//
// What the shared dialogs (scan window, failure report, disc-reading wait,
// insert prompt, erase window, medium details) may use of this class:
//   read:  sdk_Burner, cb_Drive (items "name: vendor product", device number =
//          item index + 1), CompilationType, the Param fields, str_LangFile,
//          int_CodePage, bool_DarkStyle, the option fields (ToolOptions)
//   set:   str_InitMessage (scan: failure text, left empty on success),
//          cb_Drive items (scan), IsItDVD and sdk_NoDisc (disc-reading wait),
//          ModalOK (insert prompt), EraseError (erase-done handler)
//   call:  AddToLog (any thread), sdk_BurnerEraseDone, DiscType,
//          selectedDriveName, Translate (translation.h)
// Nothing else of the window is touched from a dialog; a dialog's worker
// thread reaches the window only through queued signals or AddToLog.

#include "platform/app_paths.h"
#include "shell/command_line.h"
#include "shell/log_view.h"
#include "shell/progress_display.h"
#include "shell/settings.h"
#include "shell/theme.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QHeaderView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class QTreeView;

namespace pyrovane::engine {
class TBurnEngine;
}

namespace pyrovane::shell {

struct OptionsProfile;
class TProgressWheel;
class TWin7TaskProgressBar;

class ToolMainWindow : public QMainWindow,
                       public CommandLine,
                       public ToolOptions,
                       public ProgressState {
    Q_OBJECT
public:
    explicit ToolMainWindow(QWidget* parent = nullptr);
    ~ToolMainWindow() override;

    // --- Fields the shared dialogs and the tools use --------------------
    engine::TBurnEngine* sdk_Burner = nullptr; // owned by the window
    QComboBox* cb_Drive = nullptr;               // made by this class; the tool lays it out
    QString str_InitMessage;                     // start-up failure text, empty when ready
    QString str_LangFile;                        // language file, empty when none
    int int_CodePage = 0;                        // its code page, 0 = by byte-order mark
    int IsItDVD = 1;                             // 1 CD, 2 DVD class, 3 Blu-ray / HD DVD class
    bool sdk_NoDisc = true;                      // no readable medium in the selected recorder
    bool ModalOK = false;                        // the insert prompt ended with OK
    QString EraseError;                          // text of the last erase-done event, empty = success

    bool bool_Burning = false;          // a job writes; closing then cancels it
    bool bool_SkipDriveRefresh = false; // set once the start-up scan has succeeded
    int int_RememberedDevice = 0;       // Device setting, applied after the scan
    bool bool_DarkStyle = false;        // the applied theme is a dark one
    TColor DiscColor = 0x00ABA601;      // filled part of the capacity wheel
    int Icons = 0;                      // toolbar icon set: 0 standard, 1 classic, 2 modern
    QString Theme;                      // bare theme name from the settings

    // The process log, made by this class; the tool places it on its panel.
    QTextEdit* mem_MainLog = nullptr;

    // Progress panel controls, made by this class (hidden until the tool
    // places them); the kit routines below render into them. Already wired:
    // a click on btn_Cancel runs btn_CancelClick, a choice in cb_WriteSpeed
    // runs cb_WriteSpeedChange, the timers run their routines below.
    QProgressBar* prg_Buffer = nullptr;
    QLabel* lbl_UsageValue = nullptr;
    QProgressBar* prg_Disc = nullptr;
    QLabel* pnl_Action = nullptr;
    QLabel* lbl_Written = nullptr;
    QLabel* lbl_TimeRemainingValue = nullptr;
    QLabel* lbl_TimeElapsedValue = nullptr; // "hh:nn:ss" of the job, "..." between jobs
    QPushButton* btn_Cancel = nullptr;
    QComboBox* cb_WriteSpeed = nullptr;
    // The main action button; under a dark style normal log lines take its
    // text colour. Made by this class; a tool may replace it before showing.
    QAbstractButton* btn_Burn = nullptr;

    // Task-bar button progress, made by this class, freed when the window closes.
    std::unique_ptr<TWin7TaskProgressBar> prg_Win7;

    // Controls that only some tools have; left null by tools without them.
    TProgressWheel* prg_Data = nullptr; // capacity wheel; a click picks DiscColor
    QComboBox* cb_FS = nullptr;     // file system: 0 UDF, 1 ISO, 2 ISO+UDF
    QTreeView* lw_Files = nullptr;  // file list whose column widths are kept

    QTimer* tmr_Start = nullptr;    // one shot, 10 ms, started by the first show
    QTimer* tmr_Main = nullptr;     // 1 s: speed and remaining time
    QTimer* tmr_Progress = nullptr; // 100 ms: UpdateProgress
    QTimer* tmr_100 = nullptr;      // one shot, 100 ms: the "100%" caption
    QTimer* tmr_Elapsed = nullptr;  // 1 s: the job's elapsed time in lbl_TimeElapsedValue

    // --- Program entry -----------------------------------------------
    // The part of the create handler that needs the tool's controls: reads
    // the window settings. Called once after construction and before the
    // command line is copied in (runToolProgram does it).
    virtual void FormCreate();
    // Copies the command line (arguments after the program name) into the
    // Param fields. Tools with other arguments override it.
    virtual void ReadCommandLine(const QStringList& arguments);

    // --- Kit ---------------------------------------------------------
    // Appends one line in a colour (clLog*), in bold when asked; callable
    // from any thread: lines of other threads are appended on the GUI thread
    // in the order written.
    void AddToLog(const QString& Line, TColor Color = clLogNormal, bool Bold = false);
    // Writes the log as plain text to log.txt in the settings folder,
    // replacing the file as a whole. Returns false when it could not.
    bool SaveLogFile();

    // The timers' routines; a tool that renders its progress in its own
    // way overrides them (the timers call the override).
    virtual void UpdateProgress();
    // The elapsed time of a job: StartElapsedTime shows "00:00:00" at once
    // (a job shorter than one tick still has a time) and counts from there.
    void StartElapsedTime();
    void tmr_ElapsedTimer();
    virtual void tmr_MainTimer();
    virtual void tmr_100Timer();
    void ResetAfterCancel();
    // Passes the chosen write speed to the engine.
    void cb_WriteSpeedChange();
    // Body of the burn worker: one call of the engine's Burn.
    void thr_BurnExecute();

    // Finds the language file of the program folder (once per window).
    void GetTranslation();
    // The option keys, read when the window is shown; a tool with keys of
    // its own reads them instead.
    virtual void LoadOptions();
    // The window keys, read when the window is created and written when it
    // closes. The defaults read the window section and the shared [Pyrovane]
    // Device (the drive selected after the scan), LowSpeed, FS, DiscColor,
    // Theme and Icons, and write the window section with Device, FS and
    // DiscColor. A tool with keys of its own overrides both; without the
    // Device key read, int_RememberedDevice stays 0 and the start-up selects
    // the first drive.
    virtual void LoadWindowSettings();
    // The settings file as it is now; one that cannot be read gives the
    // defaults and is reported (in red, once a run).
    IniDocument readSettingsFile();
    // How a settings file that cannot be read is reported, once a run: a
    // red notice in the log.
    virtual void settingsUnreadable(const QString& text);
    virtual void SaveSettings();
    // Applies what a window section holds: the first `columns` column
    // widths of lw_Files, the height, the width and the maximized state,
    // each only when its key is present.
    void applyWindowGeometry(const WindowSettings& settings, int columns);
    // The window's geometry as the window keys hold it: the first `columns`
    // column widths of lw_Files, the maximized state, the height and width.
    WindowSettings windowGeometry(int columns) const;

    // Menu services.
    virtual void Options1Click();
    void About1Click();
    void Help2Click();
    void ReturntoWelcomeScreen1Click();
    void btn_RefreshClick() { cb_DriveChange(); }
    // Recorder > Eject: unlocks and ejects the selected recorder's disc,
    // then reads the drive again (the tool's drive change).
    void EjectSelectedDisc();
    // Reads the disc (wait window), then shows the medium details dialog.
    void btn_InfoClick();
    // Click on the capacity wheel: picks the colour of its filled part.
    void prg_DataClick();
    // Erase-done event: keeps the error text; the erase window closes on it.
    void sdk_BurnerEraseDone(const QString& Error);

    // Name of the medium read last: the engine's type text, except "DVD-RW"
    // for the DVD-RW modes (restricted overwrite, sequential after a quick
    // blank). A tool may name more.
    virtual QString DiscType() const;

    // Name of the recorder selected in cb_Drive (empty when none).
    QString selectedDriveName() const;
    // Dismounts the file systems of the selected recorder's disc; with
    // lockAndEject it also locks the door and ejects. Only normal unmounts.
    bool DismountVolume(bool lockAndEject);
    // The same for the recorder of that name (a tool with a second drive
    // list, the copy tool's destination). A name of no device node is a
    // virtual recorder: nothing of it is mounted, the engine ejects it
    // (device number `device`).
    bool DismountVolume(const QString& driveName, int device, bool lockAndEject);
    // Asks the session manager for a normal power-off; a refusal is logged
    // in red and false is returned.
    bool ShutDownComputer();
    // The task-bar button through a job: Reset (progress 0, hidden: a job
    // starts, or the compilation view comes back), Writing (shown in the
    // normal style), Done (100) and Failed (100 in the error style).
    enum class TaskBarStage { Reset, Writing, Done, Failed };
    void ShowTaskBarStage(TaskBarStage stage);

    // --- Messages on a job's road ----------------------------------------
    // A run started with the exit switch ("-X"): nobody is there to answer
    // a box, and the exit status tells whether the job did what was asked.
    bool unattendedRun() const { return ParamExit == QStringLiteral("-X"); }

    // What a message is to the job it belongs to.
    enum class JobMessageRole {
        Failure, // the job (or this step of it) cannot do what was asked
        Notice,  // the job goes on; the user should still know
    };
    // The one way a job tells the user something they would otherwise have
    // to acknowledge. A GUI run shows the box `icon` (captioned "Pyrovane",
    // OK only, object name `boxName`) exactly as before; with NoIcon it
    // logs `text` as a red event line instead. An unattended run never
    // shows a box: the text goes to the log as a red event line and to
    // stderr ("Pyrovane: " + text, line breaks as blanks), and a Failure
    // makes the exit status non-zero. Returns when the box is closed (at
    // once when none is shown).
    void ReportJobMessage(const QString& text, JobMessageRole role,
                          QMessageBox::Icon icon = QMessageBox::NoIcon, const QString& boxName = {});
    // A failure line of the job's log ("Burn process failed (...)"): red in
    // every run, and in an unattended one also on stderr with a non-zero
    // exit status.
    void ReportJobFailure(const QString& line)
    {
        ReportJobMessage(line, JobMessageRole::Failure);
    }
    // In an unattended run, writes one line of the job's story to stderr
    // ("Pyrovane: " + line); nothing in a GUI run. ReportJobMessage uses
    // it; a red line a job logs itself (an engine error of the prepare
    // walk) goes through it too.
    void EchoUnattended(const QString& line);
    // An unattended run whose job stopped before its end: the log is saved
    // and the window closes once the calling handler has returned. Nothing
    // happens in a GUI run.
    void EndUnattendedRun();
    // An unattended run whose job did not do what was asked ends with a
    // non-zero exit status (ReportJobMessage calls it for a Failure).
    void ReportJobFailed();

    // Up arrow on the column when not descending, down arrow when
    // descending; no other column of the header shows an arrow.
    static void ShowSortArrow(QHeaderView* header, int column, bool descending);

    // Applies themes/<name>.qss of the program folder. Only a bare file name
    // present in "themes" is accepted; anything else leaves the plain look.
    bool ApplyTheme(const QString& name);
    // The window colour the applied theme names; invalid while none is.
    QColor themeWindowColor() const { return themeWindow_; }
    // The header of the theme applied last; nullptr while none is.
    const ThemeInfo* appliedTheme() const { return appliedTheme_ ? &*appliedTheme_ : nullptr; }

    // This process's own folder under the shared temporary folder; deleted
    // when the window closes, other programs' folders are never touched.
    platform::ProcessTempFolder& tempFolder() { return *tempFolder_; }

    // --- Per-tool routines ---------------------------------------------
    virtual void cb_DriveChange() {}
    virtual void FillList(const QString& folder) { (void)folder; }
    virtual void ShowCapacity() {}
    virtual void NewCompilation() {}
    virtual void BeforeBurn() {}
    virtual void btn_CancelClick() {}
    // Hands the option fields to the engine (after the options dialog).
    virtual void ApplyBurnOptions() {}
    // Expands str_DiscTitle into the disc-name field (options dialog OK).
    virtual void PrepareDiscLabel() {}
    // The start-up's action on a source path (ParamPath not empty), after the
    // recorder has been selected.
    virtual void StartWithPath() {}
    // The start-up's end without a source path: the drive change and a new
    // compilation.
    virtual void StartWithoutPath();
    // Whether a job still needs the window: closing is refused (and the job
    // asked to stop) while it is. The default is a running burn; tools that
    // read back or complete after the burn add those stages.
    virtual bool jobBusy() const { return bool_Burning; }
    // Closing was asked for while jobBusy(): asks the job to stop. The
    // default cancels a burn or a read-back (btn_CancelClick, once).
    virtual void requestJobStop();
    // Whether the compilation list shows rows (closing then asks to save).
    virtual bool hasCompilationRows() const { return false; }
    // Saves the compilation; false when the user cancelled the save dialog
    // (the close is then cancelled so nothing is lost).
    virtual bool SaveFileList1Click() { return true; }
    // Window section of the settings file ([DataCD] for the data tools).
    virtual QString windowSection() const { return QStringLiteral("DataCD"); }
    // Which option keys the tool reads and writes.
    virtual OptionsProfile optionsProfile() const;
    // Tool captions and lists set when the window is shown, after LoadOptions.
    virtual void FormShowTool() {}
    // Scan and failure report of the start-up; the defaults show the shared
    // scan window and failure report modally.
    virtual void runRecorderScan();
    virtual void showStartupFailure();
    // What an unattended run logs in place of the failure report.
    virtual QString startupFailureText() const;
    // Applies DiscColor / Icons to the tool's controls. The icon set goes
    // to every toolbar button that remembers its icon pair, in the set's
    // size for this screen.
    virtual void ApplyDiscColor() {}
    virtual void ApplyIconSet(int set);

    // The start-up road, run by tmr_Start after the first show.
    void InitializeRecorders();
    // Selects the recorder the drive argument names; no match keeps the
    // current selection. Returns whether one matched.
    bool selectDriveByArgument(const QString& argument);
    // Reads templist.tmp of the settings folder (one path per line), deletes
    // it and returns its lines; a missing list gives nothing.
    static QStringList LoadTempList();

    // Empties the log (the next line starts the first paragraph).
    void ClearLog();

    // Folder of the program's files (help, themes, the launcher, boot image).
    virtual QString programFolderPath() const;

signals:
    // Emitted by sdk_BurnerEraseDone; the erase window closes on it.
    void eraseDone(const QString& error);
    void logLineQueued(const QString& line, quint32 color, bool bold);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Shows a job's per cent on the task-bar button.
    virtual void taskBarProgress(int percent);
    // Hands the write speed (KB/s; -1 highest, 1 lowest) to the engine.
    virtual void applyBurnSpeed(int speed);

private:
    void appendLogLine(const QString& line, TColor color, bool bold);
    void tmr_StartTimer();
    // The close query: false keeps the window open.
    bool FormCloseQuery();

    std::unique_ptr<platform::ProcessTempFolder> tempFolder_;
    QColor themeButtonText_; // the applied theme's button text colour
    QColor themeWindow_;     // the applied theme's window colour
    std::optional<ThemeInfo> appliedTheme_;
    QWidget* kitHolder_ = nullptr; // hidden parent of kit controls no tool placed
    int logLines_ = 0;
    bool shownOnce_ = false;
    bool startupFailed_ = false; // nothing was loaded: closing asks nothing
    bool settingsUnreadableReported_ = false;
};

// The program entry of a tool: application, main window, command line,
// message loop.
template <class Window>
int runToolProgram(int argc, char** argv, const QString& programName);

} // namespace pyrovane::shell

#include "shell/tool_application.h"

template <class Window>
int pyrovane::shell::runToolProgram(int argc, char** argv, const QString& programName)
{
    ToolApplication app(argc, argv, programName);
    auto* window = new Window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->FormCreate();
    window->ReadCommandLine(app.arguments().mid(1));
    window->show();
    if (app.closedByTermination())
        return app.exitStatus();
    const int loop = app.exec();
    return loop != 0 ? loop : app.exitStatus();
}
