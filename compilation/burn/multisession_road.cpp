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

// Imports `session` into the compilation. On failure nothing continues and
// the engine is told so.
bool BurnRoad::runImport(int session)
{
    const DiscIdentity disc = currentDiscIdentity();
    Tfrm_Import import(&w_, *w_.sdk_Burner, host_.compilationRoot());
    import.int_SessionNumber = session;
    import.exec();
    const ImportResult& r = import.result;
    if (!r.SuccessImport) {
        continuation.reset();
        w_.sdk_Burner->SetSessionToContinue(-1);
        return false;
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
    return true;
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
            if (runImport(session)) {
                continuation.Multisession = true;
                host_.lockFileSystem(true);
            } else {
                QMessageBox::warning(&w_, QStringLiteral("Pyrovane"), incompatible);
            }
        } else {
            continuation.NewSession = true;
        }
        break;
    }
    case ContinueOffer::AskUpdateInPlace:
        if (askUpdate()) {
            if (runImport(0)) {
                continuation.Multisession = true;
                continuation.MultiDVD = true;
                host_.lockFileSystem(true);
            } else {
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

bool BurnRoad::importLastSession()
{
    const TMediumInfo info = w_.sdk_Burner->MediumInformation();
    if (!runImport(info.LastSession))
        return false;
    continuation.Multisession = true;
    // An overwritable disc is updated in place; without this the checks
    // before writing would take its file system for a full disc and offer
    // to erase the very data just imported.
    continuation.MultiDVD = shell::isOverwritable(info.MediumTypeCode);
    continuation.usedSize = static_cast<uint64_t>(std::max(0.0, info.MediumSize - info.MediumFreeSize));
    host_.lockFileSystem(true);
    host_.refillList();
    host_.updateDiscUsage();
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
