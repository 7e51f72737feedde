#pragma once

// The main window both copy tools derive from: the toolbar (copy, options,
// the source recorder, disc information, erase), the main view with the
// source-disc panel, the progress view with its log, the menus, and what
// the two tools share of a job: the read settings handed to the engine, the
// facts of the source disc, the engine worker and the keep-awake. Each tool
// adds its own row above the source panel (the destination drive, the
// image path), its own progress rows, and its copy road.

#include "imagecopy/common/copy_settings.h"
#include "platform/free_space.h"
#include "shell/medium_class.h"
#include "shell/tool_main_window.h"

#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QThread;
class QVBoxLayout;
class QWidget;

namespace pyrovane::shell {
class TrkGlassButton;
class TSystemCritical;
}

namespace pyrovane::imagecopy {

// What the copy roads keep of the source disc read by their Copy command.
struct SourceDisc {
    int mediumTypeCode = 0;
    shell::MediumClass mediumClass = shell::MediumClass::CD;
    QString typeText;          // DiscType(): "DVD-RW" for both DVD-RW modes
    int extendedType = 0;      // TExtendedMediumType ordinal
    int lastSession = 0;
    int tracks = 0;            // tracks of all sessions
    std::int64_t endSector = 0; // the end of its last session
    std::int64_t capacitySectors = 0; // of a medium written in place, 0 for others
    bool audio() const;
    // The sectors an image of the disc holds: up to the end of its last
    // session, or all of a medium written in place when its full capacity
    // is read.
    std::int64_t imageSectors(bool fullCapacity) const;
};

class CopyMainWindow : public shell::ToolMainWindow {
    Q_OBJECT
public:
    explicit CopyMainWindow(QWidget* parent = nullptr);
    ~CopyMainWindow() override;

    // --- Toolbar and main view ---------------------------------------------
    QWidget* pnl_Toolbar = nullptr;
    shell::TrkGlassButton* btn_Copy = nullptr;
    shell::TrkGlassButton* btn_Options = nullptr;
    shell::TrkGlassButton* btn_Info = nullptr;
    shell::TrkGlassButton* btn_Erase = nullptr;
    QWidget* pnl_Top = nullptr;
    QLabel* lbl_Destination = nullptr; // the tool's own row: its caption
    QLabel* lbl_MediaType = nullptr;
    QLabel* lbl_Media_Backup = nullptr;
    QLabel* lbl_DiscStatus = nullptr;
    QLabel* lbl_DiscStatus_Backup = nullptr;
    QLabel* lbl_DiscContent = nullptr;
    QLabel* lbl_Content_Backup = nullptr;
    QLabel* lbl_DiscLabel = nullptr;
    QLabel* lbl_Label_Backup = nullptr;

    // --- Progress view -------------------------------------------------------
    QWidget* pnl_Process = nullptr;
    QLabel* lbl_TimeElapsed = nullptr;
    QLabel* lbl_Shutdown = nullptr;
    QCheckBox* chk_ShutDown = nullptr;
    QPushButton* btn_Advance = nullptr;

    // --- Menus ---------------------------------------------------------------
    QMenu* File1 = nullptr;
    QAction* Copy1 = nullptr; // "Copy" or "Backup"
    QAction* Options1 = nullptr;
    QAction* ReturntoWelcomeScreen1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Recorder1 = nullptr;
    QAction* Information1 = nullptr;
    QAction* Eject1 = nullptr;
    QAction* Refresh1 = nullptr;
    QAction* Erase1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* About1 = nullptr;

    // --- Settings and job state shared by the tools --------------------------
    // Sleep and SaveLog of ToolOptions are the launcher's keys kept as
    // KeepAwake and SaveLogFile; Percent, BytesWritten and ImageSize of
    // ProgressState the last progress event.
    ReadCorrection Read;      // Retry, Blank and the two retry counts
    QString str_CopyingImage; // "Copying to image"
    QString str_CopyError;    // the job's error text, empty = success
    bool RawCopy = false;     // the image is written as BIN of raw sectors
    bool ImageStage = false;  // a disc is read into an image
    SourceDisc Source;        // the source as the Copy command read it

    // Keep-awake during a job; the program's single object unless a test
    // puts its own in.
    shell::TSystemCritical* sys_Critical = nullptr;
    // Where the room checks ask for the free bytes of a folder.
    platform::FreeSpaceProvider GetDriveFreeSpace = platform::availableBytes;

    // --- Commands --------------------------------------------------------------
    virtual void btn_CopyClick() = 0;
    virtual void btn_OptionsClick() = 0;
    void btn_EjectClick();
    void btn_InfoClick();
    void btn_EraseClick();
    void btn_AdvanceClick();

