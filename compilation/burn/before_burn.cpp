#include "compilation/burn/burn_road.h"
#include "compilation/burn/burn_texts.h"

#include "shell/frm_erase.h"
#include "shell/frm_insert.h"
#include "shell/frm_readdisc.h"
#include "shell/medium_class.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

namespace pyrovane::compilation {

using namespace pyrovane::engine;
using shell::Translate;

BurnRoad::BurnRoad(BurnHost& host, QObject* parent)
    : QObject(parent), host_(host), w_(host.mainWindow())
{
    tmr_WriteDone = new QTimer(this);
    tmr_WriteDone->setSingleShot(true);
    tmr_WriteDone->setInterval(100);
    connect(tmr_WriteDone, &QTimer::timeout, this, &BurnRoad::FinishBurn);
    tmr_Verify = new QTimer(this);
    tmr_Verify->setSingleShot(true);
    tmr_Verify->setInterval(100);
    connect(tmr_Verify, &QTimer::timeout, this, &BurnRoad::tmr_VerifyTimer);

    readDisc = [this] {
        shell::Tfrm_ReadDisc wait(&w_);
        wait.exec();
    };
    insertPrompt = [this](const QString& message, const QString& media) {
        w_.ModalOK = false;
        shell::Tfrm_Insert prompt(&w_);
        prompt.lbl_Message->setText(message);
        prompt.lbl_Media->setText(media);
        prompt.exec();
        return w_.ModalOK;
    };
    eraseDisc = [this](bool quick) {
        w_.EraseError.clear();
        shell::Tfrm_Erase erase(&w_);
        erase.QuickErase = quick;
        erase.exec();
        w_.DismountVolume(false);
        return w_.EraseError.isEmpty();
    };

    TBurnEngine& sdk = *w_.sdk_Burner;
    sdk.OnProcess = [this](TBurnEngine*, float percent, float buffer, float, double written,
                           double size) { sdk_BurnerProcess(percent, buffer, written, size); };
    sdk.OnFinalize = [this](TBurnEngine*) { sdk_BurnerFinalize(); };
    sdk.OnBurnDone = [this](TBurnEngine*, const QString& error) { sdk_BurnerBurnDone(error); };
    // Higher priority first; the handler runs on the engine's thread and
    // only compares the two entries.
    sdk.OnCompareFilesForArrangement = [](TBurnEngine*, const TFileEntry& a, const TFileEntry& b,
                                          bool& first) {
        first = static_cast<int32_t>(a.UserParam) > static_cast<int32_t>(b.UserParam);
    };
}

bool BurnRoad::stopUnattendedRun(const QString& text)
{
    if (!w_.unattendedRun())
        return false;
    w_.ReportJobMessage(text, shell::ToolMainWindow::JobMessageRole::Failure);
    w_.EndUnattendedRun();
    return true;
}

int BurnRoad::device() const
{
    return w_.cb_Drive->currentIndex() + 1;
}

void BurnRoad::logEvent(const QString& text, shell::TColor colour)
{
    w_.AddToLog(shell::timedLogLine(text), colour);
}

void BurnRoad::ApplyBurnOptions()
{
    EngineOptionSet options = EngineOptionSet::of(*w_.sdk_Burner);
    int_MaxChars = applyBurnOptions(w_, w_.CompilationType == QLatin1String("BOOT"),
                                    host_.fileSystem(), options, fileSystemsInBootMode_);
    options.storeInto(*w_.sdk_Burner);
}

void BurnRoad::btn_BurnClick()
{
    if (!w_.hasCompilationRows()) {
        const auto answer = QMessageBox::question(
            &w_, QStringLiteral("Pyrovane"),
            burnText("v14.0", "EmptyProject", "Are you sure you want to burn an empty session?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    w_.int_Copy = 0;
    // A continued session belongs to one disc: the one it was read from.
    w_.int_Copies = continuation.copiesFor(w_.int_Copies);
    w_.str_Title = w_.windowTitle();
    ApplyBurnOptions();
    BeforeBurn();
}

MediumFacts BurnRoad::readMediumFacts()
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    const TMediumInfo& info = sdk.MediumInformation();
    MediumFacts m;
    m.noDisc = w_.sdk_NoDisc;
    m.mediumTypeCode = info.MediumTypeCode;
    m.statusEmpty = info.MediumStatus == mtEmptyDisk;
    m.statusComplete = info.MediumStatus == mtCompleteDisk;
    m.usedBytes = static_cast<uint64_t>(std::max(0.0, info.MediumUsedSize));
    m.freeBytes = static_cast<uint64_t>(std::max(0.0, info.MediumFreeSize));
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

DiscIdentity BurnRoad::currentDiscIdentity()
{
    const TMediumInfo& info = w_.sdk_Burner->MediumInformation();
    DiscIdentity id;
    id.mediumType = info.MediumTypeCode;
    id.lastSession = info.LastSession;
    id.usedBytes = static_cast<uint64_t>(std::max(0.0, info.MediumUsedSize));
    id.freeBytes = static_cast<uint64_t>(std::max(0.0, info.MediumFreeSize));
    return id;
}

bool BurnRoad::askErase()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                    burnText("Messages", "RWErase", "The rewritable disc you inserted is not empty.")
                        + QLatin1Char('\n')
                        + burnText("v4.1", "EraseBefore", "All data on the disc will be erased.")
                        + QStringLiteral("\n\n")
                        + burnText("v4.1", "ClickOK", "Click OK, to erase the disc and continue recording."),
                    QMessageBox::Ok | QMessageBox::Cancel, &w_);
    if (box.exec() != QMessageBox::Ok)
        return false;
    if (!eraseDisc(true)) {
        QMessageBox::critical(&w_, QStringLiteral("Pyrovane"), w_.EraseError);
        return false;
    }
    // The erased disc no longer holds the session the compilation continues.
    if (continuation.SuccessImport || continuation.Multisession || continuation.NewSession) {
        continuation.reset();
        w_.sdk_Burner->SetSessionToContinue(-1);
        host_.updateDiscUsage();
    }
    readDisc();
    return true;
}

void BurnRoad::BeforeBurn()
{
    const bool boot = w_.CompilationType == QLatin1String("BOOT");
    for (;;) {
        if (w_.MultiLabel && !continuation.str_MultiLabel.isEmpty()) {
            w_.sdk_Burner->Options.VolumeLabel = continuation.str_MultiLabel;
        } else {
            w_.PrepareDiscLabel();
            w_.sdk_Burner->Options.VolumeLabel = host_.discName();
        }
        const QString required = burnText("Messages", "Required", "Disc required for the compilation:")
                                 + QLatin1Char(' ') + requiredDiscKind(host_.discSizeIndex());
        readDisc();
        w_.ModalOK = false;

        BurnCheckInput in;
        in.medium = readMediumFacts();
        in.bootMode = boot;
        const QString image = w_.BootImage.trimmed();
        in.bootImageExists = !image.isEmpty() && QFileInfo(image).isFile();
        in.multiDvd = continuation.MultiDVD;
        in.continuing = continuation.SuccessImport;
        in.sameDiscAsImported = currentDiscIdentity() == continuation.importedDisc;
        if (!in.medium.noDisc)
            w_.MediumSpeedUnit = static_cast<uint16_t>(mediumSpeedUnit(in.medium));

        const auto prompt = [&](const char* mkey, const char* mtext, const char* ikey,
                                const char* itext) {
            const QString message = burnText("Messages", mkey, mtext);
            if (stopUnattendedRun(message))
                return false;
            return insertPrompt(message, burnText("v5.2", ikey, itext) + QStringLiteral("\n\n") + required);
        };
        switch (checkBeforeBurn(in)) {
        case BurnCheck::Start:
            break;
        case BurnCheck::InsertNoDisc:
            if (!prompt("NoDisc", "There is no disc in the drive.", "InsertDisc",
                        "Please insert a writable disc to continue."))
                return;
            continue;
        case BurnCheck::InsertNotWritable:
            if (!prompt("NotWritable", "The disc is not writable.", "InsertAnother",
                        "Please insert another disc to continue."))
                return;
            continue;
        case BurnCheck::InsertOriginalDisc:
            if (!prompt("NotOriginal", "This is not the disc the session was loaded from.",
                        "InsertOriginal", "Please insert that disc to continue."))
                return;
            continue;
        case BurnCheck::InsertNotEmpty:
            if (!prompt("NotEmpty", "The disc is not empty.", "InsertEmpty",
                        "Please insert an empty disc to continue."))
                return;
            continue;
        case BurnCheck::NoBootImage:
            w_.ReportJobMessage(burnText("v3.0", "NoBoot", "Please specify boot image file in Options > Boot."),
                                shell::ToolMainWindow::JobMessageRole::Failure, QMessageBox::Warning);
            w_.EndUnattendedRun();
            return;
        case BurnCheck::AskErase:
            // Nobody agrees to erasing the disc in an unattended run.
            if (stopUnattendedRun(burnText("Messages", "RWErase", "The rewritable disc you inserted is not empty.")))
                return;
            if (!askErase()) {
                if (boot && w_.int_Copy > 0)
                    FinishBurn();
                return;
            }
            break;
        }
        break;
    }
    w_.str_Writing = burnText("Strings", "Writing", "Writing to disc") + QStringLiteral("...");
    ResetProgressPanel();
    bool_ProgressSeen = false;
    ShowProgressPanel();
}

void BurnRoad::ShowProgressPanel()
{
    const BurnPanel p = host_.burnPanel();
    w_.lbl_Written->clear();
    if (p.btn_Advance)
        p.btn_Advance->hide();
    if (p.pnl_Options)
        p.pnl_Options->show();
    w_.btn_Cancel->show();
    w_.btn_Cancel->setEnabled(true);
    host_.showProgressPanel(true);
    w_.pnl_Action->setText(burnText("Messages", "Prepare", "Preparing compilation") + QStringLiteral("..."));
    w_.lbl_TimeRemainingValue->setText(burnText("v3.0", "Calculation", "calculation") + QStringLiteral("..."));
    w_.cb_WriteSpeedChange();
    StartBurn();
}

void BurnRoad::ResetProgressPanel()
{
    const BurnPanel p = host_.burnPanel();
    w_.lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    w_.lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    w_.lbl_Written->clear();
    w_.lbl_UsageValue->setText(QStringLiteral("0%"));
    w_.prg_Buffer->setValue(0);
    w_.prg_Disc->setMaximum(100);
    w_.prg_Disc->setValue(0);
    if (p.lbl_DiscProgress)
        p.lbl_DiscProgress->setText(burnText("Captions", "DiscProgress", "Disc progress:"));
    w_.sdk_Burner->ClearAll();
}

void BurnRoad::btn_EraseClick()
{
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
    if (continuation.NewSession) {
        continuation.reset();
        host_.updateDiscUsage();
    } else if (continuation.Multisession) {
        w_.NewCompilation();
    }
}



} // namespace pyrovane::compilation
