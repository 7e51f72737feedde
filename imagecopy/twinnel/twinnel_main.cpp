/*
 * Copies a disc straight from drive to drive or through a temporary image file. btn_CopyClick
 * reads the source and picks the road; the chosen start routine sets the job's flags and hands one
 * engine call to runWorker. When the worker returns, engineWorkerEnded starts a one-shot timer:
 * tmr_Burn goes on to burn the finished image, tmr_AllDone to AllDone, which either returns to
 * tmr_Burn for another copy or closes with endJob. CancelBurn closes an attempt given up before a
 * disc is started. The stage flags, imageReady_ and cancelRequested_ carry the state between these
 * steps.
 */
#include "imagecopy/twinnel/twinnel_main.h"

#include "engine/burn_engine.h"
#include "imagecopy/common/copy_progress.h"
#include "imagecopy/common/copy_rules.h"
#include "imagecopy/common/frm_prepare.h"
#include "imagecopy/twinnel/frm_insert_copy.h"
#include "imagecopy/twinnel/frm_twinnel_options.h"
#include "shell/command_line.h"
#include "shell/frm_erase.h"
#include "shell/frm_readdisc.h"
#include "shell/glass_button.h"
#include "shell/medium_class.h"
#include "shell/system_critical.h"
#include "shell/tool_icons.h"
#include "shell/translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace pyrovane::twinnel {

using imagecopy::tr3;

using engine::TBurnEngine;

namespace {

// The interval puts the next step of a job into a later turn of the event loop, after the handler
// that started the timer has returned. The parent owns the timer.
QTimer* oneShot(QObject* parent, int ms)
{
    auto* t = new QTimer(parent);
    t->setSingleShot(true);
    t->setInterval(ms);
    return t;
}

// Leaves track1HasFileSystem unfilled: that fact takes a track read, which StartImageBurn makes
// for overwritable media and adds itself.
imagecopy::DestinationFacts factsOf(const engine::TMediumInfo& m)
{
    imagecopy::DestinationFacts d;
    d.mediumTypeCode = m.MediumTypeCode;
    d.statusEmpty = m.MediumStatus == engine::mtEmptyDisk;
    d.usedSize = m.MediumUsedSize;
    d.freeSize = m.MediumFreeSize;
    d.mediumSize = m.MediumSize;
    return d;
}

} // namespace

Tfrm_Main::Tfrm_Main(QWidget* parent) : CopyMainWindow(parent)
{
    shell::setToolbarIcon(btn_Copy, QStringLiteral("edit-copy"), QStringLiteral("copy.svg"));
    cb_Destination = new QComboBox(pnl_Top);
    cb_Destination->setObjectName(QStringLiteral("cb_Destination"));
    topGrid->addWidget(cb_Destination, 0, 1);

    auto* bars = new QGridLayout;
    lbl_ImageProgress = new QLabel(pnl_Process);
    prg_Image = new QProgressBar(pnl_Process);
    prg_Image->setObjectName(QStringLiteral("prg_Image"));
    prg_Image->setRange(0, 100);
    prg_Image->setValue(0);
    prg_Image->setTextVisible(false);
    // lbl_Written and prg_Disc come from the base window and are moved into this pane. In this
    // tool lbl_Written belongs to the image bar; the disc bar has lbl_Written_2.
    lbl_Written->setParent(pnl_Process);
    lbl_Written->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_DiscProgress = new QLabel(pnl_Process);
    prg_Disc->setParent(pnl_Process);
    prg_Disc->setObjectName(QStringLiteral("prg_Disc"));
    prg_Disc->setTextVisible(false);
    lbl_Written_2 = new QLabel(pnl_Process);
    lbl_Written_2->setObjectName(QStringLiteral("lbl_Written_2"));
    lbl_Written_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bars->addWidget(lbl_ImageProgress, 0, 0);
    bars->addWidget(lbl_Written, 0, 1);
    bars->addWidget(prg_Image, 1, 0, 1, 2);
    bars->addWidget(lbl_DiscProgress, 2, 0);
    bars->addWidget(lbl_Written_2, 2, 1);
    bars->addWidget(prg_Disc, 3, 0, 1, 2);
    progressRows->addLayout(bars);

    tmr_AllDone = oneShot(this, 100);
    tmr_Burn = oneShot(this, 100);
    connect(tmr_AllDone, &QTimer::timeout, this, &Tfrm_Main::tmr_AllDoneTimer);
    connect(tmr_Burn, &QTimer::timeout, this, &Tfrm_Main::tmr_BurnTimer);

    TBurnEngine& sdk = *sdk_Burner;
    sdk.OnBurnDone = [this](TBurnEngine*, const QString& error) { sdk_BurnerBurnDone(error); };
    sdk.OnFinalize = [this](TBurnEngine*) { sdk_BurnerFinalize(); };
    // No burn-done follows an erase: its own event ends the erase flag.
    sdk.OnEraseDone = [this](TBurnEngine*, const QString& error) {
        // StartImageBurn raises this flag before it opens the erase dialog.
        Erasing = false;
        sdk_BurnerEraseDone(error);
    };
}

Tfrm_Main::~Tfrm_Main() = default;

