/*
 * Takes a burn job from the prepared progress panel to the end of its last copy. Control moves
 * from startDiscWriting through the derived StartBurn to startWriting, which runs the engine on a
 * worker thread. The engine's events then update the window's fields and labels, and burn-done
 * starts a short timer that leads to FinishBurn, directly or after a read-back. FinishBurn cleans
 * up and either calls BeforeBurn for the next copy or ends the job. Nearly all state is shared
 * with the main window, so the order in which flags, timers and labels change matters throughout.
 */
#include "compilation/burn/burn_run.h"
#include "compilation/burn/burn_texts.h"
#include "compilation/burn/verify.h"

#include "engine/burn_engine.h"
#include "shell/frm_erase.h"
#include "shell/frm_insert.h"
#include "shell/frm_readdisc.h"
#include "shell/medium_class.h"
#include "shell/progress_display.h"
#include "shell/system_critical.h"
#include "shell/tool_main_window.h"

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

#include <algorithm>
#include <cmath>

namespace pyrovane::compilation {

using namespace pyrovane::engine;

// The host must be able to return its main window already here, because the reference is bound
// once and the engine's callbacks are installed through it. Those callbacks capture this object.
BurnRun::BurnRun(BurnRunHost& host, QObject* parent)
    : QObject(parent), runHost_(host), w_(host.mainWindow())
{
    // Both timers are single shots of 100 ms. They let the handler that starts them return first,
    // so the long completion or read-back runs from the event loop and not inside an engine event.
    tmr_WriteDone = new QTimer(this);
    tmr_WriteDone->setSingleShot(true);
    tmr_WriteDone->setInterval(100);
    connect(tmr_WriteDone, &QTimer::timeout, this, [this] { FinishBurn(); });
    tmr_Verify = new QTimer(this);
    tmr_Verify->setSingleShot(true);
    tmr_Verify->setInterval(100);
    connect(tmr_Verify, &QTimer::timeout, this, [this] { tmr_VerifyTimer(); });

    // The three dialogs are replaceable functions; these defaults open the shared modal windows
    // and pass results through fields of the main window.
    readDisc = [this] {
        shell::Tfrm_ReadDisc wait(&w_);
        wait.exec();
    };
    insertPrompt = [this](const QString& message, const QString& media) {
        // Cleared first, so that an answer left from an earlier prompt cannot count as consent to
        // this one.
        w_.ModalOK = false;
        shell::Tfrm_Insert prompt(&w_);
        prompt.setTexts(message, media);
        prompt.exec();
        return w_.ModalOK;
    };
    eraseDisc = [this](bool quick) {
        // Success is judged by this text staying empty, so an old error has to go before the
        // dialog opens.
        w_.EraseError.clear();
        shell::Tfrm_Erase erase(&w_);
        erase.QuickErase = quick;
        erase.exec();
        // The volume is dismounted after a failed erase as well as after a successful one.
        w_.DismountVolume(false);
        return w_.EraseError.isEmpty();
    };

    TBurnEngine& sdk = *w_.sdk_Burner;
    // The engine's third float is left unnamed and is not passed on.
    sdk.OnProcess = [this](TBurnEngine*, float percent, float buffer, float, double written,
                           double size) { sdk_BurnerProcess(percent, buffer, written, size); };
    sdk.OnFinalize = [this](TBurnEngine*) { sdk_BurnerFinalize(); };
    sdk.OnBurnDone = [this](TBurnEngine*, const QString& error) { sdk_BurnerBurnDone(error); };
}

BurnRun::~BurnRun()
{
    // The thread body works on this object, so destruction blocks until the body has returned.
    if (thr_Burn != nullptr)
        thr_Burn->wait();
}

int BurnRun::device() const
{
    // The list counts from 0 and the engine's devices from 1: the first entry gives device 1, and
    // an empty selection (-1) gives 0.
    return w_.cb_Drive->currentIndex() + 1;
}

void BurnRun::logEvent(const QString& text, shell::TColor colour)
{
    w_.AddToLog(shell::timedLogLine(text), colour);
}

bool BurnRun::busy() const
{
    // The two timers cover the 100 ms in which bool_Burning or bool_Verifying is already false but
    // FinishBurn has not started. Without them the window could be closed in that gap.
    return w_.bool_Burning || w_.bool_Verifying || finishing_ || tmr_WriteDone->isActive()
        || tmr_Verify->isActive();
}

MediumFacts BurnRun::readMediumFacts()
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    const TMediumInfo& info = sdk.MediumInformation();
    MediumFacts m;
    m.noDisc = w_.sdk_NoDisc;
    m.mediumTypeCode = info.MediumTypeCode;
    m.statusEmpty = info.MediumStatus == mtEmptyDisk;
    m.statusComplete = info.MediumStatus == mtCompleteDisk;
    // Negative sizes become 0 before the cast, since converting a negative double to an unsigned
    // integer is undefined.
    m.usedBytes = static_cast<uint64_t>(std::max(0.0, info.MediumUsedSize));
    m.freeBytes = static_cast<uint64_t>(std::max(0.0, info.MediumFreeSize));
    // Track 1 is examined only on overwritable media. For other discs, for no disc, or when the
    // track cannot be read, the three file system flags keep their defaults.
    if (!m.noDisc && shell::isOverwritable(m.mediumTypeCode)) {
        if (sdk.GetTrackInformation(0, 1)) {
            const TFileSystems fs = sdk.TrackInformation().FileSystem;
            m.track1Iso = fs.contains(fstISO9660);
            m.track1Joliet = fs.contains(fstJoliet);
            m.track1Udf = fs.contains(fstUDF);
        }
    }
    return m;
}

