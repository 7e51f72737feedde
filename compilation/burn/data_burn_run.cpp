/*
 * Takes a data disc burn from the press of Burn up to the start of writing. StartBurn sets the
 * project type and options, heads the log, empties the engine's project, reloads a continued
 * session with its changes, and lets runPrepare fill the project; writing starts only when no
 * cancel, counted error or engine error has come up. The smaller members supply the texts, the log
 * lines and the file systems to verify. They share the window w_, the engine it holds and the
 * host's compilation.
 */
#include "compilation/burn/burn_road.h"
#include "compilation/burn/burn_texts.h"

#include "compilation/burn/engine_targets.h"
#include "compilation/burn/frm_import.h"
#include "compilation/burn/frm_prepare.h"
#include "engine/engine_error.h"
#include "shell/progress_display.h"
#include "shell/system_critical.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace pyrovane::compilation {

using namespace pyrovane::engine;
using shell::Translate;

namespace {

// One wording serves both a session reload that was stopped and a cancelled prepare, so the two
// read alike in the log.
QString cancelledText()
{
    return burnText("Captions4", "Cancelled", "Operation cancelled by user");
}

} // namespace

// The two texts go in through one arg() call, which fills %2 and %3 together; chained calls would
// take a "%3" inside a translated word for a place marker. With 12 files and an image text T the
// line reads "12 files (T)".
QString imageSizeLine(int64_t files, double imageSize, const QString& filesText, const QString& mb,
                      const QString& gb)
{
    return QStringLiteral("%1 %2 (%3)").arg(files).arg(filesText, imageSizeText(imageSize, mb, gb));
}

BurnRoad::~BurnRoad() = default;

// An import can run while no burn does, so importing_ counts as busy by itself.
bool BurnRoad::busy() const
{
    return BurnRun::busy() || importing_ != nullptr;
}

QString BurnRoad::firstProgressLine(double imageSize) const
{
    return imageSizeLine(filesOfDisc(), imageSize, burnText("v8.0", "files", "files"),
                         burnText("Strings2", "MB", "MB"), burnText("Strings2", "GB", "GB"));
}

void BurnRoad::afterBurnDone()
{
    verifyOrFinish();
}

QString BurnRoad::cancelQuestion() const
{
    return burnText("Messages", "StopBurn", "If you stop this disc burn now, your disc will not be readable.")
        + QStringLiteral("\n\n") + burnText("Messages", "SureCancel", "Are you sure you want to cancel?");
}