    // Shows the progress view (true) or the main view with the toolbar; the
    // menus are enabled exactly while the main view shows.
    void EnableProgress(bool enable);
    // The source-disc panel: the source recorder becomes the engine's burn
    // device, its disc is read and the four value labels are filled.
    void cb_DriveChange() override;

    // The engine's device number of the source recorder.
    int sourceDevice() const;
    // Device `device` becomes the engine's burn device and its medium is
    // read (the disc-reading wait); sdk_NoDisc tells the outcome.
    void readMediumOf(int device);
    // Reads the source disc for a copy: burn and read device become the
    // source, its disc is read (the wait window), the read speed (its
    // highest, or the lowest) and the read settings go to the engine, and
    // Source is filled. False when no disc is in the drive.
    bool readSourceDisc(bool lowestSpeed);
    // The read device's highest read speed, or the highest there is when
    // the drive does not say.
    int maxReadSpeed();
    // Hands the read settings to the engine.
    void applyReadCorrection();

    // The buttons of the progress view while a job runs (Cancel offered,
    // Copy and Disc information greyed), or once it has ended (Advance
    // offered and focused, the shutdown row hidden).
    void showJobButtons(bool running);
    // With Sleep set: the log says so and the computer is kept awake.
    void startKeepAwake();
    // Cancel of a running copy: the red "Cancelling" line, Cancel greyed,
    // then the engine is told to stop; the call ends with its burn-done.
    void abortCopy();

    // Log lines: "[time] text" in a colour.
    void logStamped(const QString& text, shell::TColor color = shell::clLogNormal);
    // A box captioned "Pyrovane" over the window; its result.
    int messageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                   const QString& name = {});

    // Size of a file in bytes; 0 when it cannot be told.
    static std::int64_t GetFileSizeOf(const QString& path);

    // The tool's title: "<tool> - Pyrovane Premium".
    virtual QString toolTitle() const = 0;
    // The tool's caption table (each one runs translateShared first).
    virtual void TranslateMain() = 0;

protected:
    // Reads the tool's keys and the launcher's, gives the engine its paths,
    // applies the theme and the icon set (at the first show).
    void LoadOptions() override;
    // The tool's own keys, after the launcher's.
    virtual void loadToolOptions(const shell::IniDocument& ini) = 0;
    // Neither tool has a window section: nothing is read or written.
    void LoadWindowSettings() override {}
    // The show step: the main view, the title, the copy texts and the
    // caption table.
    void FormShowTool() override;
    void SaveSettings() override {}
    // A job refuses the close and goes on; nothing is cancelled.
    void requestJobStop() override {}
    bool jobBusy() const override;
    // Whether the tool's job is under way (from its start to its end,
    // prompts and waits between stages included).
    virtual bool jobRunning() const = 0;

    // The caption table both tools share; a tool adds its own rows.
    struct CaptionDefaults {
        const char* infoHint;   // the disc-information rows
        const char* infoMenu;
        const char* ejectMenu;
        const char* eraseMenu;
    };
    void translateShared(const CaptionDefaults& defaults);

    // The erase of the source disc: a tool that dismounts the volume
    // afterwards, and one that marks the erase for its burn-done event.
    virtual bool dismountAfterErase() const { return true; }
    virtual void beforeErase() {}

    // Runs `call` (a blocking engine call) on a worker. When the worker has
    // ended, engineWorkerEnded runs on the GUI thread with the engine's
    // LastError and its text as the call left them.
    void startEngineWorker(std::function<void()> call);
    bool engineWorkerRunning() const;
    virtual void engineWorkerEnded(int lastError, const QString& lastErrorText) = 0;

    // The rows the tools fill: one row above the source panel (grid row 0,
    // the caption in lbl_Destination), and the progress rows above the
    // shared ones.
    QGridLayout* topGrid = nullptr;
    QVBoxLayout* progressRows = nullptr;
    QGridLayout* bottomGrid = nullptr; // shared rows: elapsed (0), remaining (1), shutdown and buttons (2)

    // Which icon set and theme button colours the toolbar buttons take;
    // the disc-to-image tool's options button keeps its own.
    virtual bool optionsButtonThemed() const { return true; }
    void applyThemeButtons();

private:
    void buildToolbar();
    void buildMainView();
    void buildProgressView();
    void buildMenus();
    void workerFinished();

    QThread* thr_Engine = nullptr;
    int workerError_ = 0;
    QString workerErrorText_;
};

} // namespace pyrovane::imagecopy
