/*
 * Builds the image-burning window and links it to the ImageRoad that runs the jobs. An image
 * arrives by the Browse button, a drop or the command line and passes through ChooseImage, which
 * checks it and starts a short timer; the timer measures the image, and UpdateDiscUsage redraws
 * the wheel and its labels from ImageFileSize and the chosen disc size. Burn, Cancel and Erase are
 * handed on to the road, which the constructor creates last. FormShowTool has to fill the disc
 * size box before the start-up methods select an entry in it.
 */
#include "imagecopy/scorvale/scorvale_main.h"

#include "compilation/burn/burn_texts.h"
#include "compilation/burn/write_speed_box.h"
#include "compilation/capacity_wheel.h"
#include "compilation/image_drop.h"
#include "compilation/model/disc_capacity.h"
#include "engine/burn_engine.h"
#include "imagecopy/scorvale/image_road.h"
#include "imagecopy/scorvale/image_rules.h"
#include "shell/capacity_row.h"
#include "shell/menu_actions.h"
#include "shell/progress_panel.h"
#include "shell/progress_wheel.h"
#include "shell/settings.h"
#include "shell/toolbar_buttons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pyrovane::scorvale {

using compilation::burnText;

namespace {

// Groups are parted by ";;" and the dialog starts with the first. All Files admits other
// extensions too, which imageKindOf then treats as Raw.
const char* const kOpenImageFilter =
    "Supported Image Files (*.iso *.cue *.bin *.nrg *.img *.dmg);;ISO Image File (*.iso);;"
    "CUE Image File (*.cue);;BIN Image File (*.bin);;NRG Image File (*.nrg);;IMG Image File (*.img);;"
    "DMG Image File (*.dmg);;All Files (*)";

} // namespace

Tfrm_Main::Tfrm_Main(QWidget* parent) : ToolMainWindow(parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    resize(872, 634);
    setMinimumSize(408, 320);
    setWindowTitle(QStringLiteral("Scorvale - Pyrovane"));

    engine::TBurnEngine& sdk = *sdk_Burner;
    sdk.SetBurningDevicesOnly(true);
    sdk.SetEnableImageDevice(false);
    sdk.SetSessionToContinue(-1);
    sdk.Options.WriteMethod = engine::wmDefault;
    // Replaces the whole switch set. applyImageBurnOptions later changes three switches only, so
    // osJolietFileSystem keeps the value given here.
    sdk.Options.Switches = {engine::osJolietFileSystem, engine::osUnderrunProtection};
    // 4 MB as a starting value; applyImageBurnOptions overwrites it with the Buffer setting.
    sdk.Options.CacheSize = 4194304;

    tmr_Details = new QTimer(this);
    // Starting a running timer begins its wait anew, so when two images are chosen within 100 ms
    // only the later ImageSizePath is measured.
    tmr_Details->setSingleShot(true);
    tmr_Details->setInterval(100);
    connect(tmr_Details, &QTimer::timeout, this, &Tfrm_Main::tmr_DetailsTimer);

    // Held as a replaceable function so that the dialog can be swapped for another source of a
    // path; an empty string means the user cancelled.
    dlg_Open_Image = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromLatin1(kOpenImageFilter));
    };

    buildControls();
    buildMenus();
    // The road gets the window twice, as the reference it works on and as its QObject parent. The
    // smart pointer deletes it before the QObject base clears its children, and a deleted child
    // leaves its parent's list, so it is not deleted twice.
    road_ = std::make_unique<ImageRoad>(*this, this);
    int_Copy = 0;
}

// Defined here because deleting the road needs ImageRoad as a complete type, which this file has
// through image_road.h.
Tfrm_Main::~Tfrm_Main() = default;

// --- Controls ------------------------------------------------------------------------

