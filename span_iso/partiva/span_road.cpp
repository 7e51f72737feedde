/*
 * Takes a spanned set from the Burn or Check command to its last disc, one disc per pass. startSet
 * turns away a set with oversize files, resets the position and gathers the selected discs;
 * BeforeBurn waits for a blank disc, StartBurn walks the disc's share and then writes it, checks
 * it or passes it over, and FinishBurn cleans up and calls BeforeBurn for the next one.
 * m_.int_Copy is the zero-based number of the current disc, and m_.span carries the starting file
 * from one walk to the next, so the discs have to be taken in ascending order.
 */
#include "span_iso/partiva/span_road.h"

#include "compilation/burn/burn_texts.h"
#include "compilation/burn/engine_targets.h"
#include "compilation/burn/frm_prepare.h"
#include "platform/app_paths.h"
#include "shell/medium_class.h"
#include "shell/system_critical.h"
#include "shell/tool_main_window.h"
#include "span_iso/partiva/frm_discs.h"
#include "span_iso/partiva/partiva_main.h"
#include "span_iso/partiva/span_walk.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace pyrovane::partiva {

using compilation::burnText;
using namespace pyrovane::engine;

namespace {

constexpr shell::TColor clLogDarkRed = 0x000080;
// Caps both lists shown by startSet, the oversize files and the imported ones. A shorter list is
// shown whole, since mid() stops at its end.
constexpr int maximumOversizeLines = 20;

// The per-disc walk as the prepare window runs it.
class SpanTreeWalk : public compilation::TreeWalk {
public:
    // Holds both objects by reference, so the walk and the position must outlive this adapter.
    // StartBurn sees to that by keeping the walk in its own local variable and the position in m_.
    SpanTreeWalk(SpanWalk& walk, SpanPosition& position) : walk_(walk), position_(position) {}
    void addTree(const pugi::xml_node& root) override { walk_.addTree(root, position_); }
    int errors() const override { return walk_.errors(); }
    int64_t filesVisited() const override { return walk_.filesCounted(); }
    void cancel() override { walk_.cancel(); }
    bool cancelled() const override { return walk_.cancelled(); }

private:
    SpanWalk& walk_;
    SpanPosition& position_;
};

} // namespace

SpanRoad::SpanRoad(Tfrm_Main& main, compilation::BurnHost& host, QObject* parent)
    : BurnRoad(host, parent), m_(main)
{
    fileSystemsInBootMode_ = true;
}

bool SpanRoad::IsDiscSelected(std::int64_t disc) const
{
    // The list holds zero-based numbers as text: the disc shown to the user as 1 is stored as "0".
    return m_.lst_Discs.contains(QString::number(disc));
}

std::int64_t SpanRoad::filesOfDisc() const
{
    return m_.span.spanFiles;
}

