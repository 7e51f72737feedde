/*
 * Takes a burn job from the Burn command up to the moment writing starts. The command handler sets
 * up the job once: copy counters, title and engine options. The per-disc step then reads the
 * medium, has it judged, and either prompts for another disc and reads again, asks for an erase,
 * ends the run, or goes on to writing. The continuation record is shared by these steps: it
 * supplies the volume label, limits the copies, identifies the expected disc, and is cleared once
 * an erase has destroyed the session it describes.
 */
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

BurnRoad::BurnRoad(BurnHost& host, QObject* parent) : BurnRun(host, parent), host_(host)
{
    // Higher priority first; the handler runs on the engine's thread and
    // only compares the two entries.
    w_.sdk_Burner->OnCompareFilesForArrangement = [](TBurnEngine*, const TFileEntry& a, const TFileEntry& b,
                                                     bool& first) {
        // Priorities are compared as signed 32-bit values, so -1 comes after 0. Equal priorities
        // give false in both directions, which leaves neither entry ahead of the other.
        first = static_cast<int32_t>(a.UserParam) > static_cast<int32_t>(b.UserParam);
    };
}

void BurnRoad::ApplyBurnOptions()
{
    // The mapping edits a copy of the engine's current records, so a field it does not touch goes
    // back with the value it had.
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
        // Closing the question counts as a refusal too, and nothing of the job has been changed by
        // then.
        if (answer != QMessageBox::Yes)
            return;
    }
    // BeforeBurn runs again for further copies, so the counter, title and options are set here,
    // once per job. A counter above 0 later tells it that a copy is already behind it.
    w_.int_Copy = 0;
    // A continued session belongs to one disc: the one it was read from.
    w_.int_Copies = continuation.copiesFor(w_.int_Copies);
    w_.str_Title = w_.windowTitle();
    ApplyBurnOptions();
    BeforeBurn();
}

DiscIdentity BurnRoad::currentDiscIdentity()
{
    // Two discs count as the same when type, last session, used and free bytes agree. Sizes arrive
    // as floating point and are raised to at least 0 first, because converting a negative one to
    // an unsigned integer is undefined; -1 becomes 0.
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
    return eraseBeforeWriting(
        burnText("Messages", "RWErase", "The rewritable disc you inserted is not empty.") + QLatin1Char('\n')
            + burnText("v4.1", "EraseBefore", "All data on the disc will be erased.") + QStringLiteral("\n\n")
            + burnText("v4.1", "ClickOK", "Click OK, to erase the disc and continue recording."),
        [this] {
            // The erased disc no longer holds the session the compilation continues.
            if (continuation.SuccessImport || continuation.Multisession || continuation.NewSession) {
                continuation.reset();
                w_.sdk_Burner->SetSessionToContinue(-1);
                host_.updateDiscUsage();
            }
        });
}

void BurnRoad::BeforeBurn()
{
    const bool boot = w_.CompilationType == QLatin1String("BOOT");
    for (;;) {
        // A continued disc with a known label keeps it. Otherwise PrepareDiscLabel has to run
        // first, because discName returns the text it prepares.
        if (w_.MultiLabel && !continuation.str_MultiLabel.isEmpty()) {
            w_.sdk_Burner->Options.VolumeLabel = continuation.str_MultiLabel;
        } else {
            w_.PrepareDiscLabel();
            w_.sdk_Burner->Options.VolumeLabel = host_.discName();
        }
        const QString required = burnText("Messages", "Required", "Disc required for the compilation:")
                                 + QLatin1Char(' ') + requiredDiscKind(host_.discSizeIndex());
        // Every pass reads the disc afresh, since the user may have swapped it at the prompt of
        // the pass before.
        readDisc();
        w_.ModalOK = false;

        BurnCheckInput in;
        in.medium = readMediumFacts();
        in.bootMode = boot;
        const QString image = w_.BootImage.trimmed();
        // A folder or a blank path does not count as a boot image; the path is trimmed for this
        // test only.
        in.bootImageExists = !image.isEmpty() && QFileInfo(image).isFile();
        in.multiDvd = continuation.MultiDVD;
        in.continuing = continuation.SuccessImport;
        in.sameDiscAsImported = currentDiscIdentity() == continuation.importedDisc;
        // Without a disc there is no speed unit to derive, so the previous one stays.
        if (!in.medium.noDisc)
            w_.MediumSpeedUnit = static_cast<uint16_t>(mediumSpeedUnit(in.medium));

        // Returns false when the burn must end here: either an unattended run was stopped instead
        // of waiting for an answer, or the user declined the insert window. True leads to another
        // pass of the loop.
        const auto prompt = [&](const char* mkey, const char* mtext, const char* ikey,
                                const char* itext) {
            const QString message = burnText("Messages", mkey, mtext);
            if (stopUnattendedRun(message))
                return false;
            return insertPrompt(message, burnText("v5.2", ikey, itext) + QStringLiteral("\n\n") + required);
        };
        switch (checkMedium(in)) {
        // Leaving the switch with break reaches the break below it and ends the loop, so writing
        // starts. The insert cases use continue, which goes back to reading the disc.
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
        // Another disc would not cure a missing boot image, so this case reports and ends without
        // a new pass.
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
                // On the first disc (int_Copy 0) a refusal simply returns. On a later copy
                // FinishBurn is called when the tool's hook allows it, so that the copy is closed
                // rather than the job left there.
                if (w_.int_Copy > 0 && endsCopyWhenEraseRefused())
                    FinishBurn();
                return;
            }
            // After an accepted erase the checks are not repeated; control goes straight on to
            // writing.
            break;
        }
        break;
    }
    startDiscWriting();
}

bool BurnRoad::endsCopyWhenEraseRefused() const
{
    return w_.CompilationType == QLatin1String("BOOT");
}

void BurnRoad::afterEraseCommand()
{
    // NewSession is tested first, so when both flags are set the compilation is kept and only its
    // link to the disc is dropped. With Multisession alone a new compilation is started. With
    // neither, nothing changes.
    if (continuation.NewSession) {
        continuation.reset();
        host_.updateDiscUsage();
    } else if (continuation.Multisession) {
        w_.NewCompilation();
    }
}

} // namespace pyrovane::compilation