QString Tfrm_Main::toolTitle() const
{
    return tr3("v3.0", "Twinnel2", "Twinnel") + QStringLiteral(" - Pyrovane Premium");
}

// --- start-up --------------------------------------------------------------------

void Tfrm_Main::loadToolOptions(const shell::IniDocument& ini)
{
    const imagecopy::TwinnelSettings s =
        imagecopy::readTwinnelSettings(ini, QString::fromStdString(platform::tempBaseFolder().string()));
    BurnProof = s.BurnProof;
    Eject = s.Eject;
    OPC = s.OPC;
    Direct = s.Direct;
    TempFolder = s.TempPath;
    int_Read = s.Read;
    sdk_Burner->Options.CacheSize = 83886080;
}

void Tfrm_Main::FormShowTool()
{
    // The number of copies is no setting: every run starts with one.
    int_Copies = 1;
    CopyMainWindow::FormShowTool();
}

void Tfrm_Main::TranslateMain()
{
    translateShared({"Disc information", "Disc information", "Eject disc", "Erase disc"});
    lbl_Destination->setText(tr3("Captions", "Destination", "Destination drive:"));
    lbl_ImageProgress->setText(tr3("Captions", "ImageProgress", "Image progress:"));
    lbl_DiscProgress->setText(tr3("Captions", "DiscProgress", "Disc progress:"));
    btn_Copy->setText(tr3("v2.3.0", "Copy", "Copy"));
    btn_Copy->setToolTip(tr3("v3.0", "Twinnel2", "Twinnel") + QStringLiteral(" (Ctrl+B)"));
    str_Closing = tr3("Messages", "ClosingTrack", "Closing track");
    str_CopyingDisc = tr3("Strings2", "Copying", "Copying to disc");
    Copy1->setText(tr3("v2.3.0", "Copy", "Copy"));
}

void Tfrm_Main::StartWithoutPath()
{
    // Both lists hold the same drives in the engine's order: item index + 1
    // is the device number in either.
    TBurnEngine& sdk = *sdk_Burner;
    cb_Destination->clear();
    for (int i = 1; i <= sdk.DeviceCount(); ++i) {
        // Lets the window repaint and answer between the drives while they are queried.
        QCoreApplication::processEvents();
        sdk.GetDeviceInfo(i);
        const engine::TDeviceInfo info = sdk.GetDeviceInfoEntry(i);
        cb_Destination->addItem(
            shell::driveItemText(shell::driveNameOfItem(sdk.GetDevicesEntry(i)), info.VendorID, info.ProductID));
    }
    // Without a drive there is nothing to copy from or to, so the tool closes at start-up.
    if (cb_Destination->count() == 0) {
        close();
        return;
    }
    // With two drives or more the destination starts at the second one.
    cb_Destination->setCurrentIndex(cb_Destination->count() == 1 ? 0 : 1);
    cb_DriveChange();
}

// --- the Copy command ----------------------------------------------------------

void Tfrm_Main::btn_CopyClick()
{
    // A list without a selection has index -1, which would make device number 0. That can happen
    // after a drive went missing in findDrivesAgain. jobActive_ stays set between the copies of
    // one job, so a second job cannot start there either.
    if (jobActive_ || cb_Drive->currentIndex() < 0 || cb_Destination->currentIndex() < 0)
        return;
    DismountVolume(false);
    ClearLog();
    const bool disc = readSourceDisc(false);
    QCoreApplication::processEvents();
    if (!disc) {
        messageBox(QMessageBox::Warning,
                   tr3("Messages2", "NoDiscSource", "There is no disc in the source drive."), QMessageBox::Ok,
                   QStringLiteral("NoDiscSource"));
        return;
    }
    // Audio discs and discs of more than one session take the raw road, a BIN image burned through
    // its CUE sheet; a data disc with lastSession 1 becomes an ISO image. The flag is kept for the
    // whole job, as it sets the space needed, the image's name and format, and the project type in
    // writeDisc.
    RawCopy = Source.audio() || Source.lastSession > 1;
    // An earlier job, or a Cancel during its image stage, leaves this set.
    DiscStage = false;
    if (!Direct) {
        StartImageCopy();
        return;
    }
    // One drive cannot hold the source and the blank disc at once, so this case has to go through
    // an image.
    if (sameDrive()) {
        const QString text = tr3("v14.1", "SameDrive", "Disc will be copied in two stages using drive:")
            + QLatin1Char('\n') + cb_Drive->currentText() + QStringLiteral("\n\n")
            + tr3("v14.1", "OkClose", "Click OK to continue, or Cancel to return.");
        if (messageBox(QMessageBox::Information, text, QMessageBox::Ok | QMessageBox::Cancel,
                       QStringLiteral("SameDrive"))
            != QMessageBox::Ok)
            return;
        // For the rest of this run; the settings file changes only when the
        // options dialog is confirmed.
        Direct = false;
        StartImageCopy();
        return;
    }
    StartDirectCopy();
}

bool Tfrm_Main::sameDrive() const { return cb_Drive->currentIndex() == cb_Destination->currentIndex(); }

QString Tfrm_Main::destinationName() const { return shell::driveNameOfItem(cb_Destination->currentText()); }

