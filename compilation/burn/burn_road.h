#pragma once

// The data tool's burn road: from the Burn command through the checks before
// writing and the prepare window to the burn (the shared run of burn_run.h),
// read-back verification after it, and the multisession side of a new
// compilation. The main window owns one road and forwards its commands to
// it; the road reaches the window through `BurnHost`.

#include "compilation/burn/burn_options.h"
#include "compilation/burn/burn_run.h"
#include "compilation/burn/disc_checks.h"
#include "compilation/burn/frm_import.h"
#include "compilation/burn/multisession.h"
#include "compilation/burn/verify.h"
#include "compilation/model/change_list.h"

#include <QObject>
#include <QString>
#include <memory>
#include <pugixml.hpp>

namespace pyrovane::compilation {

// What the road needs of the data tool's main window beyond the run's.
class BurnHost : public BurnRunHost {
public:
    virtual pugi::xml_node compilationRoot() = 0;
    virtual int64_t totalFiles() const = 0;
    virtual FsChoice fileSystem() const = 0;      // cb_FS
    virtual void setFileSystem(FsChoice fs) = 0;  // moves cb_FS
    virtual int discSizeIndex() const = 0;        // cb_Disc
    virtual QString discName() = 0;               // txt_DiscName after PrepareDiscLabel
    virtual ChangeList& changeList() = 0;         // lw_ToDo
    // Refills the file list with the folder shown (FillList).
    virtual void refillList() {}
    // Recounts and redraws the capacity display (UpdateDiscUsage).
    virtual void updateDiscUsage() {}
    // Disables cb_FS while a disc is continued.
    virtual void lockFileSystem(bool locked) { (void)locked; }
    // Adds the items of an imported session to int_TotalFolders/int_TotalFiles.
    virtual void addImportedTotals(int64_t folders, int64_t files) { (void)folders; (void)files; }
};

class BurnRoad : public BurnRun {
    Q_OBJECT
public:
    explicit BurnRoad(BurnHost& host, QObject* parent = nullptr);
    ~BurnRoad() override;

    // --- Option mapping ------------------------------------------------
    // Hands the option fields to the engine; sets int_MaxChars. A tool
    // with engine options of its own maps them instead.
    virtual void ApplyBurnOptions();
    int int_MaxChars = 0;

    // --- Commands ---------------------------------------------------------
    // The spanning tool's road overrides the per-disc steps.
    virtual void btn_BurnClick();
    void BeforeBurn() override;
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
    int int_PrepareErrors = 0;

    // Writing, reading back, or waiting for FinishBurn.
    bool busy() const override;

protected:
    void StartBurn() override;
    // The log head of a job's first disc (writeLogHead), then the line of
    // the disc in hand with the start of its clock (writeDiscLine).
    void writeDiscHeader(engine::TProjectType type);
    void writeLogHead(engine::TProjectType type);
    void writeDiscLine();
    // The head's third line: the medium, file systems and speed.
    virtual QString logHeadMediumLine(engine::TProjectType type) const;
    // What the checks before a disc decide from the medium read.
    virtual BurnCheck checkMedium(const BurnCheckInput& input) const { return checkBeforeBurn(input); }
    // Whether a refused erase before a further copy ends that copy (the
    // next one is asked for) rather than the job.
    virtual bool endsCopyWhenEraseRefused() const;
    // The UDF choice and the Joliet and Rock Ridge switches apply to a boot
    // compilation too (the spanning tool's engine options).
    bool fileSystemsInBootMode_ = false;
    // The number the first progress line gives: the files of this disc.
    virtual int64_t filesOfDisc() const { return host_.totalFiles(); }
    QString firstProgressLine(double imageSize) const override;
    // Reads the disc back when Verify is on and the burn succeeded.
    void afterBurnDone() override;
    void afterEraseCommand() override;
    QString cancelQuestion() const override;
    int64_t verifyFileTotal() const override;
    engine::TFileSystems verifiedFileSystems() const override;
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
    DiscIdentity currentDiscIdentity();

    BurnHost& host_;
    Tfrm_Import* importing_ = nullptr; // the import window while it runs
    bool closeAfterImport_ = false;
};

// "1523 files (4.21 GB)": the first progress line of a copy.
QString imageSizeLine(int64_t files, double imageSize, const QString& filesText,
                      const QString& mb, const QString& gb);

} // namespace pyrovane::compilation
