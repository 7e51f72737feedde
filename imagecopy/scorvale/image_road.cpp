/*
 * Burns a disc image, in one or more copies, on top of the shared burn run. BeforeBurn repeats its
 * checks until the medium is blank or has been erased, then starts the writing. StartBurn prepares
 * one copy and picks one of three roads by the kind of image: ISO goes to the engine as a path,
 * CUE and raw images are first built into a project. isoImage_ later tells burnExecute which
 * engine call to make. Preparation errors meet in failPreparation, which also ends the remaining
 * copies.
 */
#include "imagecopy/scorvale/image_road.h"

#include "compilation/burn/burn_texts.h"
#include "engine/burn_engine.h"
#include "imagecopy/common/frm_prepare.h"
#include "imagecopy/scorvale/scorvale_main.h"
#include "shell/medium_class.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextEdit>

namespace pyrovane::scorvale {

using compilation::burnText;
using namespace pyrovane::engine;

namespace {

// The engine error that engineReason puts into words of its own, without the number.
constexpr int kNotEnoughSpace = 145;

QString prepareFailedText()
{
    return burnText("v3.0", "PrepareFailed", "Prepare process failed");
}

QString unknownFormatText()
{
    return burnText("v6.5", "UnknownFormat", "Unknown format of the disc image");
}

// The engine's walk over the sessions and tracks of the read device: while a
// raw project's image is set, those are the image's own.
std::vector<ImageTrack> engineImageTracks(TBurnEngine& sdk)
{
    std::vector<ImageTrack> tracks;
    const int device = sdk.ReadDevice();
    const TMediumInfo medium = sdk.MediumInformation();
    // Numbers below 1 end both loops at once, so a medium that reports no session gives an empty
    // list and not an error.
    for (int session = medium.FirstSession; session >= 1 && session <= medium.LastSession; ++session) {
        // A session or track the engine cannot describe is left out and the walk goes on with the
        // next.
        if (!sdk.GetSessionInformation(device, session))
            continue;
        // Held by value, since the track queries below run on the same engine while the loop still
        // needs the session's limits.
        const TSessionInfo info = sdk.SessionInformation();
        for (int track = info.FirstTrack; track >= 1 && track <= info.LastTrack; ++track) {
            if (!sdk.GetTrackInformation(device, track))
                continue;
            const TTrackInfo& t = sdk.TrackInformation();
            tracks.push_back({t.StartLBA, t.Size, t.FormatEx});
        }
    }
    return tracks;
}

} // namespace

// The main window plays two parts: the base class sees it as its host, while m_ keeps the full
// type for the image controls. The three functions set here are members that can be exchanged,
// which keeps engine walk, question and waiting box apart from the burn logic.
ImageRoad::ImageRoad(Tfrm_Main& main, QObject* parent)
    : BurnRun(static_cast<compilation::BurnRunHost&>(main), parent), m_(main)
{
    blankLineAfterTotals_ = false;
    readImageTracks = engineImageTracks;
    askOutsideFiles = [this](const QString& path) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                        burnText("Messages2", "CueOutside", "The CUE sheet names a file outside its folder:")
                            + QLatin1Char('\n') + path + QLatin1Char('\n')
                            + burnText("Messages2", "BurnAnyway", "Burn it anyway?"),
                        QMessageBox::Yes | QMessageBox::No, &m_);
        box.setObjectName(QStringLiteral("box_CueOutside"));
        // No is the default, so pressing Enter without reading does not let the sheet reach
        // outside its folder.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };
    prepareProject = [this] {
        imagecopy::Tfrm_Prepare wait(&m_);
        // exec() returns when the waiting box closes. It hands back no result, so callers look at
        // the engine's LastError afterwards.
        wait.exec();
    };
}

bool ImageRoad::busy() const
{
    // preparing_ covers the time in which StartBurn builds the project: events are processed
    // there, and a command that asks busy() has to be turned away.
    return BurnRun::busy() || preparing_;
}