int Tfrm_Main::destinationDevice() const { return cb_Destination->currentIndex() + 1; }

bool Tfrm_Main::insertPrompt(const QString& message, const QString& media)
{
    // The answer comes back in this shared flag. It is cleared first so that an earlier OK cannot
    // count for this prompt. True tells the caller to read the drive again, false to give up.
    ModalOK = false;
    {
        // The inner block destroys the prompt before the pending events are handled.
        Tfrm_InsertCopy prompt(this);
        prompt.setTexts(message, media);
        prompt.exec();
    }
    QCoreApplication::processEvents();
    return ModalOK;
}

void Tfrm_Main::setSwitches()
{
    // The two options reach the engine here and not when the options dialog is confirmed, so each
    // road calls this before it writes a disc.
    engine::TBurnSwitches& switches = sdk_Burner->Options.Switches;
    switches.set(engine::osUnderrunProtection, BurnProof);
    switches.set(engine::osPerformOPC, OPC);
}

void Tfrm_Main::resetProgressTexts()
{
    // This overwrites the elapsed time, so whoever needs the final value has to read it
    // beforehand, as endJob does for its total.
    lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    lbl_Written->clear();
    lbl_Written_2->clear();
    prg_Image->setValue(0);
    prg_Disc->setValue(0);
    ShowTaskBarStage(TaskBarStage::Reset);
}

// --- the direct copy -------------------------------------------------------------

void Tfrm_Main::StartDirectCopy()
{
    TBurnEngine& sdk = *sdk_Burner;
    const QString media = tr3("v5.2", "InsertEmpty", "Please insert an empty disc to continue.")
        + QStringLiteral("\n\n") + imagecopy::requiredDiscText(Source.typeText);
    // Goes round until the destination holds a blank disc: OK in the prompt reads the drive again,
    // a refusal ends the attempt. The job is not active yet at this point, so CancelBurn finds no
    // critical state to lift.
    for (;;) {
        readMediumOf(destinationDevice());
        sdk.SetReadSpeed(maxReadSpeed());
        QCoreApplication::processEvents();
        if (sdk_NoDisc) {
            if (insertPrompt(tr3("Messages", "NoDisc", "There is no disc in the drive."), media))
                continue;
            CancelBurn();
            return;
        }
        if (imagecopy::isBlankForDirectCopy(factsOf(sdk.MediumInformation())))
            break;
        if (insertPrompt(tr3("Messages", "NotEmpty", "The disc is not empty."), media))
            continue;
        CancelBurn();
        return;
    }

    // A new job: the image of an earlier one goes now.
    deleteJobImage();
    sdk.SetReadDevice(sourceDevice());
    AddToLog(windowTitle());
    AddToLog(cb_Drive->currentText());
    AddToLog(cb_Destination->currentText());
    AddToLog(QString());
    logStamped(tr3("Strings2", "Source", "Source:") + QLatin1Char(' ') + cb_Drive->currentText());
    logStamped(tr3("Strings2", "Destination", "Destination:") + QLatin1Char(' ') + cb_Destination->currentText());
    // With DiscStage set, the burn-done event stores its error as the result of the copy.
    // imageReady_ plays no part here, as AllDone tests it for the two-stage copy alone.
    DiscStage = true;
    ImageStage = false;
    imageReady_ = false;
    cancelRequested_ = false;
    startKeepAwake();
    if (OPC)
        logStamped(tr3("v17.7", "OPCActive", "OPC activated"));
    // What the log says is what the engine is given.
    setSwitches();
    logStamped(tr3("Captions4", "Preparing", "Preparing recorder..."));
    logStamped(str_CopyingDisc);

    pnl_Action->setText(str_CopyingDisc + QStringLiteral("..."));
    ShowTaskBarStage(TaskBarStage::Writing);
    lbl_TimeElapsed->show();
    lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    showJobButtons(true);
    EnableProgress(true);
    // There is no image stage.
    lbl_ImageProgress->setEnabled(false);
    lbl_Written->setEnabled(false);

    StartElapsedTime();
    // UpdateProgress draws from these counters, so they are cleared before the timer starts;
    // otherwise figures of an earlier job could show up.
    Percent = 0;
    BytesWritten = ImageSize = 0;
    tmr_Progress->start();
    // The direct copy writes one disc whatever int_Copies says: AllDone counts this down to -1,
    // and a further round needs a value above 0.
    int_CopiesDone = 0;
    bool_JobRunning = true;
    jobActive_ = true;
    lbl_Shutdown->show();
    chk_ShutDown->show();
    if (btn_Cancel->isEnabled())
        btn_Cancel->setFocus();
    QCoreApplication::processEvents();

    if (int_Read < 0 || int_Read > 2) {
        // Only an edited settings file holds such a mode; nothing is read.
        str_CopyError = tr3("Messages2", "BadReadMode", "The read mode of the settings is not one the copy knows:")
            + QLatin1Char(' ') + QString::number(int_Read);
        // No worker is started, so no event will end the job. It is already marked active, and
        // therefore goes through AllDone, which reports str_CopyError and lets endJob clear the
        // flags.
        burnDoneSeen_ = true;
        tmr_AllDone->start();
        return;
    }
    // Only a CD has sectors beyond their user data: a DVD or Blu-ray disc is
    // copied by its 2048-byte sectors whatever the read mode says.
    const engine::TReadMode mode = int_Read == 0 || Source.mediumClass != shell::MediumClass::CD ? engine::rmUserData
        : int_Read == 1                                                                        ? engine::rmRaw
                                                                                               : engine::rmRawSubchannel;
    // The mode is captured by value because the call must not depend on a local of this function.
    // For a DVD with int_Read 1 it is rmUserData; for a CD with the same setting it is rmRaw.
    runWorker(Worker::DirectCopy, [this, mode] { sdk_Burner->CopyDisk(engine::wmDAO, mode, false, false, 8, true); });
}