bool BurnRun::stopUnattendedRun(const QString& text)
{
    if (!w_.unattendedRun())
        return false;
    w_.ReportJobMessage(text, shell::ToolMainWindow::JobMessageRole::Failure);
    w_.EndUnattendedRun();
    return true;
}

bool BurnRun::eraseBeforeWriting(const QString& question, const std::function<void()>& erased)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"), question,
                    QMessageBox::Ok | QMessageBox::Cancel, &w_);
    if (box.exec() != QMessageBox::Ok)
        return false;
    // The eraser leaves its reason in EraseError, which is shown as it stands; the disc is not
    // read again in that case.
    if (!eraseDisc(true)) {
        QMessageBox::critical(&w_, QStringLiteral("Pyrovane"), w_.EraseError);
        return false;
    }
    // An empty std::function throws when called, hence the test. The callback runs before the
    // medium is read again, so it still sees the facts from before the erase.
    if (erased)
        erased();
    readDisc();
    return true;
}

// --- Panels ------------------------------------------------------------------

void BurnRun::ShowProgressPanel()
{
    const shell::ProgressPanel& p = runHost_.burnPanel();
    w_.lbl_Written->clear();
    if (p.btn_Advance)
        p.btn_Advance->hide();
    if (p.pnl_Options)
        p.pnl_Options->show();
    w_.btn_Cancel->show();
    w_.btn_Cancel->setEnabled(true);
    runHost_.showProgressPanel(true);
    w_.pnl_Action->setText(burnText("Messages", "Prepare", "Preparing compilation") + QStringLiteral("..."));
    w_.lbl_TimeRemainingValue->setText(
        shell::Translate(QStringLiteral("v3.0"), QStringLiteral("Calculation"), calculationDefault_)
        + QStringLiteral("..."));
    w_.cb_WriteSpeedChange();
    // StartBurn may end the disc at once through failCopy, so this has to stay the last step: code
    // after it could not assume that a burn is running.
    StartBurn();
}

void BurnRun::startDiscWriting()
{
    w_.str_Writing = burnText("Strings", "Writing", "Writing to disc") + QStringLiteral("...");
    ResetProgressPanel();
    // Makes the next progress event count as the start of this disc's burn.
    bool_ProgressSeen = false;
    QApplication::processEvents();
    ShowProgressPanel();
}

// Resets more than the display: it also calls the engine's ClearAll. It therefore belongs before
// StartBurn hands over a project, or after the burn thread has ended, as in FinishBurn.
void BurnRun::ResetProgressPanel()
{
    const shell::ProgressPanel& p = runHost_.burnPanel();
    w_.lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    w_.lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    w_.lbl_Written->clear();
    w_.lbl_UsageValue->setText(QStringLiteral("0%"));
    w_.prg_Buffer->setValue(0);
    // The read-back sets the maximum to a number of files, so the percentage scale is restored for
    // each disc.
    w_.prg_Disc->setMaximum(100);
    w_.prg_Disc->setValue(0);
    if (p.lbl_DiscProgress)
        p.lbl_DiscProgress->setText(burnText("Captions", "DiscProgress", "Disc progress:"));
    w_.sdk_Burner->ClearAll();
}