void ImageRoad::ApplyBurnOptions()
{
    applyImageBurnOptions(m_, m_.sdk_Burner->Options);
}

// --- The checks before a disc ---------------------------------------------------------

void ImageRoad::btn_BurnClick()
{
    // A new job counts from copy 0. The title is kept so that beforeNextCopy can put it back
    // between copies.
    m_.int_Copy = 0;
    m_.str_Title = m_.windowTitle();
    BeforeBurn();
}

void ImageRoad::BeforeBurn()
{
    // Each insert prompt answered with OK starts the checks again from the
    // top, with a fresh read of the medium.
    for (;;) {
        QApplication::processEvents();
        // An unattended run does not open the file dialog; with an empty path it goes on to the
        // failure below.
        if (m_.txt_Image->text().isEmpty() && !m_.unattendedRun()) {
            const QString file = m_.dlg_Open_Image();
            if (!file.isEmpty())
                m_.ChooseImage(file);
        }
        const QString image = m_.txt_Image->text();
        // A folder fails this test as well as a missing file, since only a regular file is
        // accepted.
        if (image.isEmpty() || !QFileInfo(image).isFile()) {
            m_.ReportJobMessage(image.isEmpty()
                                    ? burnText("Messages2", "SelectImage", "You must select the disc image before continue.")
                                    : burnText("Messages2", "NoImage", "The disc image is not found."),
                                shell::ToolMainWindow::JobMessageRole::Failure, QMessageBox::Warning,
                                QStringLiteral("box_NoImage"));
            m_.EndUnattendedRun();
            return;
        }
        // The command line burns before the size has been measured.
        if (m_.ImageFileSize == 0)
            m_.MeasureImageSize(image);
        // The size decides both whether the medium is large enough and which kind of disc the
        // prompts ask for.
        const std::int64_t size = m_.ImageFileSize;
        const QString required = burnText("Messages", "Required", "Disc required for the compilation:")
            + QLatin1Char(' ') + burnText("Messages", "Empty", "empty") + requiredDiscKindFor(size);
        const QString insertEmpty = burnText("v5.2", "InsertEmpty", "Please insert an empty disc to continue.")
            + QStringLiteral("\n\n") + required;

        // The medium is read anew on each pass, ahead of readMediumFacts, because the user may
        // have changed the disc at the last prompt.
        readDisc();
        QApplication::processEvents();
        m_.ModalOK = false;
        const compilation::MediumFacts medium = readMediumFacts();
        QString message;
        QString media;
        // No disc is tested before lack of space, as there is nothing to measure without one.
        // Message and media are filled together; an empty message means the medium passed both
        // tests.
        if (medium.noDisc) {
            message = burnText("Messages", "NoDisc", "There is no disc in the drive.");
            media = insertEmpty;
        } else if (const SpaceShortage shortage = spaceShortage(medium.mediumTypeCode, size);
                   shortage != SpaceShortage::None) {
            SpaceTexts texts;
            texts.notEnough = burnText("Messages", "NotEnough", "There is not enough space on the disc.");
            texts.mbAvailable = burnText("Messages", "MBAvail", "MB is available");
            texts.mbRequired = burnText("Messages", "MBRequired", "MB is required");
            message = spaceText(shortage, size, texts);
            media = burnText("Messages", "InsertAnother", "Please insert another disc and click OK to continue.")
                + QStringLiteral("\n\n") + required;
        }
        if (!message.isEmpty()) {
            // stopUnattendedRun is asked first, so the prompt opens only when it returns false. OK
            // at the prompt leads to `continue` and a new round, anything else leaves without
            // burning.
            if (stopUnattendedRun(message) || !insertPrompt(message, media))
                return;
            continue;
        }

        m_.MediumSpeedUnit = static_cast<std::uint16_t>(compilation::mediumSpeedUnit(medium));
        shell::BlankTestInput blank;
        blank.mediumTypeCode = medium.mediumTypeCode;
        blank.mediumStatusEmpty = medium.statusEmpty;
        blank.mediumUsedSize = medium.usedBytes;
        // A rewritable disc is used when its first track holds ISO 9660 or
        // UDF; Joliet alone does not count.
        blank.track1HasFileSystem = medium.track1Iso || medium.track1Udf;
        // A blank disc leaves the loop here; what follows deals with used discs, first those that
        // can be erased, then the others.
        if (shell::isBlankDisc(blank))
            break;

        if (shell::isErasable(medium.mediumTypeCode)) {
            const QString question =
                burnText("Messages", "RWErase", "The rewritable disc you inserted is not empty.") + QLatin1Char('\n')
                + burnText("v4.1", "EraseBefore", "All data on the disc will be erased.") + QStringLiteral("\n\n")
                + burnText("v4.1", "ClickOK", "Click OK, to erase the disc and continue recording.");
            // Nobody agrees to erasing a disc in an unattended run.
            if (stopUnattendedRun(burnText("Messages", "RWErase", "The rewritable disc you inserted is not empty.")))
                return;
            // Emptied before the attempt so that the text tells the outcomes apart afterwards:
            // still empty after a false result means the user cancelled, filled means the erase
            // failed.
            m_.EraseError.clear();
            if (eraseBeforeWriting(question))
                break;
            // Cancelled (no erase error): a later copy of a run ends here.
            if (m_.EraseError.isEmpty() && m_.pnl_Process->isVisible())
                FinishBurn();
            return;
        }
        // A used disc that cannot be erased can only be exchanged, so the prompt asks for an empty
        // one and the checks begin again.
        message = burnText("Messages", "NotEmpty", "The disc is not empty.");
        if (stopUnattendedRun(message) || !insertPrompt(message, insertEmpty))
            return;
    }
    // Reached only through the two breaks above: with a blank disc, or after eraseBeforeWriting
    // returned true.
    startDiscWriting();
}