// --- the two-stage copy -------------------------------------------------------------

QString Tfrm_Main::imageFolder() const
{
    const QString set = TempFolder.trimmed();
    // A setting of blanks counts as none and falls back to the platform's temporary folder. A
    // folder that does not exist is returned as it is; StartImageCopy tries to create it.
    return set.isEmpty() ? QString::fromStdString(platform::tempBaseFolder().string()) : set;
}

QString Tfrm_Main::jobFolder() const
{
    // Empty while no job folder is held.
    return jobFolder_ ? QFileInfo(str_ImagePath).absolutePath() : QString();
}

void Tfrm_Main::deleteJobImage()
{
    // The image goes with its sheet, its CD-Text packs and its folder; files
    // of the user's in the image folder are never touched.
    jobFolder_.reset();
    // StartImageBurn takes an empty path for a missing image, so the path must not outlive the
    // folder.
    str_ImagePath.clear();
}

void Tfrm_Main::StartImageCopy()
{
    // Comes before the space check, so that the room taken by the previous image counts as free
    // again.
    deleteJobImage();
    const QString folder = imageFolder();
    std::error_code ec;
    // The overload with an error code reports a failure without throwing.
    std::filesystem::create_directories(folder.toStdString(), ec);
    const std::int64_t needed = imagecopy::imageBytesNeeded(Source.imageSectors(true), RawCopy, Source.tracks);
    // Runs before any job flag, timer or button is changed, so the early return has nothing to
    // undo.
    if (!imagecopy::imageFits(needed, GetDriveFreeSpace(folder.toStdString()))) {
        messageBox(QMessageBox::Warning, imagecopy::notEnoughSpaceText(folder), QMessageBox::Ok,
                   QStringLiteral("NotEnough"));
        return;
    }

    AddToLog(windowTitle());
    AddToLog(cb_Drive->currentText());
    AddToLog(Source.typeText);
    AddToLog(QString());
    logStamped(tr3("Strings2", "Source", "Source:") + QLatin1Char(' ') + cb_Drive->currentText());
    logStamped(tr3("Strings2", "Destination", "Destination:") + QLatin1Char(' ') + cb_Destination->currentText());

    ShowTaskBarStage(TaskBarStage::Reset);
    ShowTaskBarStage(TaskBarStage::Writing);
    lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    lbl_TimeElapsed->show();
    lbl_ImageProgress->setEnabled(true);
    lbl_Written->setEnabled(true);
    pnl_Action->setText(str_CopyingImage + QStringLiteral("..."));
    showJobButtons(true);
    EnableProgress(true);

    StartElapsedTime();
    Percent = 0;
    BytesWritten = ImageSize = 0;
    tmr_Progress->start();
    // Counts the discs still to be written. With int_Copies 3 it goes 3, 2, 1 as AllDone takes one
    // off after each disc, and 0 ends the job.
    int_CopiesDone = int_Copies;
    bool_JobRunning = true;
    jobActive_ = true;
    // Stays false until engineWorkerEnded sees the image end without an error and without a
    // Cancel. AllDone writes no further disc while it is false.
    imageReady_ = false;
    cancelRequested_ = false;
    lbl_Shutdown->show();
    chk_ShutDown->show();

    startKeepAwake();
    if (OPC)
        logStamped(tr3("v17.7", "OPCActive", "OPC activated"));
    logStamped(tr3("Captions4", "Preparing", "Preparing recorder..."));

    jobFolder_ = std::make_unique<platform::ProcessTempFolder>(folder.toStdString());
    // The folder belongs to this job, so fixed names are enough. The stem matters: writeDisc looks
    // for the sheet under the same one.
    const std::filesystem::path image =
        jobFolder_->path() / (RawCopy ? "pyrovane.bin" : "pyrovane.iso");
    str_ImagePath = QString::fromStdString(image.string());
    logStamped(str_CopyingImage + QStringLiteral(" \"") + str_ImagePath + QLatin1Char('"'));

    if (btn_Cancel->isEnabled())
        btn_Cancel->setFocus();
    QCoreApplication::processEvents();
    ImageStage = true;
    // The worker gets its own copy of the path and does not share str_ImagePath with the window's
    // thread.
    const QString path = str_ImagePath;
    const engine::TFileFormat format = RawCopy ? engine::ffBin : engine::ffISO;
    // The source is the engine's burn device, as the Copy command left it.
    runWorker(Worker::Image, [this, path, format] {
        // cioCueSheet asks for the sheet that writeDisc adds to its project when the copy is raw.
        sdk_Burner->CreateImage(path, QString(), format, engine::TCreateImageOptions{engine::cioCueSheet}, 8, true);
    });
}