void BurnRun::btn_AdvanceClick()
{
    const shell::ProgressPanel& p = runHost_.burnPanel();
    if (p.btn_Advance)
        p.btn_Advance->hide();
    if (p.pnl_Options)
        p.pnl_Options->show();
    runHost_.showProgressPanel(false);
}

// --- Writing -------------------------------------------------------------------

void BurnRun::stopProgressTimers()
{
    w_.tmr_Elapsed->stop();
    w_.tmr_Main->stop();
    w_.tmr_Progress->stop();
}

void BurnRun::failCopy(const QString& line)
{
    stopProgressTimers();
    w_.ReportJobFailure(line);
    w_.pnl_Action->setText(line);
    // FinishBurn increments the copy number and compares it with the total. With 3 copies the
    // number becomes 3 here and 4 there, so no further copy starts.
    w_.int_Copy = w_.int_Copies;
    FinishBurn();
}

void BurnRun::startWriting()
{
    w_.ImageSize = w_.BytesWritten = 0;
    w_.Percent = w_.DeviceBuffer = 0;
    w_.tmr_Progress->start();
    // FinishBurn takes the critical state back under the same flag at the end of each disc, so it
    // is set anew for each copy.
    if (w_.Sleep) {
        logEvent(burnText("v10.5", "NoSleep", "Anti-sleep mode activated"), shell::clLogNormal);
        shell::SystemCritical().setIsCritical(true);
    }
    if (w_.OPC)
        logEvent(burnText("v17.7", "OPCActive", "OPC activated"), shell::clLogNormal);
    logEvent(burnText("Captions4", "Preparing", "Preparing recorder..."), shell::clLogNormal);
    if (const QString summary = writingSummaryLine(); !summary.isEmpty())
        logEvent(summary, shell::clLogNormal);
    const shell::ProgressPanel& p = runHost_.burnPanel();
    if (p.chk_Verify)
        p.chk_Verify->setChecked(w_.Verify);
    if (w_.btn_Cancel->isEnabled())
        w_.btn_Cancel->setFocus();
    QApplication::processEvents();

    // FinishBurn normally has removed the previous thread. If one is still held, this waits for
    // it, blocking the interface, so that two burns never share the engine.
    if (thr_Burn != nullptr) {
        thr_Burn->wait();
        delete thr_Burn;
    }
    // QThread::create leaves the thread to the caller, which is why it is deleted by hand.
    // burnExecute is virtual and runs on the worker thread, so an override must not touch widgets.
    thr_Burn = QThread::create([this] { burnExecute(); });
    thr_Burn->start();
}

QString imageSizeText(double imageSize, const QString& mb, const QString& gb)
{
    // The limit itself still counts as MB: 1073741824 bytes gives 1024 MB, while 1610612736 bytes
    // gives 1.50 GB, with the decimal sign of the locale.
    if (imageSize > 1073741824.0)
        return QLocale().toString(imageSize / 1073741824.0, 'f', 2) + QLatin1Char(' ') + gb;
    // Adding a half before floor rounds to the nearest MB, halves upwards: 1572864 bytes is 1.5 MB
    // and shows as 2.
    return shell::formatThousands(std::floor(imageSize / 1048576.0 + 0.5)) + QLatin1Char(' ') + mb;
}

QString BurnRun::firstProgressLine(double imageSize) const
{
    // Stays in MB above 1 GiB, unlike imageSizeText: 2147483648 bytes is passed on as 2048.
    return shell::formatThousands(imageSize / 1048576.0) + QLatin1Char(' ') + burnText("Strings2", "MB", "MB");
}