void SpanRoad::startSet(bool check)
{
    // Stored before anything else because StartBurn and FinishBurn read it for each disc to tell a
    // check from a burn.
    m_.bool_CheckFiles = check;
    // One oversize file is enough to refuse the whole set, as no disc could take it. Nothing has
    // been reset at this point, and an unattended run is ended here.
    if (!m_.lst_Fit.isEmpty()) {
        QString oversize;
        for (const QString& line : m_.lst_Fit.mid(0, maximumOversizeLines))
            oversize += QLatin1Char('\n') + line;
        m_.ReportJobMessage(
            burnText("v10.3", "BigSize", "File size exceeds disc capacity") + QLatin1Char(' ')
                + m_.cb_Disc->currentText() + QLatin1Char('\n') + oversize + QStringLiteral("\n\n")
                + burnText("12.4", "NoSplit", "You cannot split single file into multiple files.")
                + QLatin1Char('\n')
                + burnText("12.4", "Arrange", "The program arranges files among several discs."),
            shell::ToolMainWindow::JobMessageRole::Failure, QMessageBox::Critical);
        m_.EndUnattendedRun();
        return;
    }
    // Items of a session imported from a disc cannot be written to new
    // discs; they are counted onto none, and the user learns which they are
    // before choosing the discs.
    if (!m_.arrangement.imported.isEmpty()) {
        QString items;
        for (const QString& path : m_.arrangement.imported.mid(0, maximumOversizeLines))
            items += QLatin1Char('\n') + path;
        m_.ReportJobMessage(burnText("v17.7", "ImportedItems",
                                     "These files come from a disc session and are not written:")
                                + items,
                            shell::ToolMainWindow::JobMessageRole::Notice, QMessageBox::Warning);
    }
    m_.int_Copy = 0;
    // Puts spanNode back to 0. A value left from an earlier set would make the first disc begin in
    // the middle of the compilation.
    m_.span = {};
    m_.lst_Discs.clear();
    ApplyBurnOptions();

    // Unattended, every disc is burnt: what the selection offers ticked.
    if (m_.unattendedRun()) {
        // lst_Files has one line per disc, so three lines select "0", "1" and "2".
        for (int i = 0; i < m_.lst_Files.size(); ++i)
            m_.lst_Discs << QString::number(i);
        if (!m_.lst_Discs.isEmpty())
            BeforeBurn();
        return;
    }
    // The list was emptied above, so what it holds after the dialog is the selection made there.
    // Accepting the dialog with nothing selected starts no burn.
    Tfrm_Discs dialog(&m_, m_.lst_Discs);
    const QString discText = burnText("Menus", "Disc", "Disc");
    for (int i = 0; i < m_.lst_Files.size(); ++i)
        dialog.addDisc(discItemText(i + 1, m_.lst_Files[i], discText, m_.str_MB, m_.str_Files1));
    if (dialog.exec() == QDialog::Accepted && !m_.lst_Discs.isEmpty())
        BeforeBurn();
}

void SpanRoad::BeforeBurn()
{
    // Each turn prepares the label and reads the drive again, because the user may have changed
    // the disc at the prompt. The loop is left for a blank disc or for a disc number that was not
    // selected; a stopped unattended run or a refused prompt returns and starts no further disc.
    for (;;) {
        m_.PrepareDiscLabel();
        m_.sdk_Burner->Options.VolumeLabel = host_.discName();
        const QString required = burnText("Messages", "Required", "Disc required for the compilation:")
                                 + QLatin1Char(' ') + compilation::requiredDiscKind(host_.discSizeIndex());
        readDisc();
        QApplication::processEvents();
        m_.ModalOK = false;
        // An unselected disc needs no medium, so the blank test is passed over. It still goes on
        // to startDiscWriting, because its walk has to move spanNode forward.
        if (!IsDiscSelected(m_.int_Copy))
            break;
        const compilation::MediumFacts medium = readMediumFacts();
        if (medium.noDisc) {
            if (stopUnattendedRun(burnText("Messages", "NoDisc", "There is no disc in the drive.")))
                return;
            if (!insertPrompt(burnText("Messages", "NoDisc", "There is no disc in the drive."),
                              burnText("v5.2", "InsertDisc", "Please insert a writable disc to continue.")
                                  + QStringLiteral("\n\n") + required))
                return;
            continue;
        }
        m_.MediumSpeedUnit = static_cast<uint16_t>(compilation::mediumSpeedUnit(medium));
        if (!compilation::discIsBlank(medium)) {
            if (stopUnattendedRun(burnText("Messages", "NotEmpty", "The disc is not empty.")))
                return;
            if (!insertPrompt(burnText("Messages", "NotEmpty", "The disc is not empty."),
                              burnText("v5.2", "InsertEmpty", "Please insert an empty disc to continue.")
                                  + QStringLiteral("\n\n") + required))
                return;
            continue;
        }
        break;
    }
    startDiscWriting();
}