// --- One copy ---------------------------------------------------------------------------------

void ImageRoad::writeJobHead()
{
    TBurnEngine& sdk = *m_.sdk_Burner;
    m_.AddToLog(m_.windowTitle());
    m_.AddToLog(m_.cb_Drive->currentText());
    m_.AddToLog(m_.DiscType() + QStringLiteral(", ") + QString::number(sdk.GetBurnSpeed()) + QLatin1Char(' ')
                + m_.str_KBS);
    m_.AddToLog(m_.txt_Image->text());
}

void ImageRoad::StartBurn()
{
    // The guard puts the old value back on each way out of this method, including the early
    // returns of the roads it calls.
    const QScopedValueRollback<bool> preparing(preparing_, true);
    TBurnEngine& sdk = *m_.sdk_Burner;
    bool_BurnFailed = false;
    bool_CancelPrepare = false;
    // Cleared for each copy, since a path left from an ISO burn would make burnExecute write that
    // file instead of the prepared project.
    isoImage_.clear();
    m_.ShowTaskBarStage(shell::ToolMainWindow::TaskBarStage::Reset);
    // The first copy of a job heads the log; an unattended run may have
    // logged a warning of the image's choice before it.
    if (m_.int_Copy == 0 || m_.mem_MainLog->document()->isEmpty())
        writeJobHead();
    m_.ShowTaskBarStage(shell::ToolMainWindow::TaskBarStage::Writing);
    m_.StartElapsedTime();
    m_.AddToLog(QString());
    // int_Copy counts from 0 and is shown from 1: with int_Copy 1 and int_Copies 3 the line reads
    // #2 and ends in 3.
    m_.AddToLog(QStringLiteral("%1 #%2 %3 %4").arg(m_.str_Disc).arg(m_.int_Copy + 1).arg(m_.str_OF).arg(m_.int_Copies),
                shell::clLogNormal, true);
    logEvent(burnText("Messages", "Prepare", "Preparing compilation"), shell::clLogNormal);
    QApplication::processEvents();

    m_.bool_Burning = true;
    m_.bool_Finalizing = false;
    // The project type is reset before the chosen road sets its own, so each copy starts from no
    // project.
    sdk.SetProjectType(ptNone);
    m_.str_AverageSpeed = sdk.SpeedToText(sdk.GetBurnSpeed());
    QApplication::processEvents();

    const QString image = m_.txt_Image->text();
    switch (imageKindOf(image)) {
    case ImageKind::Iso: startIsoRoad(image); break;
    case ImageKind::Cue: startCueRoad(image); break;
    case ImageKind::Raw: startRawRoad(image); break;
    }
}

