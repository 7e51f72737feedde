#include "compilation/burn/burn_road.h"
#include "compilation/burn/burn_texts.h"

#include "compilation/burn/frm_import.h"
#include "compilation/burn/frm_sessions.h"
#include "shell/frm_readdisc.h"
#include "shell/medium_class.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

namespace pyrovane::compilation {

using namespace pyrovane::engine;
using shell::Translate;

bool BurnRoad::askUpdate()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pyrovane"),
                    burnText("v4.1", "Data", "The inserted disc contains data, which can be updated.")
                        + QStringLiteral("\n\n")
                        + burnText("v4.1", "Update", "Would you like to update existing data on the disc?"),
                    QMessageBox::Yes | QMessageBox::No, &w_);
    return box.exec() == QMessageBox::Yes;
}

// The import window of the road: shown modally, and known to the road while
// it runs, so a request to close the window stops it.
ImportResult BurnRoad::runImportWindow(int session, bool importOnly, pugi::xml_node root)
{
    Tfrm_Import import(&w_, *w_.sdk_Burner, root);
    import.int_SessionNumber = session;
    import.bool_ImportOnly = importOnly;
    importing_ = &import;
    import.exec();
    importing_ = nullptr;
    if (closeAfterImport_) {
        // Asked to close while it ran: the window closes now that nothing
        // needs it (queued, after the caller has unwound).
        closeAfterImport_ = false;
        QTimer::singleShot(0, &w_, [this] { w_.close(); });
    }
    return import.result;
}

bool BurnRoad::stopImport()
{
    if (importing_ == nullptr)
        return false;
    importing_->stop();
    closeAfterImport_ = true;
    return true;
}

// Imports `session` into the compilation. On failure nothing continues and
// the engine is told so; a session that cannot be read is reported.
BurnRoad::ImportOutcome BurnRoad::runImport(int session)
{
    const DiscIdentity disc = currentDiscIdentity();
    const ImportResult r = runImportWindow(session, false, host_.compilationRoot());
    if (!r.SuccessImport) {
        continuation.reset();
        w_.sdk_Burner->SetSessionToContinue(-1);
        if (r.cancelled)
            return ImportOutcome::Cancelled;
        if (r.refusal.isEmpty())
            return ImportOutcome::Unfitting;
        w_.ReportJobMessage(burnText("Messages2", "SessionUnreadable", "the session on the disc cannot be read")
                                + QStringLiteral(" (") + r.refusal + QLatin1Char(')'),
                            shell::ToolMainWindow::JobMessageRole::Failure, QMessageBox::Warning,
                            QStringLiteral("SessionUnreadable"));
        return ImportOutcome::Refused;
    }
    continuation.SuccessImport = true;
    continuation.SessionToImport = session;
    continuation.str_MultiLabel = r.str_MultiLabel;
    continuation.importedDisc = disc;
    host_.setFileSystem(r.fs);
    host_.addImportedTotals(r.totals.folders, r.totals.files);
    if (!r.totals.refused.isEmpty())
        w_.AddToLog(burnText("Messages2", "NamesRefused",
                        "Items with names that cannot be used on the disc were left out:")
                        + QLatin1Char(' ') + r.totals.refused.join(QStringLiteral(", ")),
                    shell::clLogRed);
    // Names that differ only in letter case are numbered: each is said.
    for (const QString& renamed : r.totals.renamed) {
        const QString line = burnText("Messages2", "CaseRenamed",
                                      "A name of the disc differs from another only in letter case; it is taken over as")
            + QLatin1Char(' ') + renamed;
        w_.AddToLog(shell::timedLogLine(line), shell::clLogNormal);
        w_.EchoUnattended(line);
    }
    if (r.totals.failed.isEmpty())
        return ImportOutcome::Imported;
    // Damaged records fail their own items only; the user learns which are
    // not carried on to the next session.
    w_.ReportJobMessage(burnText("Messages2", "ItemsUnreadable",
                                 "These items of the disc session cannot be read and are left out:")
                            + QLatin1Char(' ') + r.totals.failed.join(QStringLiteral(", ")),
                        shell::ToolMainWindow::JobMessageRole::Notice, QMessageBox::Warning,
                        QStringLiteral("ItemsUnreadable"));
    return ImportOutcome::ImportedWithFailures;
}