void Tfrm_Main::tmr_BurnTimer()
{
    // Two ways lead here: the end of the image stage, and AllDone when more copies are due. The
    // second burns the same image again without reading the source.
    tmr_Burn->stop();
    // A Cancel between the stages: no disc is started.
    if (cancelRequested_) {
        CancelBurn();
        return;
    }
    // In the overall display the image counts as the first half of the job: its own bar is full
    // while the task bar shows 50.
    prg_Image->setValue(100);
    taskBarProgress(50);
    pnl_Action->setText(str_CopyingImage + QStringLiteral(" 100%"));
    DoBurn();
}

void Tfrm_Main::DoBurn()
{
    setWindowTitle(QStringLiteral("50% ") + str_Title);
    QCoreApplication::processEvents();
    TBurnEngine& sdk = *sdk_Burner;
    if (sameDrive()) {
        // The tray opens for the blank disc.
        DismountVolume(destinationName(), destinationDevice(), false);
        sdk.UnlockDevice(destinationDevice());
        sdk.EjectDevice(destinationDevice());
    }
    // The engine is emptied, switched off and on, and made to list its devices anew. Device
    // numbers from before need not hold afterwards, so findDrivesAgain has to follow before either
    // drive is used.
    sdk.ClearAll();
    sdk.SetActive(false);
    sdk.SetActive(true);
    QCoreApplication::processEvents();
    sdk.GetDevices();
    if (!findDrivesAgain()) {
        CancelBurn();
        return;
    }
    sdk.SetBurnDevice(sourceDevice());
    QCoreApplication::processEvents();
    StartImageBurn();
}

bool Tfrm_Main::findDrivesAgain()
{
    TBurnEngine& sdk = *sdk_Burner;
    // Both names come from the current list texts and must be taken before the lists are cleared
    // below.
    const QString source = selectedDriveName();
    const QString destination = destinationName();
    QStringList items;
    for (int i = 1; i <= sdk.DeviceCount(); ++i) {
        const engine::TDeviceInfo info = sdk.GetDeviceInfoEntry(i);
        items << shell::driveItemText(shell::driveNameOfItem(sdk.GetDevicesEntry(i)), info.VendorID, info.ProductID);
    }
    auto indexOf = [&](const QString& name) {
        for (int i = 0; i < items.size(); ++i)
            if (shell::driveNameOfItem(items[i]) == name)
                return i;
        // As a combo box index, -1 also means no selection, so a missing drive leaves its list
        // without one.
        return -1;
    };
    const int s = indexOf(source);
    const int d = indexOf(destination);
    for (QComboBox* list : {cb_Drive, cb_Destination}) {
        // Clearing and refilling would report selections nobody made, since the first item added
        // to an empty list becomes the current one. The blocker ends with each turn of the loop,
        // so the real choices below are signalled normally.
        const QSignalBlocker quiet(list);
        list->clear();
        list->addItems(items);
    }
    // The drives are matched by name and not by position: a destination that was item 1 and is now
    // listed first gets index 0, which is device 1.
    cb_Drive->setCurrentIndex(s);
    cb_Destination->setCurrentIndex(d);
    for (const auto& [index, name] : {std::pair{s, source}, std::pair{d, destination}})
        if (index < 0)
            logStamped(tr3("Messages2", "DriveGone", "The drive is no longer there:") + QLatin1Char(' ') + name,
                       shell::clLogRed);
    // Both drives are required, though the source has been read already; if one is missing, DoBurn
    // cancels the job.
    return s >= 0 && d >= 0;
}

