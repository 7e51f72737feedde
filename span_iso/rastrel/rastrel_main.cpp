/*
 * Turns the data tool's main window into one that builds an ISO image file. A make starts from
 * btn_BurnClick or, with a destination on the command line, from StartWithPath; both check the
 * free space and call MakeImage, which leads through ShowProgressPanel to StartBurn. StartBurn
 * prepares the compilation and starts a thread for the writing, the engine's events update the
 * window, and a short timer then calls FinishBurn. A failure during preparation goes to FinishBurn
 * directly, so the clean-up, the closing log lines and the shutdown or exit options have one
 * place.
 */
#include "span_iso/rastrel/rastrel_main.h"

#include "compilation/burn/burn_options.h"
#include "compilation/burn/burn_road.h"
#include "compilation/burn/burn_texts.h"
#include "compilation/burn/engine_targets.h"
#include "compilation/burn/frm_prepare.h"
#include "engine/burn_engine.h"
#include "platform/app_paths.h"
#include "shell/ini_file.h"
#include "shell/progress_display.h"
#include "shell/save_dialog.h"
#include "shell/settings.h"
#include "shell/system_critical.h"
#include "shell/task_progress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <cstdio>

namespace pyrovane::rastrel {

using compilation::burnText;
using engine::TBurnEngine;

namespace {

QString productCaption(const QString& tool)
{
    return tool + QStringLiteral(" - ") + QStringLiteral("Pyrovane Premium");
}

QString settingsFile()
{
    return QString::fromStdString((platform::settingsFolder() / "pyrovane.ini").string());
}

std::int64_t fileBytes(const QString& path)
{
    // A folder or a path with no file behind it counts as 0 bytes, so callers need no test of
    // their own.
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

Tfrm_Main::Tfrm_Main(QWidget* parent) : compilation::Tfrm_Main(parent)
{
    // An image is always a whole new disc: items a compilation file marks as
    // imported are written like any other, so their bytes count too.
    xml_Compilation.countsImportedBytes = true;
    hideRecorderControls();
    tmr_WriteDone = new QTimer(this);
    tmr_WriteDone->setInterval(100);
    // One shot after 100 ms lets sdk_BurnerBurnDone return to the event loop before FinishBurn
    // waits for the make thread and deletes it.
    tmr_WriteDone->setSingleShot(true);
    connect(tmr_WriteDone, &QTimer::timeout, this, [this] {
        tmr_WriteDone->stop();
        FinishBurn();
    });
    // Kept as a replaceable function; btn_BurnClick treats an empty one like a cancelled dialog.
    dlg_Save = [this] { return defaultSaveDialog(); };

    // Only the progress and burn-done events are bound.
    sdk_Burner->OnProcess = [this](TBurnEngine*, float percent, float, float, double written,
                                   double size) { sdk_BurnerProcess(percent, written, size); };
    sdk_Burner->OnBurnDone = [this](TBurnEngine*, const QString& error) { sdk_BurnerBurnDone(error); };
}

Tfrm_Main::~Tfrm_Main()
{
    // The thread's function works on this object, so it has to end before the members are
    // destroyed.
    if (thr_Make != nullptr)
        thr_Make->wait();
}

void Tfrm_Main::hideRecorderControls()
{
    // The recorder, the write speed, disc information, erasing, the buffer
    // and verification have no place in an image tool.
    if (QWidget* drivePanel = cb_Drive->parentWidget(); drivePanel != nullptr && drivePanel != pnl_Toolbar)
        drivePanel->hide();
    // Hidden on its own as well, because its parent stays visible when that parent is the toolbar
    // itself.
    cb_Drive->hide();
    cb_WriteSpeed->hide();
    btn_Info->hide();
    btn_Erase->hide();
    // The separators after Remove only framed the recorder part.
    if (QLayout* bar = pnl_Toolbar->layout()) {
        // indexOf gives -1 when the button is not in this layout. The test on remove in the loop
        // then hides nothing; without it the loop would begin at 0 and hide the whole toolbar.
        const int remove = bar->indexOf(btn_Remove);
        for (int i = remove + 1; remove >= 0 && i < bar->count(); ++i)
            if (QWidget* item = bar->itemAt(i)->widget())
                item->hide();
    }
    Recorder1->menuAction()->setVisible(false);
    Recorder1->setEnabled(false);
    chk_Verify->hide();
    lbl_Buffer->hide();
    prg_Buffer->hide();
    lbl_UsageValue->hide();
}

void Tfrm_Main::ReadCommandLine(const QStringList& arguments)
{
    const RastrelCommandLine c = RastrelCommandLine::parse(arguments);
    // Puts all inherited command-line fields back to their defaults first, so that nothing but the
    // four values copied below can be set.
    static_cast<shell::CommandLine&>(*this) = shell::CommandLine{};
    CompilationType = c.CompilationType;
    ParamPath = c.ParamPath;
    ParamDest = c.ParamDest;
    ParamExit = c.ParamExit;
}

shell::OptionsProfile Tfrm_Main::optionsProfile() const
{
    shell::OptionsProfile p;
    p.labelKey = QStringLiteral("ISODiscLabel");
    p.hasMultiLabel = false;
    p.hasBurnPage = false;
    return p;
}

// --- start-up ------------------------------------------------------------------

void Tfrm_Main::FormShowTool()
{
    // The base class starts up first, because the steps below replace the disc size, the texts and
    // the caption with this tool's own.
    compilation::Tfrm_Main::FormShowTool();
    // The engine's cache comes from the settings once, at start-up.
    sdk_Burner->Options.CacheSize = static_cast<std::int64_t>(Buffer) * 1048576;
    const shell::IniDocument ini = shell::IniFile(settingsFile().toStdString()).read();
    int_StoredMedia = discIndexFromStored(ini.readInteger(QStringLiteral("ISO"), QStringLiteral("Media"), 0));
    cb_Disc->setCurrentIndex(int_StoredMedia);
    translateMakeTexts();
    updateCaption();
    cb_FS->setVisible(CompilationType != QLatin1String("BOOT"));
    lbl_Current->clear();
    lbl_Free->clear();
}

void Tfrm_Main::updateCaption()
{
    if (CompilationType == QLatin1String("BOOT"))
        setWindowTitle(productCaption(burnText("v3.0", "RastrelBoot", "Rastrel Boot")));
    else
        setWindowTitle(productCaption(burnText("v3.0", "Rastrel2", "Rastrel")));
}

void Tfrm_Main::translateMakeTexts()
{
    const QString make = burnText("v3.0", "Make", "Make");
    btn_Burn->setText(make);
    btn_Burn->setToolTip(make + QStringLiteral(" (Ctrl+B)"));
    Burn1->setText(make);
    lbl_DiscProgress->setText(burnText("Captions", "ImageProgress", "Image progress:"));
    str_BurnStart = burnText("Strings", "BuildStart", "Build process started");
    AddFiles2->setText(burnText("v3.0", "AddFiles", "Add Files"));
    str_Writing = burnText("v3.0", "WritingImage", "Writing to image") + QStringLiteral("...");
}

void Tfrm_Main::runRecorderScan()
{
    // No recorder is scanned: the engine is activated with its image device,
    // which becomes device 1.
    sdk_Burner->SetEnableImageDevice(true);
    // Both device switches are set before SetActive, so the engine already knows them when it is
    // activated.
    sdk_Burner->SetBurningDevicesOnly(false);
    sdk_Burner->SetActive(true);
    // The text is kept for startupFailureText and showStartupFailure. No device is chosen after a
    // failed activation.
    if (sdk_Burner->LastError() != 0) {
        str_InitMessage = burnText("v3.0", "NoSDK", "Unable to initialize SDK.");
        return;
    }
    sdk_Burner->SetBurnDevice(1);
}

QString Tfrm_Main::startupFailureText() const
{
    return str_InitMessage;
}

QString Tfrm_Main::emptyCommandLineJobText() const
{
    return burnText("Messages", "OneFile", "Please add at least one file to the list.");
}

void Tfrm_Main::showStartupFailure()
{
    // Printed before the box opens, since exec() does not return until somebody closes it.
    std::fprintf(stderr, "Pyrovane: %s\n", qPrintable(str_InitMessage));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"), str_InitMessage, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("NoSDK"));
    box.exec();
}

void Tfrm_Main::NewCompilation()
{
    compilation::Tfrm_Main::NewCompilation();
    if (CompilationType != QLatin1String("BOOT"))
        setWindowTitle(productCaption(burnText("v3.0", "Rastrel2", "Rastrel")));
    QCoreApplication::processEvents();
}

void Tfrm_Main::PrepareDiscLabel()
{
    // The data tool's expansion, with the disc number left out; the
    // template itself stays as the user wrote it.
    const QString stored = str_DiscTitle;
    str_DiscTitle = withoutDiscNumber(stored);
    compilation::Tfrm_Main::PrepareDiscLabel();
    str_DiscTitle = stored;
}

void Tfrm_Main::StartWithPath()
{
    setWindowTitle(productCaption(burnText("v3.0", "Rastrel2", "Rastrel")));
    // The data tool's road: file system from the type, a new compilation,
    // the engine options, and the source added or loaded.
    compilation::Tfrm_Main::StartWithPath();
    // Without a destination the compilation is just opened and the window waits for the user. With
    // one, the make below runs without a save dialog.
    if (ParamDest.isEmpty())
        return;
    str_Title = windowTitle();
    sdk_Burner->Options.VolumeLabel = txt_DiscName->text();
    // A source that added nothing would make an image of nothing and call
    // it a success.
    if (refuseEmptyCommandLineBurn())
        return;
    if (!checkFreeSpace(ParamDest)) {
        // btn_BurnClick can simply return to the window after a failed space check, but here an
        // unattended run has to be ended as well.
        EndUnattendedRun();
        return;
    }
    MakeImage(ParamDest);
}

// --- settings ------------------------------------------------------------------

void Tfrm_Main::SaveSettings()
{
    // The error code keeps a failed folder creation from throwing; a message is printed below if
    // the update does not succeed.
    std::error_code ec;
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    shell::IniFile file(settingsFile().toStdString());
    const bool ok = file.update([&](shell::IniDocument& ini) {
        const QString window = windowSection();
        ini.writeBool(window, QStringLiteral("Maximized"), isMaximized());
        // The size of a maximized window is not stored, so the last normal size stays in the
        // settings.
        if (!isMaximized()) {
            ini.writeInteger(window, QStringLiteral("Height"), height());
            ini.writeInteger(window, QStringLiteral("Width"), width());
        }
        // Stores up to four widths as Column1 to Column4, fewer if the header has fewer sections.
        for (int i = 0; i < 4 && i < lw_Files->header()->count(); ++i)
            ini.writeInteger(window, QStringLiteral("Column%1").arg(i + 1), lw_Files->header()->sectionSize(i));
        // A list without a selection has index -1, which is stored as 0.
        ini.writeInteger(QStringLiteral("ISO"), QStringLiteral("Media"), std::max(0, cb_Disc->currentIndex()));
        ini.writeInteger(shell::kMainSection, QStringLiteral("FS"), cb_FS->currentIndex());
        ini.setValue(shell::kMainSection, QStringLiteral("DiscColor"), shell::colorText(DiscColor));
    });
    if (!ok)
        std::fprintf(stderr, "Pyrovane: %s\n", qPrintable(file.error()));
}

// --- engine options ------------------------------------------------------------

void Tfrm_Main::ApplyBurnOptions()
{
    const bool boot = CompilationType == QLatin1String("BOOT");
    // Clamping turns the -1 of an empty selection into 0 before the cast, so the enumeration never
    // receives an index outside 0 to 2.
    const auto fs = static_cast<compilation::FsChoice>(std::clamp(cb_FS->currentIndex(), 0, 2));
    // The steps below work on this copy, and the engine receives the result in one go through
    // storeInto. The cache size and switches saved next must be read before applyBurnOptions
    // changes the copy.
    compilation::EngineOptionSet set = compilation::EngineOptionSet::of(*sdk_Burner);
    // The cache and the writing switches are not this tool's: they stay as
    // the engine holds them.
    const std::int64_t cache = set.Options.CacheSize;
    const engine::TBurnSwitches before = set.Options.Switches;
    // The file-system steps (UDF version, Joliet and Rock Ridge) run for a
    // boot image too; the boot pass then adds the boot record.
    compilation::applyBurnOptions(*this, false, fs, set);
    if (boot)
        compilation::applyBurnOptions(*this, true, fs, set);
    set.Options.CacheSize = cache;
    // Each of the five switches gets its earlier state back, on or off, after both passes;
    // restoring them between the passes would let the boot pass change them again.
    for (engine::TBurnSwitch s : {engine::osFinalize, engine::osUnderrunProtection, engine::osPerformOPC,
                                  engine::osEjectAfterBurn, engine::osVerifyAfterBurn}) {
        set.Options.Switches.set(s, before.contains(s));
    }
    set.storeInto(*sdk_Burner);
    // Worked out from the finished option set, so it has to come last. StartBurn passes the value
    // on to the prepare settings.
    int_MaxChars = compilation::maxNameChars(compilation::projectTypeFor(boot, fs), set);
}

// --- the make --------------------------------------------------------------------

QString Tfrm_Main::defaultSaveDialog()
{
    return shell::askSaveFile(this, {QStringLiteral("ISO Image File (*.iso)")}, QStringLiteral("iso"));
}

void Tfrm_Main::btn_BurnClick()
{
    str_Title = windowTitle();
    sdk_Burner->Options.VolumeLabel = txt_DiscName->text();
    if (CompilationType == QLatin1String("BOOT")) {
        const QString boot = BootImage.trimmed();
        // The path may be filled in while the file has since gone, so the file itself is tested
        // before the user is asked for a destination.
        if (boot.isEmpty() || !QFileInfo(boot).isFile()) {
            warn(burnText("v3.0", "NoBoot", "Please specify boot image file in Options > Boot."));
            return;
        }
    }
    if (listModel->rowCount() == 0) {
        // An empty list opens the add dialog first; the count is taken again afterwards, because
        // the user may have closed it without adding anything.
        btn_AddClick();
        if (listModel->rowCount() == 0) {
            warn(burnText("Messages", "OneFile", "Please add at least one file to the list."));
            return;
        }
    }
    QCoreApplication::processEvents();
    const QString file = dlg_Save ? dlg_Save() : QString();
    if (file.isEmpty())
        return;
    if (!checkFreeSpace(file))
        return;
    MakeImage(file);
}

// Estimates the image from the block-rounded data, the numbers of files and folders, the file
// system chosen and, for a boot image, the boot file.
std::int64_t Tfrm_Main::expectedImageSize() const
{
    const bool boot = CompilationType == QLatin1String("BOOT");
    // Files take whole blocks: ten thousand files of one byte take 20 MB.
    return expectedImageBytes(compilation::CompilationTree::DataBlockBytes(RootElement(), true),
                              xml_Compilation.int_TotalFiles,
                              xml_Compilation.int_TotalFolders, std::clamp(cb_FS->currentIndex(), 0, 2),
                              boot ? fileBytes(BootImage.trimmed()) : 0);
}

bool Tfrm_Main::checkFreeSpace(const QString& imageFile)
{
    // Free space is measured at the folder the image goes to, and that folder is also named in the
    // message.
    const std::filesystem::path folder = destinationFolder(imageFile);
    if (imageFits(expectedImageSize(), GetDriveFreeSpace(folder)))
        return true;
    const QString text = burnText("Messages", "NotEnough", "There is not enough space on the disc.")
        + QLatin1Char('\r') + burnText("Captions3", "Letter", "Drive letter:") + QLatin1Char(' ')
        + QString::fromStdString(folder.string());
    ReportJobMessage(text, JobMessageRole::Failure, QMessageBox::Warning, QStringLiteral("NotEnough"));
    // The message has already been shown, so a caller that gets false has nothing more to report.
    return false;
}

void Tfrm_Main::MakeImage(const QString& imageFile)
{
    // An existing image is not deleted here: the engine writes a temporary
    // file beside it and puts it in its place only once it is complete, so a
    // failed or cancelled make leaves the old image as it was.
    str_ImageFile = imageFile;
    // The path has to reach the engine before ShowProgressPanel, because that call runs straight
    // on into StartBurn.
    sdk_Burner->SetImageFilePath(imageFile);
    str_Writing = burnText("v3.0", "WritingImage", "Writing to image") + QStringLiteral("...");
    ResetProgressPanel();
    QCoreApplication::processEvents();
    ShowProgressPanel();
}

void Tfrm_Main::ResetProgressPanel()
{
    lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    lbl_Written->clear();
    prg_Disc->setMaximum(100);
    prg_Disc->setValue(0);
    QCoreApplication::processEvents();
}

void Tfrm_Main::ShowProgressPanel()
{
    lbl_Written->clear();
    btn_Advance->hide();
    btn_Cancel->show();
    pnl_Options->show();
    pnl_Project->hide();
    pnl_Process->show();
    btn_Cancel->setEnabled(true);
    // StartBurn calls processEvents as it works, so clicks still come through; the main controls
    // are therefore switched off before it begins.
    EnableMainControls(false);
    pnl_Action->setText(burnText("Messages", "Prepare", "Preparing compilation") + QStringLiteral("..."));
    lbl_TimeRemainingValue->setText(burnText("v3.0", "Calculation", "calculation") + QStringLiteral("..."));
    QCoreApplication::processEvents();
    StartBurn();
}

void Tfrm_Main::logEvent(const QString& text, shell::TColor colour)
{
    AddToLog(shell::timedLogLine(text), colour);
}

void Tfrm_Main::stopProgressTimers()
{
    tmr_Elapsed->stop();
    tmr_Main->stop();
    tmr_Progress->stop();
}

void Tfrm_Main::failMake(const QString& line)
{
    // The timers stop first so that no progress update follows the failure. FinishBurn resets the
    // progress values but leaves pnl_Action alone, so the reason stays on view.
    stopProgressTimers();
    ReportJobFailure(line);
    pnl_Action->setText(line);
    FinishBurn();
}

void Tfrm_Main::StartBurn()
{
    TBurnEngine& sdk = *sdk_Burner;
    bool_CancelPrepare = false;
    bool_ProgressSeen = false;
    // Stays false until the engine reports an end without error, so a make that stops anywhere
    // before that counts as not written when FinishBurn logs the size.
    bool_MakeSucceeded = false;
    const bool boot = CompilationType == QLatin1String("BOOT");
    const auto fs = static_cast<compilation::FsChoice>(std::clamp(cb_FS->currentIndex(), 0, 2));
    const engine::TProjectType type = compilation::projectTypeFor(boot, fs);
    sdk.SetProjectType(type);
    // Must run before the options are read back for the log and before int_MaxChars is used for
    // the prepare settings, as it sets both.
    ApplyBurnOptions();

    // The file systems the image is written with: a boot image is plain ISO
    // 9660 (with Joliet as chosen), whatever the hidden list holds.
    const compilation::EngineOptionSet options = compilation::EngineOptionSet::of(sdk);
    AddToLog(windowTitle());
    AddToLog(str_ImageFile);
    AddToLog(compilation::fileSystemText(type, options));
    AddToLog(QString());

    ShowTaskBarStage(TaskBarStage::Writing);
    ImageSize = BytesWritten = 0;
    Percent = 0;
    int_PrepareErrors = 0;
    StartElapsedTime();
    tmr_Main->start();
    tmr_Progress->start();
    logEvent(burnText("v8.0", "ApplySettings", "Applying settings"), shell::clLogNormal);
    QCoreApplication::processEvents();

    compilation::SdkProjectTarget target(sdk);
    compilation::PrepareJob job;
    job.target = &target;
    job.root = RootElement();
    job.settings = compilation::prepareSettingsOf(*this, int_MaxChars);
    job.totalFiles = xml_Compilation.int_TotalFiles;
    const compilation::PrepareOutcome outcome = compilation::runPrepare(*this, sdk, std::move(job));
    bool_CancelPrepare = outcome.cancelled;
    int_PrepareErrors = outcome.errors;
    QCoreApplication::processEvents();

    const QString prepareFailed = burnText("v3.0", "PrepareFailed", "Prepare process failed");
    // Tested before the error count, so a cancelled preparation is reported as cancelled even if
    // it had errors too.
    if (bool_CancelPrepare) {
        failMake(burnText("Captions4", "Cancelled", "Operation cancelled by user"));
        return;
    }
    if (int_PrepareErrors > 0) {
        failMake(prepareFailed);
        return;
    }
    // Catches an engine error that the preparation did not count. It follows the steps of
    // failMake, except that the log gets the detail in brackets while the panel shows the short
    // text.
    if (const int code = sdk.LastError(); code != 0) {
        stopProgressTimers();
        ReportJobFailure(prepareFailed + QStringLiteral(" (")
                         + compilation::prepareFailureDetail(code, sdk.GetLastErrorText()) + QLatin1Char(')'));
        pnl_Action->setText(prepareFailed);
        FinishBurn();
        return;
    }

    // Set only once the preparation has succeeded; FinishBurn clears it on all paths.
    bool_Burning = true;
    if (Sleep) {
        logEvent(burnText("v10.5", "NoSleep", "Anti-sleep mode activated"), shell::clLogNormal);
        shell::SystemCritical().setIsCritical(true);
    }
    if (btn_Cancel->isEnabled())
        btn_Cancel->setFocus();
    QCoreApplication::processEvents();
    if (thr_Make != nullptr) {
        thr_Make->wait();
        delete thr_Make;
    }
    // The thread object belongs to this window. FinishBurn waits for it, deletes it and sets the
    // pointer to null.
    thr_Make = QThread::create([this] { thr_BurnExecute(); });
    thr_Make->start();
}

void Tfrm_Main::sdk_BurnerProcess(float percent, double bytesWritten, double imageSize)
{
    // The values are stored first because the size line below is built from ImageSize.
    ImageSize = imageSize;
    BytesWritten = bytesWritten;
    Percent = percent;
    // The first progress event of a make writes the size and start lines. The flag is set before
    // processEvents, so another event handled during that call cannot write them twice.
    if (!bool_ProgressSeen) {
        bool_ProgressSeen = true;
        int_SpeedTicks = 0;
        logEvent(compilation::imageSizeLine(xml_Compilation.int_TotalFiles, ImageSize, str_Files1, str_MB, str_GB),
                 shell::clLogNormal);
        logEvent(str_BurnStart, shell::clLogNormal);
        QCoreApplication::processEvents();
    }
}

void Tfrm_Main::sdk_BurnerBurnDone(const QString& error)
{
    Percent = 100;
    tmr_Main->stop();
    tmr_Progress->stop();
    prg_Disc->setValue(100);
    // Done is shown for either result at first; the error branch below replaces it with Failed.
    ShowTaskBarStage(TaskBarStage::Done);
    lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    lbl_Written->clear();
    QCoreApplication::processEvents();
    tmr_Elapsed->stop();
    QCoreApplication::processEvents();
    if (!error.isEmpty()) {
        ShowTaskBarStage(TaskBarStage::Failed);
        ReportJobFailure(burnText("v3.0", "WriteFailed", "Build process failed") + QStringLiteral(" (") + error
                         + QLatin1Char(')'));
        pnl_Action->setText(burnText("Messages", "Failed", "Process failed"));
        QApplication::beep();
    } else {
        // FinishBurn reads this to decide whether the file at str_ImageFile is the one just made.
        bool_MakeSucceeded = true;
        pnl_Action->setText(burnText("Messages", "Success", "Process completed successfully"));
        QCoreApplication::processEvents();
        logEvent(burnText("v3.0", "WriteProcess", "Build process completed successfully"), shell::clLogGreen);
        QApplication::beep();
    }
    QCoreApplication::processEvents();
    // Started last, so the result is already on the panel and in the log when FinishBurn adds its
    // closing lines.
    tmr_WriteDone->start();
}

QString Tfrm_Main::GetImageFileSizeText(const QString& path, const QString& mb)
{
    // Adding 0.5 before floor rounds to the nearest whole megabyte: 1572864 bytes are 1.5 and show
    // as 2, while 500000 bytes are about 0.48 and show as 0.
    return shell::formatThousands(std::floor(double(fileBytes(path)) / 1048576.0 + 0.5)) + QLatin1Char(' ') + mb;
}

void Tfrm_Main::FinishBurn()
{
    // Null when the preparation failed, as no thread was started. A running one has to end before
    // it is deleted and before ClearAll empties the engine below.
    if (thr_Make != nullptr) {
        thr_Make->wait();
        delete thr_Make;
        thr_Make = nullptr;
    }
    bool_Burning = false;
    sdk_Burner->ClearAll();
    QCoreApplication::processEvents();
    tmr_Elapsed->stop();
    tmr_100->start();
    AddToLog(QString());
    // After a failed or cancelled make the file of that name is the old
    // image (or none): its size is not what this make wrote.
    AddToLog(burnText("Captions4", "ImageSize", "Image file size:") + QLatin1Char(' ')
                 + GetImageFileSizeText(bool_MakeSucceeded ? str_ImageFile : QString(), str_MB),
             shell::clLogBlue);
    // The elapsed time is read from its label, so this line must come before ResetProgressPanel,
    // which overwrites the label with dots.
    AddToLog(str_TotalTime + QLatin1Char(' ') + lbl_TimeElapsedValue->text(), shell::clLogBlue);
    btn_Cancel->setEnabled(false);
    ResetProgressPanel();
    pnl_Options->hide();
    btn_Cancel->hide();
    btn_Advance->show();
    btn_Advance->setFocus();
    if (Sleep)
        shell::SystemCritical().setIsCritical(false);
    if (SaveLog)
        SaveLogFile();
    // The log is saved in both closing branches even when SaveLog is off, because the window and
    // its log are about to go.
    if (chk_ShutDown->isChecked()) {
        SaveLogFile();
        ShutDownComputer();
        close();
    } else if (ParamExit == QLatin1String("-X")) {
        SaveLogFile();
        close();
    }
}

void Tfrm_Main::btn_CancelClick()
{
    // An unattended make is stopped without the question nobody would
    // answer: a stopped make loses nothing, the old image stays as it was.
    if (unattendedRun()) {
        // The button is disabled by the first cancel and by FinishBurn, so a repeated call does
        // not abort again.
        if (!btn_Cancel->isEnabled())
            return;
        btn_Cancel->setEnabled(false);
        logEvent(str_Cancelling, shell::clLogRed);
        ResetAfterCancel();
        sdk_Burner->Abort();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                    burnText("v2.1.5", "Cancel2", "Are you sure you want to cancel?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("CancelQuestion"));
    if (box.exec() != QMessageBox::Yes)
        return;
    btn_Cancel->setEnabled(false);
    logEvent(str_Cancelling, shell::clLogRed);
    pnl_Action->setText(str_Cancelling + QStringLiteral("..."));
    QCoreApplication::processEvents();
    ResetAfterCancel();
    // FinishBurn is not called from here; the panel and the thread are cleaned up where the make
    // itself ends.
    sdk_Burner->Abort();
}

} // namespace pyrovane::rastrel