void Tfrm_Main::buildControls()
{
    auto* central = new QWidget(this);
    auto* mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    setCentralWidget(central);

    pnl_Toolbar = shell::toolbarPanel(central);
    btn_options = shell::toolbarButton(pnl_Toolbar, "btn_options", "preferences-system", "options.svg");
    btn_Info = shell::toolbarButton(pnl_Toolbar, "btn_Info", "dialog-information", "info.svg");
    btn_Erase = shell::toolbarButton(pnl_Toolbar, "btn_Erase", "edit-clear", "erase.svg");
    shell::layOutToolbar(*this, pnl_Toolbar,
                         {btn_options, nullptr, shell::recorderBox(*this, pnl_Toolbar), nullptr, btn_Info, btn_Erase});
    mainLayout->addWidget(pnl_Toolbar);

    pnl_Project = new QWidget(central);
    pnl_Project->setObjectName(QStringLiteral("pnl_Project"));
    auto* project = new QVBoxLayout(pnl_Project);
    project->setContentsMargins(0, 0, 0, 0);
    project->setSpacing(0);
    auto* pathArea = new QWidget(pnl_Project);
    auto* pathLayout = new QVBoxLayout(pathArea);
    lbl_Path = new QLabel(pathArea);
    lbl_Path->setObjectName(QStringLiteral("lbl_Path"));
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(8);
    txt_Image = new QLineEdit(pathArea);
    txt_Image->setObjectName(QStringLiteral("txt_Image"));
    btn_Browse = new QPushButton(pathArea);
    btn_Browse->setObjectName(QStringLiteral("btn_Browse"));
    btn_Browse->setFixedSize(90, 25);
    pathRow->addWidget(txt_Image, 1);
    pathRow->addWidget(btn_Browse);
    pathLayout->addStretch(1);
    pathLayout->addWidget(lbl_Path);
    pathLayout->addLayout(pathRow);
    pathLayout->addStretch(2);
    project->addWidget(pathArea, 1);

    const shell::CapacityRow capacity = shell::buildCapacityRow(pnl_Project, DiscColor);
    prg_Data = capacity.prg_Data;
    lbl_Total = capacity.lbl_Total;
    cb_Disc = capacity.cb_Disc;
    lbl_Free = capacity.lbl_Free;
    capacity.lbl_Current->hide();
    project->addWidget(capacity.Panel2);
    mainLayout->addWidget(pnl_Project, 1);

    // The window is itself a ProgressPanel: this assigns just that base part, filling the panel's
    // pointers in the window. It must come before pnl_Process is added to the layout and before
    // the panel's buttons are connected.
    static_cast<shell::ProgressPanel&>(*this) = shell::buildProgressPanel(*this, central, true);
    mainLayout->addWidget(pnl_Process, 1);

    drop_List = new compilation::ImageDropTarget(pnl_Project, [this](const QString& path) { ChooseImage(path); });

    connect(btn_Burn, &QAbstractButton::clicked, this, &Tfrm_Main::btn_BurnClick);
    connect(btn_options, &QToolButton::clicked, this, [this] { Options1Click(); });
    connect(btn_Info, &QToolButton::clicked, this, [this] { btn_InfoClick(); });
    connect(btn_Erase, &QToolButton::clicked, this, &Tfrm_Main::btn_EraseClick);
    connect(btn_Browse, &QPushButton::clicked, this, &Tfrm_Main::btn_BrowseClick);
    // activated fires only for a choice by the user, so code that selects a recorder must call
    // cb_DriveChange itself, as StartWithPath does.
    connect(cb_Drive, &QComboBox::activated, this, [this] { cb_DriveChange(); });
    // currentIndexChanged also fires when code changes the index, so setting the disc size in
    // ChooseImage or guessDiscSize redraws the usage without a further call.
    connect(cb_Disc, &QComboBox::currentIndexChanged, this, &Tfrm_Main::cb_DiscChange);
    connect(prg_Data, &shell::TProgressWheel::clicked, this, [this] {
        prg_DataClick();
        UpdateDiscUsage();
    });
    connect(btn_Advance, &QPushButton::clicked, this, [this] { road_->btn_AdvanceClick(); });
}