void Tfrm_Main::StartImageBurn()
{
    TBurnEngine& sdk = *sdk_Burner;
    // Each round looks at the image and the disc afresh, because either may have changed while a
    // prompt was open. The loop is left towards writeDisc with a blank or newly erased disc; the
    // other ways out cancel the job.
    for (;;) {
        str_CopyError.clear();
        if (str_ImagePath.isEmpty() || !QFileInfo(str_ImagePath).isFile()) {
            logStamped(tr3("Strings", "NotFound", "File not found"), shell::clLogRed);
            CancelBurn();
            return;
        }
        // The kind of disc to ask for follows from the size of the image file; the direct copy
        // names the source's own type instead.
        const QString media = tr3("v5.2", "InsertEmpty", "Please insert an empty disc to continue.")
            + QStringLiteral("\n\n")
            + imagecopy::requiredDiscText(imagecopy::imageDiscKind(GetFileSizeOf(str_ImagePath)));
        readMediumOf(destinationDevice());
        QCoreApplication::processEvents();
        ModalOK = false;
        if (sdk_NoDisc) {
            if (insertPrompt(tr3("Messages", "NoDisc", "There is no disc in the drive."), media))
                continue;
            CancelBurn();
            return;
        }
        const engine::TMediumInfo m = sdk.MediumInformation();
        imagecopy::DestinationFacts d = factsOf(m);
        // On overwritable media the first track is looked at as well, and an ISO 9660 or UDF file
        // system found there is passed on to the blank test.
        if (shell::isOverwritable(m.MediumTypeCode) && sdk.GetTrackInformation(0, 1)) {
            const engine::TFileSystems fs = sdk.TrackInformation().FileSystem;
            d.track1HasFileSystem = fs.contains(engine::fstISO9660) || fs.contains(engine::fstUDF);
        }
        if (imagecopy::isBlankForImageBurn(d))
            break;
        // A used disc that can be erased is offered for erasing. Any other used disc can only be
        // exchanged, which the prompt further down asks for.
        if (shell::isErasable(m.MediumTypeCode)) {
            const QString question = tr3("Messages", "RWErase", "The rewritable disc you inserted is not empty.")
                + QLatin1Char('\n') + tr3("v4.1", "EraseBefore", "All data on the disc will be erased.")
                + QStringLiteral("\n\n")
                + tr3("v4.1", "ClickOK", "Click OK, to erase the disc and continue recording.");
            if (messageBox(QMessageBox::Warning, question, QMessageBox::Ok | QMessageBox::Cancel,
                           QStringLiteral("RWErase"))
                != QMessageBox::Ok) {
                CancelBurn();
                return;
            }
            // Both are set before the dialog runs. The erase event lowers the flag, and a text
            // left from an earlier erase would be taken for a failure of this one.
            Erasing = true;
            EraseError.clear();
            {
                shell::Tfrm_Erase erase(this);
                erase.QuickErase = true;
                erase.exec();
            }
            QCoreApplication::processEvents();
            if (!EraseError.isEmpty()) {
                messageBox(QMessageBox::Critical, EraseError, QMessageBox::Ok, QStringLiteral("EraseFailed"));
                CancelBurn();
                return;
            }
            // What was read before the erase no longer describes the disc, so the medium is read
            // again before writing.
            readMediumOf(destinationDevice());
            break;
        }
        if (insertPrompt(tr3("Messages", "NotEmpty", "The disc is not empty."), media))
            continue;
        CancelBurn();
        return;
    }
    writeDisc();
}

void Tfrm_Main::writeDisc()
{
    TBurnEngine& sdk = *sdk_Burner;
    pnl_Action->setText(str_CopyingDisc + QStringLiteral("..."));
    // Makes the burn-done event store its error as this disc's result.
    DiscStage = true;
    cancelRequested_ = false;
    // The clock goes on from the image stage; it stood still while the
    // tool waited for the disc.
    tmr_Elapsed->start();
    Percent = 0;
    BytesWritten = ImageSize = 0;
    tmr_Progress->start();
    QCoreApplication::processEvents();
    // The number is int_Copies - int_CopiesDone + 1: of three copies the first has 3 - 3 + 1 = 1,
    // the last 3 - 1 + 1 = 3. A single copy is logged without one.
    if (int_Copies == 1)
        logStamped(str_CopyingDisc);
    else
        logStamped(str_CopyingDisc + QStringLiteral(" #") + QString::number(int_Copies - int_CopiesDone + 1));
    // Each copy builds its project anew, so what the previous disc left in the engine is cleared
    // first.
    sdk.ClearAll();
    if (RawCopy) {
        sdk.SetProjectType(engine::ptCue);
        setSwitches();
        // "pyrovane.bin" gives the base name "pyrovane" and so "pyrovane.cue" in the same folder.
        const QString sheet = QFileInfo(str_ImagePath).dir().filePath(
            QFileInfo(str_ImagePath).completeBaseName() + QStringLiteral(".cue"));
        const bool added = sdk.AddFile(sheet, QStringLiteral("\\"), QFileInfo(sheet).fileName(), false,
                                       engine::spDontSavePath);
        if (added) {
            imagecopy::Tfrm_Prepare prepare(this);
            prepare.exec();
        }
        bool_JobRunning = true;
        // Tested after both steps, so it catches an error left by adding the sheet as well as one
        // left by preparing it.
        if (sdk.LastError() != 0) {
            AddToLog(tr3("v3.0", "PrepareFailed", "Prepare process failed") + QStringLiteral(" (")
                         + QString::number(sdk.LastError()) + QLatin1Char(' ') + sdk.GetLastErrorText()
                         + QLatin1Char(')'),
                     shell::clLogRed);
            str_CopyError = sdk.GetLastErrorText();
            // No burn starts, so completion is started by hand. AllDone then treats this like a
            // failed disc: it reports the error, takes one copy off and goes on if more are due.
            burnDoneSeen_ = true;
            tmr_AllDone->start();
            return;
        }
        runWorker(Worker::Disc, [this] { sdk_Burner->Burn(); });
        return;
    }
    // An ISO image needs no file list: the engine burns the file itself, so there is no sheet to
    // add and no preparing step.
    sdk.SetProjectType(engine::ptUDFDVD);
    setSwitches();
    bool_JobRunning = true;
    const QString path = str_ImagePath;
    runWorker(Worker::Disc, [this, path] { sdk_Burner->BurnISO(path); });
}

// --- events and completion -----------------------------------------------------------