void BurnRun::sdk_BurnerProcess(float percent, float deviceBuffer, double bytesWritten, double imageSize)
{
    w_.ImageSize = imageSize;
    w_.BytesWritten = bytesWritten;
    // The first event during a burn serves only as the start signal. It starts the main timer and
    // the written display, then returns without taking over its percentage or buffer level.
    if (w_.bool_Burning && !bool_ProgressSeen) {
        bool_ProgressSeen = true;
        // The size has to be logged before the next lines set it back to zero; the following event
        // fills it in again.
        logEvent(firstProgressLine(w_.ImageSize), shell::clLogNormal);
        w_.ImageSize = 0;
        w_.BytesWritten = 0;
        w_.int_SpeedTicks = 0;
        w_.tmr_Main->start();
        w_.lbl_Written->show();
        logEvent(burnText("Strings", "BurnStart", "Burn process started"), shell::clLogNormal);
        QApplication::processEvents();
        return;
    }
    // Once finalizing has begun, a late progress event must not replace the 100 percent set by
    // sdk_BurnerFinalize.
    if (w_.bool_Burning && !w_.bool_Finalizing) {
        w_.Percent = percent;
        w_.DeviceBuffer = deviceBuffer;
    }
}

void BurnRun::sdk_BurnerFinalize()
{
    w_.Percent = 100;
    w_.bool_Finalizing = true;
    // Both progress timers stop before the labels are set, otherwise their next tick could
    // overwrite the closing caption.
    w_.tmr_Main->stop();
    w_.tmr_Progress->stop();
    w_.tmr_100->start();
    const QString closing = burnText("Messages", "ClosingTrack", "Closing track");
    logEvent(closing, shell::clLogNormal);
    w_.pnl_Action->setText(closing + QStringLiteral("..."));
    w_.prg_Disc->setValue(100);
    w_.prg_Buffer->setValue(0);
    w_.lbl_UsageValue->setText(QStringLiteral("0%"));
    w_.lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    w_.lbl_Written->clear();
    QApplication::processEvents();
}

void BurnRun::sdk_BurnerBurnDone(const QString& error)
{
    // The flag is cleared right below, so a second burn-done event for the same disc returns here
    // and cannot start the completion twice.
    if (!w_.bool_Burning)
        return;
    w_.bool_Burning = false;
    // A failure can come without a finalize event: the progress routines
    // must not go on writing the last percentage into the caption.
    w_.tmr_Main->stop();
    w_.tmr_Progress->stop();
    w_.tmr_100->start();
    w_.ShowTaskBarStage(shell::ToolMainWindow::TaskBarStage::Done);
    const shell::ProgressPanel& p = runHost_.burnPanel();
    // The box was filled from Verify in startWriting and is read back only now, so the user can
    // still change the choice while the disc is being written.
    if (p.chk_Verify)
        w_.Verify = p.chk_Verify->isChecked();
    QApplication::processEvents();
    if (!error.isEmpty()) {
        bool_BurnFailed = true;
        // As in failCopy, this makes the increment in FinishBurn pass the total, so a failed disc
        // ends the whole job.
        w_.int_Copy = w_.int_Copies;
        w_.ShowTaskBarStage(shell::ToolMainWindow::TaskBarStage::Failed);
        w_.ReportJobFailure(burnText("Messages", "BurnFailed", "Burn process failed") + QStringLiteral(" (") + error
                            + QLatin1Char(')'));
        w_.pnl_Action->setText(burnText("Messages", "Failed", "Process failed"));
        QApplication::beep();
    } else {
        bool_BurnFailed = false;
        w_.pnl_Action->setText(burnText("Messages", "Success", "Process completed successfully"));
        logEvent(burnText("Messages", "BurnSuccess", "Burn process completed successfully"),
                 shell::clLogGreen);
        QApplication::beep();
    }
    QApplication::processEvents();
    afterBurnDone();
}

void BurnRun::afterBurnDone()
{
    // Goes straight to the end of the disc, even with Verify on. A road that reads discs back
    // calls verifyOrFinish from its override.
    tmr_WriteDone->start();
}

void BurnRun::burnExecute()
{
    w_.thr_BurnExecute();
}

bool BurnRun::writesTotals() const
{
    // An empty document already has one block, so the totals appear from the eighth block on.
    return w_.mem_MainLog->document()->blockCount() > 7;
}

bool BurnRun::ejectsDisc() const
{
    return w_.Eject;
}