void SpanRoad::StartBurn()
{
    TBurnEngine& sdk = *m_.sdk_Burner;
    const TProjectType type = compilation::projectTypeFor(false, host_.fileSystem());
    sdk.SetProjectType(type);
    bool_BurnFailed = false;
    bool_DiscSkipped = false;
    bool_CancelPrepare = false;
    // Size and file count start again for this disc, but spanNode must be left alone: it says at
    // which file the disc begins.
    m_.span.currentSize = 0;
    ApplyBurnOptions();
    writeDiscHeader(type);

    m_.bool_Burning = true;
    m_.bool_Finalizing = false;
    sdk.ClearAll();
    m_.span.spanFiles = 0;
    QApplication::processEvents();

    const bool skip = !IsDiscSelected(m_.int_Copy);
    compilation::SdkProjectTarget target(sdk);
    const compilation::PrepareSettings settings = compilation::prepareSettingsOf(m_, int_MaxChars);

    // Owned here and not by the prepare job, so that the accepted sources can still be read once
    // runPrepare has returned. It stays null if makeWalk was never called, which is why it is
    // tested before the list is written.
    std::unique_ptr<SpanWalk> walk;
    compilation::PrepareJob job;
    job.target = &target;
    job.root = m_.RootElement();
    job.settings = settings;
    job.totalFiles = m_.xml_Compilation.int_TotalFiles;
    job.walkOnly = skip;
    job.makeWalk = [&](const compilation::PrepareWalk::LogLine& line) -> std::unique_ptr<compilation::TreeWalk> {
        walk = std::make_unique<SpanWalk>(target, settings, m_.int_DataSize, m_.cb_FS->currentIndex(),
                                          skip, line);
        walk->textCannotFile = burnText("Strings", "CannotFile", "Cannot add file");
        walk->textCannotFolder = burnText("Strings", "CannotFolder", "Cannot add folder");
        walk->textTooDeep = burnText("Messages2", "TooDeep", "Folders are nested deeper than a disc can hold (%1 levels):");
        return std::make_unique<SpanTreeWalk>(*walk, m_.span);
    };
    const compilation::PrepareOutcome outcome = compilation::runPrepare(m_, sdk, std::move(job));
    bool_CancelPrepare = outcome.cancelled;
    int_PrepareErrors = outcome.errors;
    // A list that cannot be written does not stop the disc.
    if (m_.LogFile && walk)
        writeDiscFileList(QString::fromStdString(platform::settingsFolder().string()),
                          int(m_.int_Copy + 1), walk->addedSources());
    QApplication::processEvents();

    // Cancelling is tested before the error count, so a walk that met errors and was then
    // cancelled is reported as cancelled.
    if (bool_CancelPrepare) {
        failCopy(burnText("Captions4", "Cancelled", "Operation cancelled by user"));
        return;
    }
    if (int_PrepareErrors > 0) {
        bool_BurnFailed = true;
        failCopy(burnText("v3.0", "PrepareFailed", "Prepare process failed"));
        return;
    }
    if (skip) {
        // Must be set before FinishBurn, which reads it to leave out the dismount, the "Done."
        // line, the timing lines and the eject for a disc that was never touched.
        bool_DiscSkipped = true;
        stopProgressTimers();
        m_.AddToLog(burnText("v9.5", "Skipped", "Disc skipped"), clLogDarkRed);
        FinishBurn();
        return;
    }
    // A check ends once the walk has succeeded: the file count is logged and FinishBurn moves on
    // to the next disc without a burn thread.
    if (m_.bool_CheckFiles) {
        m_.tmr_Progress->start();
        logEvent(QString::number(m_.span.spanFiles) + QLatin1Char(' ') + m_.str_Files1, shell::clLogNormal);
        logEvent(burnText("Captions4", "Preparing", "Preparing recorder..."), shell::clLogNormal);
        FinishBurn();
        return;
    }
    startWriting();
}