void BurnRoad::offerContinuation()
{
    continuation.reset();
    w_.sdk_Burner->SetSessionToContinue(-1);
    host_.lockFileSystem(false);

    TBurnEngine& sdk = *w_.sdk_Burner;
    const TMediumInfo info = sdk.MediumInformation();
    ContinueInput in;
    in.noDisc = w_.sdk_NoDisc;
    in.bootMode = w_.CompilationType == QLatin1String("BOOT");
    in.medium = readMediumFacts();
    in.statusIncomplete = info.MediumStatus == mtIncompleteDisk;
    in.lastSession = info.LastSession;

    const QString incompatible =
        burnText("v4.1", "Session", "The file system of the disc is not compatible with current compilation.");
    switch (continueOffer(in)) {
    case ContinueOffer::Nothing:
        break;
    case ContinueOffer::AskUpdate:
    case ContinueOffer::SessionDialog: {
        bool yes = false;
        int session = 0;
        if (in.lastSession == 1) {
            yes = askUpdate();
        } else {
            Tfrm_Multisession dialog(&w_, info.FirstSession, info.LastSession);
            dialog.exec();
            yes = dialog.session_Yes;
            session = dialog.SessionToImport;
        }
        if (yes) {
            const ImportOutcome outcome = runImport(session);
            if (imported(outcome)) {
                continuation.Multisession = true;
                host_.lockFileSystem(true);
            } else if (outcome == ImportOutcome::Unfitting) {
                QMessageBox::warning(&w_, QStringLiteral("Pyrovane"), incompatible);
            }
        } else {
            continuation.NewSession = true;
        }
        break;
    }
    case ContinueOffer::AskUpdateInPlace:
        if (askUpdate()) {
            const ImportOutcome outcome = runImport(0);
            if (imported(outcome)) {
                continuation.Multisession = true;
                continuation.MultiDVD = true;
                host_.lockFileSystem(true);
            } else if (outcome == ImportOutcome::Unfitting) {
                QMessageBox::warning(&w_, QStringLiteral("Pyrovane"), incompatible);
            }
        }
        break;
    }
    sdk.ClearAll();
    if (!w_.sdk_NoDisc && (continuation.SuccessImport || continuation.NewSession))
        continuation.usedSize = static_cast<uint64_t>(std::max(0.0, info.MediumSize - info.MediumFreeSize));
    ApplyBurnOptions();
    // The list shows the imported items before the capacity display decides
    // whether the empty-list note still belongs over it.
    host_.refillList();
    host_.updateDiscUsage();
}

bool BurnRoad::importLastSession(bool burnAfter)
{
    const TMediumInfo info = w_.sdk_Burner->MediumInformation();
    const ImportOutcome outcome = runImport(info.LastSession);
    switch (outcome) {
    case ImportOutcome::Unfitting:
        // Nothing to continue: the path is burnt as for a new disc.
        return true;
    case ImportOutcome::Cancelled:
        return false;
    case ImportOutcome::Refused:
        // A burn now would write a session without the disc's files and
        // hide every one of them: the automatic burn stops here.
        if (burnAfter) {
            w_.EndUnattendedRun();
            return false;
        }
        return true;
    case ImportOutcome::Imported:
    case ImportOutcome::ImportedWithFailures:
        break;
    }
    continuation.Multisession = true;
    // An overwritable disc is updated in place; without this the checks
    // before writing would take its file system for a full disc and offer
    // to erase the very data just imported.
    continuation.MultiDVD = shell::isOverwritable(info.MediumTypeCode);
    continuation.usedSize = static_cast<uint64_t>(std::max(0.0, info.MediumSize - info.MediumFreeSize));
    host_.lockFileSystem(true);
    host_.refillList();
    host_.updateDiscUsage();
    // Nor is a session written that leaves out items the disc holds, be
    // they damaged.
    if (burnAfter && outcome == ImportOutcome::ImportedWithFailures) {
        w_.ReportJobFailed();
        w_.EndUnattendedRun();
        return false;
    }
    return true;
}

void BurnRoad::burnFromCommandLine()
{
    w_.int_Copy = 0;
    w_.int_Copies = continuation.copiesFor(w_.int_Copies);
    w_.str_Title = w_.windowTitle();
    ApplyBurnOptions();
    BeforeBurn();
}

void BurnRoad::Closesession1Click()
{
    readDisc();
    QApplication::processEvents();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                    burnText("v14.1", "CloseTip", "Last session will be finalized.") + QStringLiteral("\n\n")
                        + burnText("v14.1", "OkClose", "Click OK to continue, or Cancel to return."),
                    QMessageBox::Ok | QMessageBox::Cancel, &w_);
    if (box.exec() != QMessageBox::Ok)
        return;
    TBurnEngine& sdk = *w_.sdk_Burner;
    if (sdk.CloseSession(sdk.GetBurnDevice()))
        QMessageBox::information(&w_, QStringLiteral("Pyrovane"),
                                 burnText("v14.1", "SessionClosed", "Session closed successfully."));
    else
        QMessageBox::critical(&w_, QStringLiteral("Pyrovane"),
                              burnText("v14.1", "NoClose", "Cannot close last session.") + QLatin1Char('\n')
                                  + sdk.GetLastErrorText());
}

} // namespace pyrovane::compilation