void Tfrm_Main::runWorker(Worker which, std::function<void()> call)
{
    // All three are set before the worker starts, since the burn-done event can arrive while the
    // call is running. That event is ignored while worker_ is None, and an old result must not be
    // taken for this call's.
    worker_ = which;
    burnDoneSeen_ = false;
    burnDoneError_.clear();
    startEngineWorker(std::move(call));
}

void Tfrm_Main::sdk_BurnerBurnDone(const QString& error)
{
    // Only the calls of this tool's workers end with this event (an erase
    // has an event of its own).
    if (worker_ == Worker::None)
        return;
    // The event just records the outcome; engineWorkerEnded decides what follows.
    burnDoneSeen_ = true;
    burnDoneError_ = error;
    // After a Cancel in the image stage DiscStage is set too, and both blocks run. The error
    // stored by the second is then replaced in engineWorkerEnded, which knows that the call was an
    // image.
    if (ImageStage) {
        QCoreApplication::processEvents();
        tmr_Elapsed->stop();
        tmr_Progress->stop();
        ImageStage = false;
        bool_JobRunning = false;
        if (error.isEmpty() && !cancelRequested_)
            logStamped(tr3("Messages", "Success", "Process completed successfully"), shell::clLogGreen);
    }
    if (DiscStage) {
        QCoreApplication::processEvents();
        str_CopyError = error;
    }
    // The rest runs once the worker has returned (engineWorkerEnded).
}

void Tfrm_Main::engineWorkerEnded(int lastError, const QString& lastErrorText)
{
    // Kept in a local because worker_ is cleared at once, which makes sdk_BurnerBurnDone ignore
    // any event that still arrives. Below, an error code without a text is reported by its number:
    // code 5 becomes "5".
    const Worker ended = worker_;
    worker_ = Worker::None;
    // The call's end is its burn-done event; a call that returned without
    // one (failed at once) is judged by the error it left.
    const QString outcome = burnDoneSeen_ ? burnDoneError_
        : lastError != 0                  ? (lastErrorText.isEmpty() ? QString::number(lastError) : lastErrorText)
                                          : QString();
    if (ended == Worker::Image) {
        ImageStage = false;
        // An image counts as complete only without an error and without a Cancel, since a
        // cancelled call may end without an error text.
        if (outcome.isEmpty() && !cancelRequested_) {
            imageReady_ = true;
            DiscStage = true;
            tmr_Elapsed->stop();
            tmr_Progress->stop();
            QCoreApplication::processEvents();
            tmr_Burn->start();
            return;
        }
        // An incomplete image: the job ends here.
        tmr_Elapsed->stop();
        tmr_Progress->stop();
        // imageReady_ is still false here, so AllDone sets the remaining copies to 0 and no disc
        // is written.
        deleteJobImage();
        // A Cancel that left no engine error gets a text of its own; with an empty one AllDone
        // would report success.
        str_CopyError = outcome.isEmpty() ? tr3("Captions4", "Cancelled", "Operation cancelled by user") : outcome;
        tmr_AllDone->start();
        return;
    }
    // If the event did arrive, sdk_BurnerBurnDone has already stored its error.
    if (!burnDoneSeen_)
        str_CopyError = outcome;
    tmr_AllDone->start();
}

void Tfrm_Main::sdk_BurnerFinalize()
{
    // Closing the disc brings no more data, so the bar is filled and the progress timer stopped.
    // tmr_100 then puts 100% into the caption.
    prg_Disc->setValue(100);
    logStamped(str_Closing);
    tmr_Progress->stop();
    tmr_100->start();
}

void Tfrm_Main::UpdateProgress()
{
    try {
        // The current bar values go in with the counters and stage flags, and optional values come
        // back. An empty one leaves its control as it is, and texts are set only when they differ,
        // which spares needless repaints.
        imagecopy::CopyProgressInput in;
        in.percent = Percent;
        in.written = BytesWritten;
        in.total = ImageSize;
        in.imageBar = prg_Image->value();
        in.discBar = prg_Disc->value();
        in.direct = Direct;
        in.imageStage = ImageStage;
        in.discStage = DiscStage;
        imagecopy::ProgressTexts texts{str_Title, str_CopyingImage, str_CopyingDisc, str_OF, str_Written};
        const imagecopy::CopyProgressView v = imagecopy::renderCopyProgress(in, texts);
        if (v.imageBar)
            prg_Image->setValue(*v.imageBar);
        if (v.discBar)
            prg_Disc->setValue(*v.discBar);
        if (v.action && *v.action != pnl_Action->text())
            pnl_Action->setText(*v.action);
        if (v.imageWritten && *v.imageWritten != lbl_Written->text())
            lbl_Written->setText(*v.imageWritten);
        if (v.discWritten && *v.discWritten != lbl_Written_2->text())
            lbl_Written_2->setText(*v.discWritten);
        if (v.caption != windowTitle())
            setWindowTitle(v.caption);
        taskBarProgress(v.overall);
    } catch (...) {
        // An exception costs one refresh of the display. It must not travel on into Qt's event
        // handling, which does not support that.
        QCoreApplication::processEvents();
    }
}

void Tfrm_Main::tmr_100Timer()
{
    tmr_100->stop();
    btn_Cancel->setEnabled(true);
    setWindowTitle(QStringLiteral("100% ") + str_Title);
}