// The menus and actions start without texts; TranslateMain supplies them. The lambdas call the
// same methods as the toolbar buttons, so both ways behave alike.
void Tfrm_Main::buildMenus()
{
    const auto act = shell::menuAction;
    Compilation1 = menuBar()->addMenu(QString());
    Compilation1->setObjectName(QStringLiteral("Compilation1"));
    Burn1 = act(Compilation1, "Burn1", QKeySequence(Qt::CTRL | Qt::Key_B), [this] { btn_BurnClick(); });
    Compilation1->addSeparator();
    Options1 = act(Compilation1, "Options1", QKeySequence(Qt::Key_F10), [this] { Options1Click(); });
    Compilation1->addSeparator();
    ReturntoWelcomeScreen1 = act(Compilation1, "ReturntoWelcomeScreen1", QKeySequence(Qt::ALT | Qt::Key_Backspace),
                                 [this] { ReturntoWelcomeScreen1Click(); });
    Exit1 = act(Compilation1, "Exit1", QKeySequence(), [this] { close(); });

    Recorder1 = menuBar()->addMenu(QString());
    Recorder1->setObjectName(QStringLiteral("Recorder1"));
    Surveon1 = act(Recorder1, "Surveon1", QKeySequence(Qt::Key_F5), [this] { btn_InfoClick(); });
    EjectDisc1 = act(Recorder1, "EjectDisc1", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { btn_EjectClick(); });
    Refresh1 = act(Recorder1, "Refresh1", QKeySequence(), [this] { btn_RefreshClick(); });
    Blankara1 = act(Recorder1, "Blankara1", QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { btn_EraseClick(); });

    const shell::HelpMenu help = shell::addHelpMenu(*this);
    Help1 = help.Help1;
    Help2 = help.Help2;
    About1 = help.About1;
}

// --- Window ------------------------------------------------------------------------------

void Tfrm_Main::ReadCommandLine(const QStringList& arguments)
{
    static_cast<shell::CommandLine&>(*this) = shell::CommandLine::parseFileFirst(arguments);
}

shell::OptionsProfile Tfrm_Main::optionsProfile() const
{
    return imageOptionsProfile();
}

void Tfrm_Main::FormShowTool()
{
    // Needed before TranslateMain, since the names of the disc sizes below are made from both
    // units.
    str_MB = burnText("Strings2", "MB", "MB");
    str_GB = burnText("Strings2", "GB", "GB");
    // Clearing and filling the box would otherwise fire cb_DiscChange on the way, with a redraw
    // for a half-filled list. The one UpdateDiscUsage at the end replaces those calls.
    cb_Disc->blockSignals(true);
    cb_Disc->clear();
    for (int i = 0; i < int(compilation::DiscCapacityTable.size()); ++i)
        cb_Disc->addItem(compilation::discSizeName(i, str_MB, str_GB));
    cb_Disc->setCurrentIndex(0);
    cb_Disc->blockSignals(false);
    setWindowTitle(burnText("v4.0", "Scorvale", "Scorvale") + QStringLiteral(" - ") + QStringLiteral("Pyrovane Premium"));
    TranslateMain();
    shell::applyThemeToCapacity(prg_Data, lbl_Free, programFolderPath(), Theme);
    UpdateDiscUsage();
}

void Tfrm_Main::ApplyDiscColor()
{
    // Does nothing until buildControls has made both the wheel and the box, which UpdateDiscUsage
    // uses untested.
    if (prg_Data != nullptr && cb_Disc != nullptr)
        UpdateDiscUsage();
}

void Tfrm_Main::resizeEvent(QResizeEvent* event)
{
    ToolMainWindow::resizeEvent(event);
    FormResize();
}

void Tfrm_Main::FormResize()
{
    // The path field runs from one button width in to three button widths
    // before the right edge, the button after it.
    if (txt_Image == nullptr)
        return;
    // With a 90 pixel button and an area 872 wide the margins are 90 and 180: the button spans 602
    // to 692 and the field 90 to 594, the 8 between them being the row's spacing.
    const int w = btn_Browse->width();
    if (auto* area = txt_Image->parentWidget(); area != nullptr && area->layout() != nullptr)
        area->layout()->setContentsMargins(w, 0, 2 * w, 0);
}