// An ISO needs no project to be prepared: the type and options are set and the path is stored. A
// path in isoImage_ is also the mark by which burnExecute picks BurnISO.
void ImageRoad::startIsoRoad(const QString& image)
{
    m_.sdk_Burner->SetProjectType(ptUDFDVD);
    ApplyBurnOptions();
    // The worker gets the path before it starts; it touches no control.
    isoImage_ = image;
    startWriting();
}

// The project type and options come first, then the permission for outside files, then the sheet
// itself: AddFile has to find the permission already decided. Both adding and preparing report
// through LastError, and either error ends the copy.
void ImageRoad::startCueRoad(const QString& image)
{
    TBurnEngine& sdk = *m_.sdk_Burner;
    sdk.SetProjectType(ptCue);
    ApplyBurnOptions();
    const QString sheet = cueSheetOf(image);

    // Files outside the sheet's folder are read only with the user's yes for
    // this sheet; without it the engine refuses the sheet.
    bool allowOutside = m_.outsideFilesAgreed(sheet);
    if (!allowOutside) {
        // The question shows only the first outside file, but the answer holds for the whole
        // sheet. It is remembered through agreeOutsideFiles, so a later copy of the same sheet
        // does not ask again. An unattended run gets no question, and allowOutside stays false.
        const auto outside = filesOutsideSheetFolder(sheet.toStdString());
        if (!outside.empty() && !m_.unattendedRun()
            && askOutsideFiles(QString::fromStdString(outside.front().string()))) {
            m_.agreeOutsideFiles(sheet);
            allowOutside = true;
        }
    }
    // Set on each run, also when false, so that a yes given for one sheet does not carry over to
    // the next.
    sdk.SetAllowFilesOutsideCueFolder(allowOutside);

    sdk.AddFile(sheet, QStringLiteral("\\"), QFileInfo(sheet).fileName(), false, spDontSavePath);
    if (sdk.LastError() != 0) {
        failPreparation(engineReason());
        return;
    }
    prepareProject();
    if (sdk.LastError() != 0) {
        failPreparation(engineReason());
        return;
    }
    startWriting();
}

