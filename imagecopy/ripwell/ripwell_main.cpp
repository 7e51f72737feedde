/*
 * Copies the disc in the source drive to an image file, from the checks through the engine's
 * worker to the final report. btn_CopyClick checks path, disc and free space and settles the final
 * file name in txt_Image, which the later steps read again. StartImageCopy then sets ImageStage
 * and starts the worker. The burn-done event only records the error; once the worker has ended, a
 * zero timer runs AllDone on the event loop. There an empty str_CopyError means success, and the
 * controls return to their idle state.
 */
#include "imagecopy/ripwell/ripwell_main.h"

#include "engine/burn_engine.h"
#include "imagecopy/common/copy_progress.h"
#include "imagecopy/common/copy_rules.h"
#include "imagecopy/ripwell/cue_cd_text.h"
#include "imagecopy/ripwell/frm_ripwell_options.h"
#include "imagecopy/ripwell/ripwell_rules.h"
#include "shell/glass_button.h"
#include "shell/save_dialog.h"
#include "shell/system_critical.h"
#include "shell/tool_icons.h"
#include "shell/translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>


namespace pyrovane::ripwell {

using imagecopy::tr3;

using engine::TBurnEngine;

// The base window already owns the progress bar and the value labels; the constructor moves them
// into this tool's layout and adds the controls that are its own. Most captions stay empty until
// TranslateMain sets them.
Tfrm_Main::Tfrm_Main(QWidget* parent) : CopyMainWindow(parent)
{
    shell::setToolbarIcon(btn_Copy, QStringLiteral("document-save"), QStringLiteral("backup.svg"));
    auto* pathRow = new QHBoxLayout;
    txt_Image = new QLineEdit(pnl_Top);
    txt_Image->setObjectName(QStringLiteral("txt_Image"));
    txt_Image->setFixedWidth(465);
    btn_Browse = new QPushButton(pnl_Top);
    btn_Browse->setObjectName(QStringLiteral("btn_Browse"));
    pathRow->addWidget(txt_Image);
    pathRow->addWidget(btn_Browse);
    pathRow->addStretch(1);
    topGrid->addLayout(pathRow, 0, 1, 1, 2);

    auto* bars = new QGridLayout;
    lbl_Progress = new QLabel(pnl_Process);
    lbl_Written->setParent(pnl_Process);
    lbl_Written->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prg_Disc->setParent(pnl_Process);
    prg_Disc->setObjectName(QStringLiteral("prg_Disc"));
    prg_Disc->setTextVisible(false);
    bars->addWidget(lbl_Progress, 0, 0);
    bars->addWidget(lbl_Written, 0, 1);
    bars->addWidget(prg_Disc, 1, 0, 1, 2);
    progressRows->addLayout(bars);
    lbl_TimeRemaining = new QLabel(pnl_Process);
    lbl_TimeRemainingValue->setParent(pnl_Process);
    lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    bottomGrid->addWidget(lbl_TimeRemaining, 1, 0);
    bottomGrid->addWidget(lbl_TimeRemainingValue, 1, 1);

    tmr_AllDone = new QTimer(this);
    tmr_AllDone->setSingleShot(true);
    // The completion waits for nothing but the event loop: it never runs
    // inside the burn-done event, and the worker has returned by then.
    tmr_AllDone->setInterval(0);
    connect(tmr_AllDone, &QTimer::timeout, this, [this] {
        tmr_AllDone->stop();
        AllDone();
    });

    // The dialog is called through a replaceable function, so Browse and Backup share one way of
    // asking for a file.
    dlg_Save = [this] { return defaultSaveDialog(); };
    connect(btn_Browse, &QPushButton::clicked, this, &Tfrm_Main::btn_BrowseClick);
    // The engine reports through this callback, which hands on the error text alone; an empty text
    // stands for a copy that went well.
    sdk_Burner->OnBurnDone = [this](TBurnEngine*, const QString& error) { sdk_BurnerBurnDone(error); };
}

Tfrm_Main::~Tfrm_Main() = default;

QString Tfrm_Main::toolTitle() const
{
    return tr3("v17.5", "Ripwell", "Ripwell") + QStringLiteral(" - Pyrovane Premium");
}

// ImageStage stays set until AllDone has put the controls back. The timer test adds the moment in
// which a completion is queued but has not run yet.
bool Tfrm_Main::jobRunning() const { return ImageStage || tmr_AllDone->isActive(); }

// --- start-up ---------------------------------------------------------------------

void Tfrm_Main::ReadCommandLine(const QStringList& arguments)
{
    const RipwellCommandLine c = RipwellCommandLine::parse(arguments);
    // Assigning through the base reference resets just the command-line part of the window, so
    // values this tool does not parse fall back to their defaults before the parsed ones are
    // stored.
    static_cast<shell::CommandLine&>(*this) = shell::CommandLine{};
    ParamDrive = c.drive;
    ParamPath = c.image;
    ParamExit = c.exitSwitch;
}

void Tfrm_Main::loadToolOptions(const shell::IniDocument& ini)
{
    const imagecopy::RipwellSettings s = imagecopy::readRipwellSettings(ini);
    // Buffer stays in MB here; btn_CopyClick turns it into bytes for the engine.
    Buffer = std::uint32_t(s.CacheSize);
    LowestSpeed = s.LowRead;
    FullCapacity = s.FullCapacity;
}

// Gives their texts to the controls that the constructor made without any, and the Backup caption
// to the button, its tool tip and the menu action alike.
void Tfrm_Main::TranslateMain()
{
    translateShared({"Surveon", "Surveon", "Eject Disc", "Blankara"});
    lbl_Destination->setText(tr3("v3.1.2", "ImagePath", "Disc image path:"));
    btn_Browse->setText(tr3("Buttons", "Browse", "Browse"));
    lbl_Progress->setText(tr3("Captions", "ImageProgress", "Image progress:"));
    lbl_TimeRemaining->setText(tr3("v3.0", "Remaining", "Time remaining:"));
    btn_Copy->setText(tr3("v17.5", "Backup", "Backup"));
    btn_Copy->setToolTip(tr3("v17.5", "Backup", "Backup") + QStringLiteral(" (Ctrl+B)"));
    Copy1->setText(tr3("v17.5", "Backup", "Backup"));
}

// The drive named on the command line is selected first, so that cb_DriveChange works on that
// drive and not on the one shown before.
void Tfrm_Main::StartWithoutPath()
{
    if (!ParamDrive.isEmpty())
        selectDriveByArgument(ParamDrive);
    cb_DriveChange();
}

void Tfrm_Main::StartWithPath()
{
    // The source panel is read before the copy starts: no engine call runs
    // beside the copy's worker.
    if (!ParamDrive.isEmpty())
        selectDriveByArgument(ParamDrive);
    cb_DriveChange();
    // The path goes through the same field a user would fill, so btn_CopyClick makes the same
    // checks for a command-line copy as for a clicked one.
    txt_Image->setText(ParamPath);
    btn_CopyClick();
}

// --- messages of an unattended run ----------------------------------------------------

bool Tfrm_Main::ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                    QMessageBox::StandardButton yes, const QString& name)
{
    // With a user present the result is true only for the button passed as `yes`; closing the box
    // or choosing another button gives false. The unattended branch only reports, so the caller
    // has to end the run itself, unlike with refuse().
    if (!unattendedRun())
        return messageBox(icon, text, buttons, name) == yes;
    ReportJobMessage(text, JobMessageRole::Failure, icon, name);
    return false;
}