// --- Start-up ------------------------------------------------------------------------------

void Tfrm_Main::guessDiscSize()
{
    // Both callers run cb_DriveChange first, so that the recorder is settled before its medium is
    // asked for. Without a disc the box keeps its entry.
    if (!sdk_NoDisc) {
        const engine::TMediumInfo& m = sdk_Burner->MediumInformation();
        cb_Disc->setCurrentIndex(compilation::discIndexForMedium(
            m.MediumTypeCode, static_cast<std::int64_t>(m.MediumSize), cb_Disc->currentIndex()));
    }
    sdk_Burner->SetProjectType(engine::ptUDFDVD);
    // Called outright because the box sends no signal when its index stays the same.
    UpdateDiscUsage();
}

void Tfrm_Main::StartWithoutPath()
{
    cb_DriveChange();
    guessDiscSize();
}

void Tfrm_Main::StartWithPath()
{
    cb_DriveChange();
    guessDiscSize();
    // A recorder named on the command line needs a second cb_DriveChange, as selecting it by code
    // does not fire the box's activated signal.
    if (selectDriveByArgument(ParamDrive))
        cb_DriveChange();
    ChooseImage(ParamPath);
    // The comparison is exact and minds the letter case: "-b" only loads the image.
    if (ParamBurn == QLatin1String("-B"))
        btn_BurnClick();
}

void Tfrm_Main::cb_DriveChange()
{
    compilation::changeRecorder(*this, road_->readDisc, cb_Disc->currentIndex());
}

// --- The image ---------------------------------------------------------------------------

void Tfrm_Main::ChooseImage(const QString& Path)
{
    // Clearing comes before the path is tested, so a refused path also drops the project and the
    // size of the image before it.
    sdk_Burner->ClearAll();
    sdk_Burner->SetProjectType(engine::ptUDFDVD);
    ImageFileSize = 0;
    // Only a regular file is an image: a folder is none, and a FIFO or a
    // device would block the reads.
    if (Path.isEmpty() || !QFileInfo(Path).isFile())
        return;
    txt_Image->setText(Path);
    // What was agreed for the sheet of the former image must not carry over to this one.
    agreedSheet_.clear();
    // A ".bin" takes this branch as well: it is measured by its own length, although imageKindOf
    // sends its burn through the CUE sheet.
    if (!isCueSheetPath(Path)) {
        ImageSizePath = Path;
        tmr_Details->start();
        // Undoes the lock that a CUE sheet chosen earlier has put on the box.
        cb_Disc->setEnabled(true);
        return;
    }
    // A sheet goes with the files its FILE lines name; the reader checks
    // them all (and the sheet itself) before the sheet counts as chosen.
    const SheetMeasure sheet = measureCueSheet(Path.toStdString());
    // The reader's reason goes on a second line below the general text. Returning here leaves
    // ImageFileSize at 0 and the timer unstarted.
    if (!sheet.ok) {
        ReportJobMessage(burnText("v3.0", "NoBin", "Unable to add CUE image. The BIN file is missing.")
                             + QLatin1Char('\n') + sheet.reason,
                         JobMessageRole::Failure, QMessageBox::Warning, QStringLiteral("box_NoBin"));
        return;
    }
    ImageSizePath = Path;
    tmr_Details->start();
    // A sheet is tied to the first disc size, so the box is set to entry 0 and locked. If this
    // changes the index, the usage is drawn at once with size 0, and again with the real size when
    // the timer fires.
    cb_Disc->setCurrentIndex(0);
    cb_Disc->setEnabled(false);
}

void Tfrm_Main::tmr_DetailsTimer()
{
    tmr_Details->stop();
    MeasureImageSize(ImageSizePath);
}