// Each step relies on the one before, and each failure leaves at once, so startWriting() is
// reached only with a complete project. The branches end through failCopy(), except for an engine
// error left after the prepare, which is reported here with its number.
void BurnRoad::StartBurn()
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    const bool boot = w_.CompilationType == QLatin1String("BOOT");
    const TProjectType type = projectTypeFor(boot, host_.fileSystem());
    sdk.SetProjectType(type);
    bool_CancelPrepare = false;
    // Below, this flag is only ever raised; without the reset a failed copy would mark the next
    // one as failed too.
    bool_BurnFailed = false;
    ApplyBurnOptions();

    writeDiscHeader(type);
    w_.bool_Burning = true;
    w_.bool_Finalizing = false;
    // The session and the walk add to the engine's project, so it must be empty before either of
    // them starts.
    sdk.ClearAll();

    if (continuation.SuccessImport) {
        logEvent(burnText("Captions2", "LoadSession", "Loading session"), shell::clLogNormal);
        const ImportResult again = runImportWindow(continuation.SessionToImport, true, {});
        if (again.typeAccepted) {
            // The import leaves the engine at the first project type it accepted for the session,
            // so the host's choice follows it. verifiedFileSystems() derives its answer from that
            // choice later.
            host_.setFileSystem(again.fs);
            SdkSessionEditTarget edits(sdk);
            // The edits run before the walk adds new files, so they meet only what came from the
            // session.
            replayChangeList(host_.changeList(), edits);
        } else {
            // The session cannot be continued any more: write nothing that
            // would leave its files out.
            const int code = again.refusalCode != 0 ? again.refusalCode : int(eeIncompatibleSession);
            // A session that cannot be read keeps the engine's own text. If the three project
            // types merely did not fit, refusal is empty and the general text for an incompatible
            // session stands in.
            const QString text = !again.refusal.isEmpty() ? again.refusal
                : again.cancelled ? cancelledText()
                                  : QString::fromStdString(engineErrorText(eeIncompatibleSession));
            failCopy(burnText("v3.0", "PrepareFailed", "Prepare process failed") + QStringLiteral(" (")
                     + QString::number(code) + QLatin1Char(' ') + text + QLatin1Char(')'));
            return;
        }
    }

    SdkProjectTarget target(sdk);
    PrepareJob job;
    // The job only borrows this local object. That holds because runPrepare() returns after its
    // window has closed and the worker has ended.
    job.target = &target;
    job.root = host_.compilationRoot();
    job.settings = prepareSettingsOf(w_, int_MaxChars);
    job.settings.sessionImported = continuation.SuccessImport;
    job.totalFiles = host_.totalFiles();
    const PrepareOutcome outcome = runPrepare(w_, sdk, std::move(job));
    bool_CancelPrepare = outcome.cancelled;
    int_PrepareErrors = outcome.errors;
    QApplication::processEvents();

    const QString prepareFailed = burnText("v3.0", "PrepareFailed", "Prepare process failed");
    // Cancel is tested before the error count, so a walk that met errors and was then stopped is
    // reported as cancelled.
    if (bool_CancelPrepare) {
        failCopy(cancelledText());
        return;
    }
    if (int_PrepareErrors > 0) {
        failCopy(prepareFailed);
        return;
    }
    // The error count is 0 here, so this asks the engine itself for an error the prepare window
    // did not count.
    if (const int code = sdk.LastError(); code != 0) {
        bool_BurnFailed = true;
        stopProgressTimers();
        w_.ReportJobFailure(prepareFailed + QStringLiteral(" (") + prepareFailureDetail(code, sdk.GetLastErrorText())
                            + QLatin1Char(')'));
        w_.pnl_Action->setText(prepareFailed);
        // Copies count from 0. If the first of 3 fails, int_Copy goes from 0 to 3, so no copy is
        // left to write when FinishBurn() runs.
        w_.int_Copy = w_.int_Copies;
        FinishBurn();
        return;
    }

    startWriting();
}

void BurnRoad::writeDiscHeader(TProjectType type)
{
    writeLogHead(type);
    writeDiscLine();
}

QString BurnRoad::logHeadMediumLine(TProjectType type) const
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    return QStringLiteral("%1, %2, %3 %4")
        .arg(w_.DiscType(), fileSystemText(type, EngineOptionSet::of(sdk)))
        .arg(sdk.GetBurnSpeed())
        .arg(w_.str_KBS);
}

void BurnRoad::writeLogHead(TProjectType type)
{
    w_.ShowTaskBarStage(shell::ToolMainWindow::TaskBarStage::Reset);
    // The head opens a job's log: its first copy. (An unattended start may
    // have logged the sources it could not add before the job began.)
    if (w_.int_Copy == 0 || w_.mem_MainLog->document()->isEmpty()) {
        w_.AddToLog(w_.windowTitle());
        w_.AddToLog(w_.cb_Drive->currentText());
        w_.AddToLog(logHeadMediumLine(type));
    }
}

void BurnRoad::writeDiscLine()
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    w_.str_AverageSpeed = sdk.SpeedToText(sdk.GetBurnSpeed());
    w_.ShowTaskBarStage(shell::ToolMainWindow::TaskBarStage::Writing);
    w_.StartElapsedTime();

    w_.AddToLog(QString());
    // int_Copy is 0 for the first disc, hence the added 1: the first of three copies is shown as
    // #1, with 3 as the total.
    w_.AddToLog(QStringLiteral("%1 #%2 %3 %4")
                    .arg(burnText("Menus", "Disc", "Disc"))
                    .arg(w_.int_Copy + 1)
                    .arg(w_.str_OF)
                    .arg(w_.int_Copies),
                shell::clLogNormal, true);
    logEvent(burnText("v8.0", "ApplySettings", "Applying settings"), shell::clLogNormal);
    QApplication::processEvents();
}

int64_t BurnRoad::verifyFileTotal() const
{
    return filesOfDisc();
}

// Uses the same derivation as StartBurn(), but reads the host's choice afresh, so a file system
// changed by the session reload is taken into account.
TFileSystems BurnRoad::verifiedFileSystems() const
{
    // Every file system the burn wrote is read back, each on its own.
    const bool boot = w_.CompilationType == QLatin1String("BOOT");
    return writtenFileSystems(projectTypeFor(boot, host_.fileSystem()));
}

} // namespace pyrovane::compilation