void SpanRoad::FinishBurn()
{
    tmr_WriteDone->stop();
    finishing_ = true;
    // The thread is null after a check or a skipped disc. Otherwise it has to end before it is
    // deleted, since Qt aborts the program when a running QThread is destroyed.
    if (thr_Burn != nullptr) {
        thr_Burn->wait();
        delete thr_Burn;
        thr_Burn = nullptr;
    }
    // A skipped disc was not checked, so during a check it gets no "Done." and leaves the progress
    // display alone.
    const bool checked = m_.bool_CheckFiles && !bool_DiscSkipped;
    if (checked) {
        m_.Percent = 100;
        m_.tmr_Main->stop();
        m_.tmr_Progress->stop();
        m_.tmr_100->start();
        m_.prg_Disc->setValue(100);
        m_.prg_Buffer->setValue(0);
        m_.lbl_UsageValue->setText(QStringLiteral("0%"));
        m_.lbl_TimeRemainingValue->setText(QStringLiteral("..."));
        m_.lbl_Written->clear();
        m_.setWindowTitle(m_.str_Title);
        const QString done = burnText("Captions", "Done", "Done.");
        m_.pnl_Action->setText(done);
        m_.AddToLog(done, shell::clLogBlue);
    }
    m_.sdk_Burner->ClearAll();
    QApplication::processEvents();
    if (!bool_DiscSkipped)
        m_.DismountVolume(false);
    m_.tmr_Elapsed->stop();
    // Total time and average speed are logged for neither a check nor a skipped disc, and not
    // while the log has seven paragraphs or fewer.
    if (!m_.bool_CheckFiles && !bool_DiscSkipped && m_.mem_MainLog->document()->blockCount() > 7) {
        m_.AddToLog(QString());
        m_.AddToLog(m_.str_TotalTime + QLatin1Char(' ') + m_.lbl_TimeElapsedValue->text(), shell::clLogBlue);
        m_.AddToLog(burnText("Strings", "AvSpeed", "Average write speed:") + QLatin1Char(' ')
                        + m_.str_AverageSpeed,
                    shell::clLogBlue);
    }
    m_.btn_Cancel->setEnabled(false);
    m_.bool_Burning = false;
    bool_ProgressSeen = false;
    ResetProgressPanel();
    if (!bool_DiscSkipped && !bool_CancelPrepare && !m_.bool_CheckFiles) {
        QApplication::processEvents();
        // The engine numbers devices from 1 and the list from 0, so the first entry is device 1.
        const int device = m_.cb_Drive->currentIndex() + 1;
        m_.sdk_Burner->UnlockDevice(device);
        if (m_.Eject)
            m_.sdk_Burner->EjectDevice(device);
    }
    QApplication::processEvents();
    m_.pnl_Options->hide();
    m_.btn_Cancel->hide();
    m_.btn_Advance->show();
    m_.btn_Advance->setFocus();

    // Taken back before BeforeBurn, because the next disc is started from inside this very call.
    finishing_ = false;
    ++m_.int_Copy;
    // With int_Copies at 3, int_Copy goes 0, 1, 2 and the set ends when it reaches 3. Everything
    // below the return belongs to the whole set and so runs after the last disc, not between
    // discs.
    if (m_.int_Copy < m_.int_Copies) {
        m_.setWindowTitle(m_.str_Title);
        BeforeBurn();
        return;
    }
    if (m_.Sleep)
        shell::SystemCritical().setIsCritical(false);
    if (m_.SaveLog)
        m_.SaveLogFile();
    emit jobFinished();
    // The set is over: "Shutdown when done" acts after its last disc, as it
    // does after the data tool's last copy.
    if (m_.chk_ShutDown->isChecked()) {
        // The log is saved here whatever SaveLog says, because the window is about to close.
        m_.SaveLogFile();
        m_.ShutDownComputer();
        m_.close();
    } else if (m_.ParamExit == QLatin1String("-X")) {
        m_.SaveLogFile();
        m_.close();
    }
}

} // namespace pyrovane::partiva