void BurnRun::verifyOrFinish()
{
    // Both ways meet in FinishBurn, since tmr_VerifyTimer starts the write-done timer itself. A
    // failed burn is not read back.
    if (w_.Verify && !bool_BurnFailed)
        tmr_Verify->start();
    else
        tmr_WriteDone->start();
}

void BurnRun::FinishBurn()
{
    // failCopy calls this method directly; a shot still pending would otherwise complete the same
    // disc a second time.
    tmr_WriteDone->stop();
    // The completion processes events; the window must not be closed under it.
    finishing_ = true;
    // The burn-done event may arrive before the thread body has returned. The wait comes before
    // ClearAll, so the engine is not cleared while the burn still uses it.
    if (thr_Burn != nullptr) {
        thr_Burn->wait();
        delete thr_Burn;
        thr_Burn = nullptr;
    }
    w_.sdk_Burner->ClearAll();
    QApplication::processEvents();
    w_.DismountVolume(false);
    w_.tmr_Elapsed->stop();
    const shell::ProgressPanel& p = runHost_.burnPanel();
    // The totals must be logged before ResetProgressPanel, which replaces the elapsed time with
    // dots.
    if (writesTotals()) {
        w_.AddToLog(QString());
        w_.AddToLog(burnText("Strings", "TotalTime", "Total time:") + QLatin1Char(' ')
                        + w_.lbl_TimeElapsedValue->text(),
                    shell::clLogBlue);
        w_.AddToLog(burnText("Strings", "AvSpeed", "Average write speed:") + QLatin1Char(' ')
                        + w_.str_AverageSpeed,
                    shell::clLogBlue);
        if (blankLineAfterTotals_)
            w_.AddToLog(QString());
    }
    w_.btn_Cancel->setEnabled(false);
    // Needed for discs ended by failCopy, which do not pass through the burn-done event that
    // clears this flag.
    w_.bool_Burning = false;
    bool_ProgressSeen = false;
    ResetProgressPanel();
    if (!bool_CancelPrepare) {
        QApplication::processEvents();
        // The device is unlocked even when it is not ejected, and always before the eject.
        w_.sdk_Burner->UnlockDevice(device());
        if (ejectsDisc())
            w_.sdk_Burner->EjectDevice(device());
    }
    QApplication::processEvents();
    if (w_.Sleep)
        shell::SystemCritical().setIsCritical(false);
    // Saved after the totals, so the file contains them.
    if (w_.SaveLog)
        w_.SaveLogFile();
    if (p.pnl_Options)
        p.pnl_Options->hide();
    w_.btn_Cancel->hide();
    if (p.btn_Advance) {
        p.btn_Advance->show();
        p.btn_Advance->setFocus();
    }

    // With 2 copies the number goes from 0 to 1, which starts another disc, and then from 1 to 2,
    // which ends the job.
    ++w_.int_Copy;
    if (w_.int_Copy < w_.int_Copies) {
        // Cleared before the next disc's checks, because these can fail that disc at once and so
        // enter FinishBurn again from within this call. For the same reason nothing follows
        // BeforeBurn but the return.
        finishing_ = false;
        beforeNextCopy();
        BeforeBurn();
        return;
    }
    // Runs while finishing_ is still set, so the window cannot be closed during this hook. The
    // flag falls before jobFinished, so it no longer keeps busy() true for the receivers or for
    // the close() calls below.
    afterLastCopy();
    finishing_ = false;
    emit jobFinished();
    // Shutdown takes precedence over exit. Both save the log whatever SaveLog says.
    if (p.chk_ShutDown && p.chk_ShutDown->isChecked()) {
        w_.SaveLogFile();
        w_.ShutDownComputer();
        w_.close();
    } else if (w_.ParamExit == QLatin1String("-X")) {
        w_.SaveLogFile();
        w_.close();
    }
}

// --- Read-back -------------------------------------------------------------------