void Tfrm_Main::refuse(QMessageBox::Icon icon, const QString& text, const QString& name)
{
    // The message is reported before the run is ended, so the reason is already told when the
    // unattended run stops.
    ReportJobMessage(text, JobMessageRole::Failure, icon, name);
    EndUnattendedRun();
}

// --- the Backup command ------------------------------------------------------------------

QString Tfrm_Main::defaultSaveDialog()
{
    return shell::askSaveFile(
        this, {QStringLiteral("ISO Image File (*.iso)"), QStringLiteral("BIN Image File (*.bin)")},
        QStringLiteral("iso"));
}

void Tfrm_Main::btn_BrowseClick()
{
    // A cancelled dialog, or none set, gives an empty name and leaves the path in the field as it
    // was.
    const QString file = dlg_Save ? dlg_Save() : QString();
    if (!file.isEmpty())
        txt_Image->setText(file);
}

// Runs the checks in order of need: a path, a readable disc, enough room, then the questions about
// the file name. Each refusal returns before ImageStage is set, so the window stays idle and
// Backup can be pressed again.
void Tfrm_Main::btn_CopyClick()
{
    // The three tests cover a copy in progress, a worker that has not returned and a completion
    // still waiting on its timer. A second start in any of these would share the engine and the
    // job fields with the first.
    if (ImageStage || engineWorkerRunning() || tmr_AllDone->isActive())
        return;
    ClearLog();
    if (txt_Image->text().isEmpty()) {
        const QString file = dlg_Save ? dlg_Save() : QString();
        if (!file.isEmpty())
            txt_Image->setText(file);
    }
    if (txt_Image->text().isEmpty()) {
        refuse(QMessageBox::Warning, tr3("Messages2", "SpecifyImage", "Please specify the image file."),
               QStringLiteral("SpecifyImage"));
        return;
    }
    QCoreApplication::processEvents();
    // This read has to come before the checks below, which take the audio flag, the sectors and
    // the tracks from Source.
    const bool disc = readSourceDisc(LowestSpeed);
    // MB to bytes, widened to 64 bits before the multiplication: 80 gives 83,886,080, and the
    // largest value the dialog accepts, 9999, gives 10,484,711,424, which would not fit in 32
    // bits.
    sdk_Burner->Options.CacheSize = std::int64_t(Buffer) * 1048576;
    QCoreApplication::processEvents();
    if (!disc) {
        refuse(QMessageBox::Warning, tr3("Messages2", "NoDiscSource", "There is no disc in the source drive."),
               QStringLiteral("NoDiscSource"));
        return;
    }

    const QString path = txt_Image->text();
    const bool audio = Source.audio();
    // An audio CD is written as BIN whatever the user typed: "/a/b.iso" becomes "/a/b.bin". The
    // field keeps the typed path until the questions below are answered.
    const QString target = audio ? withExtension(path, QStringLiteral(".bin")) : path;
    // The room the image takes: its sectors as the image holds them.
    const std::int64_t needed =
        imagecopy::imageBytesNeeded(Source.imageSectors(FullCapacity), writesBin(target, audio), Source.tracks);
    // Space is measured in the folder of the final file, and before any question, so nobody is
    // asked to replace a file for an image that would not fit.
    const QString folder = QFileInfo(target).absolutePath();
    if (!imagecopy::imageFits(needed, GetDriveFreeSpace(folder.toStdString()))) {
        refuse(QMessageBox::Warning, imagecopy::notEnoughSpaceText(folder), QStringLiteral("NotEnough"));
        return;
    }

    // Both flags are cleared first because they outlive a copy: a data disc read after an audio CD
    // must not inherit them.
    IsSonarel = false;
    RawCopy = false;
    if (audio) {
        RawCopy = true;
        IsSonarel = true;
        // Only an ".iso" path brings up this notice. A path such as "/a/b.img" turns into
        // "/a/b.bin" without it, and the replace question below still applies.
        if (lowerExtension(path) == QStringLiteral(".iso")
            && !ask(QMessageBox::Information,
                    tr3("v11.1", "AudioInfo", "Sonarel can be saved into BIN format only."),
                    QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, QStringLiteral("AudioInfo"))) {
            EndUnattendedRun();
            return;
        }
    }
    if (RawCopy) {
        // The switch to ".bin" names another file: one of that name is
        // replaced only when the user says so.
        if (target != path && QFileInfo::exists(target)
            && !ask(QMessageBox::Question,
                    tr3("Messages2", "ReplaceImage", "The image file already exists:") + QLatin1Char(' ') + target
                        + QLatin1Char('\n') + tr3("Messages2", "ReplaceAsk", "Do you want to replace it?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QStringLiteral("ReplaceImage"))) {
            EndUnattendedRun();
            return;
        }
        // From here on the field holds the real file name. StartImageCopy, the size line in
        // AllDone and the CUE sheet's name are all taken from it.
        txt_Image->setText(target);
    }
    StartImageCopy();
}

// Expects the checks of btn_CopyClick to be done. It writes the log's head, resets clocks and
// counters, marks the job as running and only then starts the worker.
void Tfrm_Main::StartImageCopy()
{
    const QString path = txt_Image->text();
    AddToLog(windowTitle());
    AddToLog(cb_Drive->currentText());
    AddToLog(Source.typeText);
    AddToLog(QString());
    logStamped(tr3("Strings2", "Destination", "Destination:") + QLatin1Char(' ') + path);
    if (Read.Retry || Read.Blank)
        logStamped(tr3("v18.0", "Correction", "Error correction activated"));
    if (FullCapacity)
        logStamped(tr3("v18.0", "FullCapacity", "Backup full capacity"));
    pnl_Action->setText(tr3("Strings2", "CopyingImage", "Copying to image") + QStringLiteral("..."));
    showJobButtons(true);
    // The drive choice is locked until AllDone, so the source stays the one that was checked.
    cb_Drive->setEnabled(false);
    EnableProgress(true);

    StartElapsedTime();
    RemainingTicks = 0;
    lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    tmr_Main->start();
    // Counters of the previous copy are cleared before the progress timer starts, or its first
    // tick could show the old figures.
    Percent = 0;
    BytesWritten = ImageSize = 0;
    ShowTaskBarStage(TaskBarStage::Reset);
    ShowTaskBarStage(TaskBarStage::Writing);
    tmr_Progress->start();
    startKeepAwake();
    logStamped(tr3("Strings2", "CopyingImage", "Copying to image"));

    // Set before the processEvents call below: a second Backup click handled there is turned away,
    // and sdk_BurnerBurnDone accepts the engine's event only while this is true.
    ImageStage = true;
    chk_ShutDown->show();
    lbl_Shutdown->show();
    if (btn_Cancel->isEnabled())
        btn_Cancel->setFocus();
    QCoreApplication::processEvents();
    // RawCopy forces BIN for audio; for other discs the extension decides, so "/a/b.bin" gives BIN
    // and "/a/b.iso" gives ISO.
    const engine::TFileFormat format = writesBin(path, RawCopy) ? engine::ffBin : engine::ffISO;
    const bool full = FullCapacity;
    // Cleared before the worker starts. If it stayed true from the last copy, engineWorkerEnded
    // would keep that copy's error text instead of asking for the new result.
    burnDoneSeen_ = false;
    // The source is the engine's burn device.
    startEngineWorker([this, path, format, full] {
        sdk_Burner->CreateImage(path, QString(), format, engine::TCreateImageOptions{engine::cioCueSheet}, 8, full);
    });
}

// --- progress ------------------------------------------------------------------------

void Tfrm_Main::UpdateProgress()
{
    // A failure while drawing progress is swallowed: the display misses one update, and no
    // exception travels into the timer's event handling.
    try {
        imagecopy::ImageProgressInput in;
        in.percent = Percent;
        in.written = BytesWritten;
        in.total = ImageSize;
        in.bar = prg_Disc->value();
        in.rawSectors = RawCopy;
        const imagecopy::ProgressTexts texts{str_Title, str_CopyingImage, QString(), str_OF, str_Written};
        const imagecopy::ImageProgressView v = imagecopy::renderImageProgress(in, texts);
        // An unset field of the view means no change. The texts are also compared with what is
        // shown, so unchanged ones are not set again.
        if (v.bar) {
            prg_Disc->setValue(*v.bar);
            taskBarProgress(*v.bar);
        }
        if (v.action != pnl_Action->text())
            pnl_Action->setText(v.action);
        if (v.caption && *v.caption != windowTitle())
            setWindowTitle(*v.caption);
        if (v.written && *v.written != lbl_Written->text())
            lbl_Written->setText(*v.written);
    } catch (...) {
    }
}

void Tfrm_Main::tmr_MainTimer()
{
    try {
        // The estimate rests on timer ticks since the start, not on a clock. Until remainingTime
        // returns a value, the label keeps its "...".
        ++RemainingTicks;
        if (const auto left = imagecopy::remainingTime(BytesWritten, ImageSize, RemainingTicks))
            lbl_TimeRemainingValue->setText(*left);
    } catch (...) {
    }
}

// --- the end of the copy ----------------------------------------------------------------

void Tfrm_Main::sdk_BurnerBurnDone(const QString& error)
{
    // An event that arrives outside a copy is ignored, so it cannot overwrite the stored result.
    if (!ImageStage)
        return;
    str_CopyError = error;
    burnDoneSeen_ = true;
    // The completion runs once the worker has returned (engineWorkerEnded),
    // never inside this event: it may close the window.
}

void Tfrm_Main::engineWorkerEnded(int lastError, const QString& lastErrorText)
{
    // The burn-done event has the last word; the worker's error counts only if no such event came.
    // Error 5 without a text then gives "5", with a text that text, and error 0 an empty string,
    // which AllDone takes for success.
    if (!burnDoneSeen_)
        str_CopyError = lastError != 0 ? (lastErrorText.isEmpty() ? QString::number(lastError) : lastErrorText)
                                       : QString();
    tmr_AllDone->start();
}

// Finishes both good and failed copies. The order matters: the result is reported while labels and
// path still hold the job's values, then the display is reset, ImageStage is cleared, and closing
// comes last.
void Tfrm_Main::AllDone()
{
    TBurnEngine& sdk = *sdk_Burner;
    QCoreApplication::processEvents();
    tmr_Elapsed->stop();
    tmr_Main->stop();
    tmr_Progress->stop();
    prg_Disc->setValue(100);
    tmr_100->start();
    taskBarProgress(100);
    QCoreApplication::processEvents();
    // The source is unlocked whatever the outcome, so a failed copy does not leave the disc held
    // in the drive.
    sdk.UnlockDevice(sourceDevice());
    // The texts are added only to the sheet of a finished audio copy. A failure there is reported
    // separately and leaves str_CopyError empty, so the image itself still counts as written.
    if (RawCopy && IsSonarel && str_CopyError.isEmpty())
        writeSheetCdText();
    if (!str_CopyError.isEmpty()) {
        pnl_Action->setText(tr3("Messages", "Failed", "Process failed"));
        ShowTaskBarStage(TaskBarStage::Failed);
        ReportJobFailure(str_CopyError);
        QApplication::beep();
    } else {
        const QString done = tr3("Messages2", "CopySuccess", "Copy process completed successfully");
        pnl_Action->setText(done);
        logStamped(done, shell::clLogGreen);
        AddToLog(QString());
        // Bytes are shown as MB of 1,048,576: a file of 734,003,200 bytes counts as 700.
        AddToLog(tr3("Captions4", "ImageSize", "Image file size:") + QLatin1Char(' ')
                     + shell::formatThousands(double(GetFileSizeOf(txt_Image->text())) / 1048576) + QLatin1Char(' ')
                     + tr3("Strings2", "MB", "MB"),
                 shell::clLogBlue);
        // The total time is read from the label, so this must stay ahead of the reset to "..."
        // below.
        AddToLog(tr3("Strings", "TotalTime", "Total time:") + QLatin1Char(' ') + lbl_TimeElapsedValue->text(),
                 shell::clLogBlue);
        QApplication::beep();
    }
    lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    lbl_Written->clear();
    prg_Disc->setValue(0);
    ShowTaskBarStage(TaskBarStage::Reset);
    setWindowTitle(str_Title);

    cb_Drive->setEnabled(true);
    // Cleared before the possible close() calls below, so jobRunning() no longer reports a copy
    // when the window closes.
    ImageStage = false;
    showJobButtons(false);
    if (Sleep)
        sys_Critical->setIsCritical(false);
    if (SaveLog)
        SaveLogFile();
    // A shutdown and an unattended run save the log even when SaveLog is off. The shutdown branch
    // goes first and closes the window too, so the second is not needed after it.
    if (chk_ShutDown->isChecked()) {
        SaveLogFile();
        ShutDownComputer();
        close();
    } else if (unattendedRun()) {
        SaveLogFile();
        close();
    }
}

void Tfrm_Main::writeSheetCdText()
{
    TBurnEngine& sdk = *sdk_Burner;
    logStamped(tr3("v6.5", "GeneratingCue", "Generating CUE file"));
    const QString sheet = withExtension(txt_Image->text(), QStringLiteral(".cue"));
    // The starting values describe an empty track range: if the session cannot be read, the track
    // loop below does not run.
    int first = 0;
    int last = -1;
    if (sdk.GetSessionInformation(0, 1)) {
        first = sdk.SessionInformation().FirstTrack;
        last = sdk.SessionInformation().LastTrack;
    }
    CdTextPair disc;
    std::map<int, CdTextPair> tracks;
    // A disc without CD-Text adds no lines.
    if (sdk.GetCDTextTags(0)) {
        const engine::TCDTextTags d = sdk.GetCDTextTagsContents(0);
        disc = {d.Title, d.Performer};
        // Entry 0 holds the disc's own texts, so tracks count from 1: first 1 and last 12 read
        // entries 1 to 12. The `i > 0` test ends the loop at once if the first track is given as
        // 0.
        for (int i = first; i <= last && i > 0; ++i) {
            const engine::TCDTextTags t = sdk.GetCDTextTagsContents(i);
            tracks[i] = {t.Title, t.Performer};
        }
    }
    QString error;
    if (!writeCdTextIntoSheet(sheet, disc, tracks, first, last, &error)) {
        // The image is there, its sheet without the disc's texts.
        const QString line = tr3("Messages2", "CueFailed", "The CD-Text could not be written into the CUE sheet:")
            + QLatin1Char(' ') + error;
        ReportJobFailure(line);
    }
}

void Tfrm_Main::btn_CancelClick()
{
    // Cancel does not finish the job itself. ImageStage stays set after the abort request, and the
    // usual path through engineWorkerEnded and AllDone restores the controls.
    if (!ImageStage || !btn_Cancel->isEnabled())
        return;
    tmr_Main->stop();
    tmr_Progress->stop();
    lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    abortCopy();
}

void Tfrm_Main::btn_OptionsClick()
{
    // The dialog is modal and writes accepted values straight into this window, so nothing has to
    // be fetched from it after exec() returns.
    Tfrm_Options dialog(this);
    dialog.exec();
}

} // namespace pyrovane::ripwell