void Tfrm_Main::MeasureImageSize(const QString& Path)
{
    if (isCueSheetPath(Path)) {
        // The sheet is read a second time, after ChooseImage has accepted it; should it or one of
        // its files have gone in the meantime, the size falls to 0.
        const SheetMeasure sheet = measureCueSheet(Path.toStdString());
        ImageFileSize = sheet.ok ? sheet.bytes : 0;
    } else {
        ImageFileSize = imageFileSize(Path.toStdString());
    }
    UpdateDiscUsage();
}

void Tfrm_Main::UpdateDiscUsage()
{
    ImageUsageTexts texts;
    texts.totalSize = burnText("v11.1", "TotalSize", "Total size:");
    texts.capacity.freeSpace = burnText("Captions3", "Free", "Free space:");
    texts.capacity.mbRequired = burnText("Strings2", "MBRequired", "MB required");
    texts.capacity.mb = str_MB.isEmpty() ? QStringLiteral("MB") : str_MB;
    texts.capacity.gb = str_GB.isEmpty() ? QStringLiteral("GB") : str_GB;
    // An empty box has index -1, which is raised to 0 so that a valid disc size is passed on.
    const compilation::DiscUsage u = imageDiscUsage(ImageFileSize, std::max(0, cb_Disc->currentIndex()), texts);
    compilation::showWheelUsage(prg_Data, u.percent, u.full, u.hint, DiscColor);
    lbl_Free->setText(u.freeText);
    lbl_Total->setText(u.sizeText);
    // Shows the new figures at once, but also lets waiting events run: a click or the measuring
    // timer can be handled inside this call, so callers must not rely on ImageFileSize or the
    // chosen disc staying unchanged across it.
    QCoreApplication::processEvents();
}

void Tfrm_Main::cb_DiscChange()
{
    UpdateDiscUsage();
}

void Tfrm_Main::btn_BrowseClick()
{
    const QString file = dlg_Open_Image();
    // ChooseImage clears the project even for an empty path, so a cancelled dialog must not reach
    // it if the present image is to stay.
    if (!file.isEmpty())
        ChooseImage(file);
}

// --- Commands ------------------------------------------------------------------------------

void Tfrm_Main::btn_BurnClick() { road_->btn_BurnClick(); }
// This and its neighbours only pass the call to the road, which holds the state of the job. They
// need road_ to be set, so they cannot be used before the constructor has finished.
void Tfrm_Main::BeforeBurn() { road_->BeforeBurn(); }
void Tfrm_Main::btn_CancelClick() { road_->btn_CancelClick(); }
void Tfrm_Main::ApplyBurnOptions() { road_->ApplyBurnOptions(); }
bool Tfrm_Main::jobBusy() const { return road_->busy(); }
void Tfrm_Main::btn_EraseClick() { road_->btn_EraseClick(); }

void Tfrm_Main::btn_EjectClick()
{
    EjectSelectedDisc();
}

const shell::ProgressPanel& Tfrm_Main::burnPanel()
{
    // The window converts to its ProgressPanel base, so the caller sees the very controls that
    // buildControls stored, not a copy.
    return *this;
}

void Tfrm_Main::showProgressPanel(bool progress)
{
    // The way back lives in ShowCompilationPanel, which also resets the title, the task bar and
    // the log; only the way in is handled below.
    if (!progress) {
        ShowCompilationPanel();
        return;
    }
    pnl_Project->hide();
    pnl_Process->show();
    EnableMainControls(false);
}

// The menus stay visible but disabled, while the toolbar disappears altogether, taking the
// recorder box and the erase button out of reach during a job.
void Tfrm_Main::EnableMainControls(bool enabled)
{
    Compilation1->setEnabled(enabled);
    Recorder1->setEnabled(enabled);
    Help1->setEnabled(enabled);
    pnl_Toolbar->setVisible(enabled);
}

void Tfrm_Main::ShowCompilationPanel()
{
    pnl_Process->hide();
    pnl_Project->show();
    // Puts back the stored title and clears the task bar stage, so that nothing of the finished
    // job remains on show once the image path is visible again.
    setWindowTitle(str_Title);
    ShowTaskBarStage(TaskBarStage::Reset);
    EnableMainControls(true);
    ClearLog();
}

} // namespace pyrovane::scorvale