void BurnRun::tmr_VerifyTimer()
{
    tmr_Verify->stop();
    QApplication::processEvents();
    w_.DismountVolume(false);
    w_.tmr_100->start();
    w_.sdk_Burner->ClearAll();
    logEvent(burnText("Strings2", "VerifyStart", "Verify process started"), shell::clLogNormal);

    const shell::ProgressPanel& p = runHost_.burnPanel();
    // A negative total means unknown. With 250 files the counter names both numbers and the bar
    // runs to 250; with -1 it names only the checked files and the bar runs to 100.
    const int64_t total = verifyFileTotal();
    const QString checkedText = burnText("Strings2", "Checked", "files checked");
    const auto counter = [&](int checked) {
        return total < 0 ? QStringLiteral("%1 %2").arg(checked).arg(checkedText)
                         : QStringLiteral("%1 %2 %3 %4").arg(checked).arg(w_.str_OF).arg(total).arg(checkedText);
    };
    if (p.lbl_DiscProgress)
        p.lbl_DiscProgress->setText(burnText("Captions2", "VerifyProgress", "Verify progress:"));
    w_.prg_Disc->setMaximum(total < 0 ? 100 : static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
    w_.prg_Disc->setValue(0);
    w_.lbl_Written->setText(counter(0));
    int_CheckedFiles = 0;
    int_UnreadableFiles = 0;
    // Cleared before bool_Verifying is set: from then on btn_CancelClick records its request here,
    // and a later reset would lose it.
    w_.bool_StopVerify = false;
    w_.bool_Verifying = true;
    QApplication::processEvents();

    VerifyOutcome outcome;
    // If no view can be opened, the outcome keeps its default values and still goes through the
    // result line and the end of the disc.
    if (auto view = w_.sdk_Burner->OpenFileView(0)) {
        const QString verifyText = burnText("Strings2", "VerifyFile", "Verifying file:");
        VerifyDisplay display;
        // The read-back occupies the interface thread, so Cancel and repainting get through only
        // when events are processed.
        display.processEvents = [] { QApplication::processEvents(); };
        display.currentFile = [&](const QString& name) {
            if (p.lbl_Buffer)
                p.lbl_Buffer->setText(verifyText + QLatin1Char(' ') + name);
        };
        display.checkedCount = [&](int checked) {
            int_CheckedFiles = checked;
            w_.lbl_Written->setText(counter(checked));
            // With an unknown total the bar stops at its maximum: 130 checked files still show as
            // 100, while the counter goes on.
            if (w_.prg_Disc->value() < w_.prg_Disc->maximum())
                w_.prg_Disc->setValue(std::min(checked, w_.prg_Disc->maximum()));
        };
        display.filePercent = [&](int percent) {
            w_.prg_Buffer->setValue(percent);
            w_.lbl_UsageValue->setText(QString::number(percent) + QLatin1Char('%'));
        };
        display.log = [this](const QString& line, shell::TColor colour) { w_.AddToLog(line, colour); };
        ReadBackVerifier verifier(*view, w_.selectedDriveName() + QLatin1Char(':'), display, verifiedFileSystems());
        verifier.textUnableRead = burnText("v7.7", "UnableRead", "Unable to read file");
        verifier.textFileSystemUnreadable =
            burnText("Messages2", "FileSystemUnreadable", "The %1 file system of the disc cannot be read");
        verifier.textFileSystemsDiffer =
            burnText("Messages2", "FileSystemsDiffer", "The %1 file system lists %3 files, the %2 file system %4");
        // Lets btn_CancelClick reach the running verifier, which lives only in this block.
        verifier_ = &verifier;
        // Catches a Cancel that arrived before verifier_ was set and so could only raise the flag.
        if (w_.bool_StopVerify)
            verifier.stop();
        outcome = verifier.run();
        // The pointer must be cleared before the local verifier is destroyed, since Cancel would
        // otherwise call into a dead object.
        verifier_ = nullptr;
    }
    int_CheckedFiles = outcome.checked;
    int_UnreadableFiles = outcome.unreadable;
    // A Cancel also counts when no verifier was there to receive it, for example when the view did
    // not open.
    outcome.cancelled = outcome.cancelled || w_.bool_StopVerify;

    if (p.lbl_Buffer)
        p.lbl_Buffer->setText(burnText("v3.0", "Buffer", "Buffer") + QLatin1Char(':'));
    w_.prg_Buffer->show();
    w_.lbl_UsageValue->show();

    VerifyResultTexts texts;
    texts.failed = burnText("Messages2", "VerifyFailed", "Verify process failed");
    texts.success = burnText("Messages2", "VerifySuccess", "Verify process completed successfully");
    texts.cancelled = burnText("Messages2", "VerifyCancelled", "Verify process cancelled");
    texts.checked = checkedText;
    const auto [line, colour] = verifyResultLine(outcome, texts);
    // The colour of the result line decides: red is reported as a failure of the job, other
    // colours are only logged.
    if (colour == shell::clLogRed)
        w_.ReportJobFailure(line);
    else
        logEvent(line, colour);
    // bool_Verifying is still set while these events run, so busy() stays true and a Cancel
    // pressed now does not reach the question about aborting a burn. No events are processed
    // between clearing the flag and starting the timer.
    QApplication::processEvents();
    // The completion is due: the window stays busy until FinishBurn has run.
    w_.bool_Verifying = false;
    tmr_WriteDone->start();
}

// --- Cancel and erase -----------------------------------------------------------

QString BurnRun::cancelQuestion() const
{
    return burnText("v2.1.5", "Cancel1", "If you stop this disc burn now, your disc will not be readable.")
        + QStringLiteral("\n\n") + burnText("v2.1.5", "Cancel2", "Are you sure you want to cancel?");
}

void BurnRun::btn_CancelClick()
{
    if (w_.bool_Verifying) {
        // The flag is set even without a verifier, because tmr_VerifyTimer checks it before and
        // after the run.
        w_.bool_StopVerify = true;
        if (verifier_ != nullptr)
            verifier_->stop();
        logEvent(burnText("Captions4", "Cancelled", "Operation cancelled by user"), shell::clLogRed);
        return;
    }
    // Nobody answers the question in an unattended run; its safe answer is
    // No: a burn stopped half-way leaves a disc that cannot be read.
    if (w_.unattendedRun())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"), cancelQuestion(),
                    QMessageBox::Yes | QMessageBox::No, &w_);
    if (box.exec() != QMessageBox::Yes)
        return;
    // Prevents a second confirmation while the abort is under way; ShowProgressPanel enables the
    // button again for the next disc.
    w_.btn_Cancel->setEnabled(false);
    const QString cancelling = burnText("Strings", "Cancelling", "Cancelling");
    logEvent(cancelling, shell::clLogRed);
    w_.pnl_Action->setText(cancelling + QStringLiteral("..."));
    QApplication::processEvents();
    w_.ResetAfterCancel();
    abortJob();
}