void Tfrm_Main::tmr_AllDoneTimer()
{
    tmr_AllDone->stop();
    AllDone();
}

void Tfrm_Main::AllDone()
{
    TBurnEngine& sdk = *sdk_Burner;
    btn_Cancel->setEnabled(true);
    // A failed disc is counted like a good one. With two copies, 2 becomes 1 and another disc
    // follows; then 1 becomes 0 and the job ends.
    --int_CopiesDone;
    // The system reads the new disc anew.
    DismountVolume(destinationName(), destinationDevice(), false);
    QCoreApplication::processEvents();
    tmr_Elapsed->stop();
    tmr_Progress->stop();
    tmr_100->start();
    taskBarProgress(100);
    // Both drives are unlocked whatever the outcome, so the user can take the discs out after a
    // failure too.
    sdk.UnlockDevice(sourceDevice());
    sdk.UnlockDevice(destinationDevice());
    // An empty text is the mark of success. The disc is ejected on that branch alone.
    if (!str_CopyError.isEmpty()) {
        pnl_Action->setText(tr3("Messages", "Failed", "Process failed"));
        ShowTaskBarStage(TaskBarStage::Failed);
        logStamped(str_CopyError, shell::clLogRed);
        QApplication::beep();
    } else {
        const QString done = tr3("Messages2", "CopySuccess", "Copy process completed successfully");
        pnl_Action->setText(done);
        logStamped(done, shell::clLogGreen);
        QApplication::beep();
        if (Eject)
            sdk.EjectDevice(destinationDevice());
    }
    // A copy within one drive counts as two-stage as well, because btn_CopyClick has switched
    // Direct off for it.
    const bool twoStage = !Direct;
    if (twoStage && !imageReady_) {
        // Nothing is written from an image that was not completed.
        logStamped(tr3("Messages2", "ImageIncomplete",
                       "The image was not completed: no disc is written from it, and it has been deleted."),
                   shell::clLogRed);
        int_CopiesDone = 0;
    }
    // The image bar keeps its value, as the image is used again. After a Cancel cancelRequested_
    // is still set, so tmr_BurnTimer ends the job instead of starting the next disc; a disc that
    // merely failed does not stop the rest.
    if (int_CopiesDone > 0 && twoStage) {
        lbl_Written_2->clear();
        prg_Disc->setValue(0);
        tmr_Burn->start();
        bool_JobRunning = false;
        return;
    }
    endJob();
}

void Tfrm_Main::endJob()
{
    // The total is logged before resetProgressTexts replaces the elapsed time with dots. A
    // finished image stays on disk after the job, until the next copy starts or the window closes.
    AddToLog(QString());
    AddToLog(tr3("Strings", "TotalTime", "Total time:") + QLatin1Char(' ') + lbl_TimeElapsedValue->text(),
             shell::clLogBlue);
    resetProgressTexts();
    showJobButtons(false);
    if (Sleep)
        sys_Critical->setIsCritical(false);
    if (SaveLog)
        SaveLogFile();
    int_CopiesDone = 0;
    jobActive_ = false;
    bool_JobRunning = false;
    if (chk_ShutDown->isChecked()) {
        // The log is saved here whatever SaveLog says, as the window is about to go.
        SaveLogFile();
        ShutDownComputer();
        close();
    }
}

void Tfrm_Main::CancelBurn()
{
    // No worker is running when this is called, so the job can be closed on the spot without
    // passing through AllDone.
    QCoreApplication::processEvents();
    tmr_Elapsed->stop();
    tmr_Progress->stop();
    setWindowTitle(str_Title);
    showJobButtons(false);
    resetProgressTexts();
    int_CopiesDone = 0;
    pnl_Action->setText(tr3("Messages", "Failed", "Process failed"));
    logStamped(tr3("Messages2", "CopyCancel", "Copy process failed (operation cancelled by user)"), shell::clLogRed);
    QApplication::beep();
    bool_JobRunning = false;
    // Has to be tested before the flag is cleared below. A direct copy refused at the disc check
    // never became active and has no critical state to lift.
    if (jobActive_ && Sleep)
        sys_Critical->setIsCritical(false);
    jobActive_ = false;
}

void Tfrm_Main::btn_CancelClick()
{
    // A disabled button also blocks calls that do not come from a click on it. AllDone and
    // tmr_100Timer enable it again.
    if (!jobActive_ || !btn_Cancel->isEnabled())
        return;
    tmr_Progress->stop();
    // The next burn-done goes to the completion step, also in the image stage.
    DiscStage = true;
    cancelRequested_ = true;
    // The job does not end here. The worker's return leads to engineWorkerEnded and AllDone;
    // between the stages it is tmr_BurnTimer that finds cancelRequested_ set.
    abortCopy();
}

void Tfrm_Main::closeEvent(QCloseEvent* event)
{
    // The base window decides first whether to close. If it refuses, the image has to stay, since
    // the job may still need it.
    CopyMainWindow::closeEvent(event);
    if (event->isAccepted())
        deleteJobImage();
}

void Tfrm_Main::btn_OptionsClick()
{
    Tfrm_Options dialog(this);
    dialog.exec();
}

} // namespace pyrovane::twinnel
