#pragma once

// The data tool's burn road: from the Burn command through the checks before
// writing, the prepare window, the burn and its engine events, read-back
// verification and completion, to the next copy or the end of the job; and
// the multisession side of a new compilation. The main window owns one road
// and forwards its commands to it; the road reaches the window through
// `BurnHost`.

#include "compilation/burn/burn_options.h"
#include "compilation/burn/disc_checks.h"
#include "compilation/burn/frm_import.h"
#include "compilation/burn/multisession.h"
#include "compilation/burn/verify.h"
#include "compilation/model/change_list.h"

#include <QObject>
#include <QString>
#include <memory>
#include <pugixml.hpp>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QTimer;

namespace pyrovane::shell {
class ToolMainWindow;
}

namespace pyrovane::compilation {

// Controls of the data tool's progress panel that the shared kit lacks.
struct BurnPanel {
    QCheckBox* chk_Verify = nullptr;
    QCheckBox* chk_ShutDown = nullptr;
    QPushButton* btn_Advance = nullptr;
    QWidget* pnl_Options = nullptr;
    QLabel* lbl_DiscProgress = nullptr;
    QLabel* lbl_Buffer = nullptr;
};

// What the road needs of the data tool's main window.
class BurnHost {
public:
    virtual ~BurnHost() = default;
    virtual shell::ToolMainWindow& mainWindow() = 0;
    virtual BurnPanel burnPanel() = 0;
    virtual pugi::xml_node compilationRoot() = 0;
    virtual int64_t totalFiles() const = 0;
    virtual FsChoice fileSystem() const = 0;      // cb_FS
    virtual void setFileSystem(FsChoice fs) = 0;  // moves cb_FS
    virtual int discSizeIndex() const = 0;        // cb_Disc
    virtual QString discName() = 0;               // txt_DiscName after PrepareDiscLabel
    virtual ChangeList& changeList() = 0;         // lw_ToDo
    // Switches between the compilation panel and the progress panel (menus
    // and toolbar follow).
    virtual void showProgressPanel(bool progress) = 0;
    // Refills the file list with the folder shown (FillList).
    virtual void refillList() {}
    // Recounts and redraws the capacity display (UpdateDiscUsage).
    virtual void updateDiscUsage() {}
    // Disables cb_FS while a disc is continued.
    virtual void lockFileSystem(bool locked) { (void)locked; }
    // Adds the items of an imported session to int_TotalFolders/int_TotalFiles.
    virtual void addImportedTotals(int64_t folders, int64_t files) { (void)folders; (void)files; }
};

class BurnRoad : public QObject {
    Q_OBJECT
public:
    explicit BurnRoad(BurnHost& host, QObject* parent = nullptr);
    ~BurnRoad() override;

    // --- Option mapping ------------------------------------------------
    // Hands the option fields to the engine; sets int_MaxChars.
    void ApplyBurnOptions();
    int int_MaxChars = 0;

    // --- Commands ---------------------------------------------------------
    // The spanning tool's road overrides the per-disc steps.
    virtual void btn_BurnClick();
    virtual void BeforeBurn();
    void btn_EraseClick();
    void btn_CancelClick();
    void Closesession1Click();
    // The multisession part of a new compilation, after the tree was reset
    // and the disc read (steps of the New command that decide continuation).
    void offerContinuation();
    // Start-up road of "-M"/"-BM": imports the disc's last session. False
    // when the start-up road must end here: the import was stopped, or,
    // before a burn (`burnAfter`), the session cannot be read whole.
    bool importLastSession(bool burnAfter);
    // While an import runs: stops it, and closes the window once it ended
    // (a request to close). False when none runs.
    bool stopImport();
    bool importing() const { return importing_ != nullptr; }
    // Start-up road of "-B"/"-BM": the burn starts without the
    // empty-compilation question.
    void burnFromCommandLine();

    // --- Run state ----------------------------------------------------------
    Continuation continuation;
    bool bool_ProgressSeen = false;
    bool bool_BurnFailed = false;
    bool bool_CancelPrepare = false;
    int int_PrepareErrors = 0;
    int int_CheckedFiles = 0;
    int int_UnreadableFiles = 0;

    // Whether a copy is under way from the start of its burn to the end of
    // its completion: writing, reading back, or waiting for FinishBurn.
    bool busy() const;

    QTimer* tmr_WriteDone = nullptr;
    QTimer* tmr_Verify = nullptr;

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
    void ShowProgressPanel();
    void ResetProgressPanel();
    virtual void StartBurn();
    virtual void FinishBurn();
    void writeDiscHeader(engine::TProjectType type);
    void startWriting();
    // The UDF choice and the Joliet and Rock Ridge switches apply to a boot
    // compilation too (the spanning tool's engine options).
    bool fileSystemsInBootMode_ = false;
    // The number the first progress line gives: the files of this disc.
    virtual int64_t filesOfDisc() const { return host_.totalFiles(); }
    void failCopy(const QString& line);
    // In an unattended run: reports `text` as the failure that ends the job
    // and closes the window; true then. A GUI run returns false at once, so
    // the caller asks its question.
    bool stopUnattendedRun(const QString& text);
    void stopProgressTimers();
    void sdk_BurnerProcess(float percent, float deviceBuffer, double bytesWritten, double imageSize);
    void sdk_BurnerFinalize();
    void sdk_BurnerBurnDone(const QString& error);
    void tmr_VerifyTimer();
    bool askErase();
    enum class ImportOutcome {
        Imported,
        ImportedWithFailures, // damaged records left some items out
        Unfitting,            // no project type may continue the session
        Refused,              // the session cannot be read
        Cancelled,
    };
    static bool imported(ImportOutcome o)
    {
        return o == ImportOutcome::Imported || o == ImportOutcome::ImportedWithFailures;
    }
    ImportOutcome runImport(int session);
    ImportResult runImportWindow(int session, bool importOnly, pugi::xml_node root);
    bool askUpdate();
    MediumFacts readMediumFacts();
    DiscIdentity currentDiscIdentity();
    void logEvent(const QString& text, shell::TColor colour);
    int device() const;

    BurnHost& host_;
    shell::ToolMainWindow& w_;
    QThread* thr_Burn = nullptr;
    ReadBackVerifier* verifier_ = nullptr;
    bool finishing_ = false; // FinishBurn runs
    Tfrm_Import* importing_ = nullptr; // the import window while it runs
    bool closeAfterImport_ = false;
};

// "1523 files (4.21 GB)": the first progress line of a copy.
QString imageSizeLine(int64_t files, double imageSize, const QString& filesText,
                      const QString& mb, const QString& gb);

} // namespace pyrovane::compilation