void BurnRun::abortJob()
{
    w_.sdk_Burner->Abort();
}

void BurnRun::btn_EraseClick()
{
    // The checks below must judge the disc that is in the drive now, not the one read last.
    readDisc();
    if (w_.sdk_NoDisc) {
        QMessageBox::critical(&w_, QStringLiteral("Pyrovane"),
                              burnText("Messages", "NoDisc", "There is no disc in the drive."));
        return;
    }
    if (!shell::isErasable(w_.sdk_Burner->MediumInformation().MediumTypeCode)) {
        QMessageBox::critical(&w_, QStringLiteral("Pyrovane"),
                              burnText("Messages", "NoErase", "The disc is not erasable."));
        return;
    }
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Pyrovane"),
        burnText("Messages", "InDrive", "The disc in the drive") + QStringLiteral(" \"")
            + w_.selectedDriveName() + QStringLiteral(":\" ")
            + burnText("Messages", "WillErase", "will be erased.") + QLatin1Char('\n')
            + burnText("Messages", "EraseNote", "Erasing the disc will cause all data on it to be lost.")
            + QStringLiteral("\n\n")
            + burnText("Messages", "OkErase", "Click OK to erase the disc, or Cancel to return."),
        QMessageBox::Ok | QMessageBox::Cancel, &w_);
    if (box.exec() != QMessageBox::Ok)
        return;
    if (eraseDisc(true))
        QMessageBox::information(&w_, QStringLiteral("Pyrovane"),
                                 burnText("Messages", "EraseSuccess", "Disc erased successfully."));
    else
        QMessageBox::critical(&w_, QStringLiteral("Pyrovane"), w_.EraseError);
    w_.activateWindow();
    // Reached after a successful and a failed erase alike, but not when there was no erasable disc
    // or the user declined.
    afterEraseCommand();
}

} // namespace pyrovane::compilation