// Describes the image to the engine track by track. The image is attached, its medium information
// is read, the track list is built from it, and the image is detached again before the project is
// prepared.
void ImageRoad::startRawRoad(const QString& image)
{
    TBurnEngine& sdk = *m_.sdk_Burner;
    sdk.SetProjectType(ptRaw);
    ApplyBurnOptions();
    // The image is only read: it stands in for the read device while the
    // track list is built and prepared. An image the engine cannot open is
    // of an unknown format; a track list or preparation it refuses gets the
    // engine's reason too, the image itself having been read.
    const auto refused = [&](bool withReason) {
        // The engine's last error is the test, so this must be called right after the step it
        // judges. A true result means failPreparation has already finished the job and the caller
        // only has to return.
        if (sdk.LastError() == 0)
            return false;
        failPreparation(unknownFormatText() + (withReason ? QStringLiteral(": ") + sdk.LastErrorText() : QString()));
        return true;
    };
    sdk.SetImageFilePath(image);
    if (refused(false))
        return;
    sdk.SetRawDataFile(image);
    if (refused(false))
        return;
    sdk.SetReadDevice(1);
    // The track walk below takes its session limits from this medium information, so it has to be
    // fetched after the image was set and before readImageTracks runs.
    sdk.GetMediumInformation(sdk.ReadDevice());
    if (refused(false))
        return;

    // The entries are worked out from the reported tracks together with the real size of the file.
    const std::vector<RawTrackEntry> entries =
        rawTrackEntries(readImageTracks(sdk), imageFileSize(image.toStdString()));
    for (const RawTrackEntry& e : entries) {
        // An entry the engine refuses (out of the image, backward, over
        // another) would write a disc that is not the image.
        if (!sdk.AddRawTrack(e.number, e.index, e.format, {rdtData}, {}, e.start, e.length, e.offset)
            && refused(true))
            return;
    }
    // The image has served as a track source by now. The path is cleared before preparation so
    // that the read device no longer stands for the file.
    sdk.SetImageFilePath(QString());
    prepareProject();
    if (refused(true))
        return;
    startWriting();
}

QString ImageRoad::engineReason() const
{
    const TBurnEngine& sdk = *m_.sdk_Burner;
    // This error gets a plain sentence. Others keep number and text for diagnosis: error 7 with
    // the text "abc" gives "7 abc".
    if (sdk.LastError() == kNotEnoughSpace)
        return burnText("Messages", "NotEnough", "There is not enough space on the disc");
    return QString::number(sdk.LastError()) + QLatin1Char(' ') + sdk.LastErrorText();
}

// The common end of a preparation that failed. It sets bool_BurnFailed, which holds back the
// totals and the eject, detaches a raw image if one is still set, reports the reason and finishes
// the run.
void ImageRoad::failPreparation(const QString& reason)
{
    bool_BurnFailed = true;
    stopProgressTimers();
    m_.sdk_Burner->SetImageFilePath(QString());
    m_.ReportJobFailure(prepareFailedText() + QStringLiteral(" (") + reason + QLatin1Char(')'));
    m_.pnl_Action->setText(prepareFailedText());
    // Moving the counter to the end marks the last copy as reached, as the same image would fail
    // again on the next disc. This has to happen before FinishBurn.
    m_.int_Copy = m_.int_Copies;
    FinishBurn();
}

void ImageRoad::FinishBurn()
{
    // Cleared ahead of the base call, because a failed preparation comes here while StartBurn is
    // still on the stack and busy() would otherwise still see it preparing.
    preparing_ = false;
    isoImage_.clear();
    BurnRun::FinishBurn();
}

void ImageRoad::burnExecute()
{
    // isoImage_ was set before the worker started and is read here without touching a control.
    // Empty means a CUE or raw project has been prepared and is to be written.
    if (!isoImage_.isEmpty())
        m_.sdk_Burner->BurnISO(isoImage_);
    else
        m_.thr_BurnExecute();
}

QString ImageRoad::firstProgressLine(double imageSize) const
{
    return compilation::imageSizeText(imageSize, m_.str_MB, m_.str_GB);
}

bool ImageRoad::writesTotals() const
{
    // Totals need a log of at least nine lines and a burn that did not fail; a log of eight lines
    // or fewer gets none.
    return m_.mem_MainLog->document()->blockCount() > 8 && !bool_BurnFailed;
}

bool ImageRoad::ejectsDisc() const
{
    // A failed disc stays in the drive.
    return m_.Eject && !bool_BurnFailed;
}

void ImageRoad::beforeNextCopy()
{
    // An empty line parts the copies in the log, and the title saved by btn_BurnClick replaces
    // whatever the last copy left in the title bar.
    m_.AddToLog(QString());
    m_.setWindowTitle(m_.str_Title);
}

} // namespace pyrovane::scorvale
