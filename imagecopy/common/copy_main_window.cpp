/*
 * Builds the window shared by the disc-copying tools and runs the steps they have in common:
 * showing the source disc, reading its facts, erasing, and working with the engine in the
 * background. A main view and a progress view take turns in the same window, and EnableProgress
 * switches between them. Before the engine is asked about a medium, readMediumOf selects the drive
 * and runs a modal reading dialog; sdk_NoDisc is tested after it. Long engine calls go through
 * startEngineWorker to a second thread, and workerFinished collects their error on the window's
 * thread and passes it to engineWorkerEnded.
 */
#include "imagecopy/common/copy_main_window.h"

#include "engine/burn_engine.h"
#include "imagecopy/common/copy_rules.h"
#include "platform/app_paths.h"
#include "shell/frm_details.h"
#include "shell/frm_erase.h"
#include "shell/frm_readdisc.h"
#include "shell/glass_button.h"
#include "shell/ini_file.h"
#include "shell/medium_class.h"
#include "shell/settings.h"
#include "shell/system_critical.h"
#include "shell/tool_icons.h"
#include "shell/translation.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <filesystem>

namespace pyrovane::imagecopy {

namespace {

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 28);
    line->setStyleSheet(QStringLiteral("background-color: #E5E5E5;"));
    return line;
}

shell::TrkGlassButton* glassButton(QWidget* parent, const char* name)
{
    auto* b = new shell::TrkGlassButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGlyphLayout(shell::TrkGlassButton::GlyphLayout::Left);
    // Fills the toolbar exactly: its height of 40 less the margins of 2 above and below.
    b->setFixedHeight(36);
    b->setIconSize(QSize(24, 24));
    return b;
}

// Starts with the "..." that cb_DriveChange also puts back before it reads a disc.
QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(QStringLiteral("..."), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace

bool SourceDisc::audio() const { return extendedType == engine::emtCD_Audio; }

// With an end of 1000 and a capacity of 5000 this gives 5000 for the full capacity and 1000
// otherwise. Taking the larger value keeps a capacity that was not filled in from cutting the
// image short.
std::int64_t SourceDisc::imageSectors(bool fullCapacity) const
{
    return fullCapacity ? std::max(endSector, capacitySectors) : endSector;
}

CopyMainWindow::CopyMainWindow(QWidget* parent) : ToolMainWindow(parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    // The window has a fixed size, so it gets a minimise and a close button but no maximise
    // button.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    sys_Critical = &shell::SystemCritical();

    // Every optical drive is listed, readers too: a source need not write.
    engine::TBurnEngine& sdk = *sdk_Burner;
    sdk.SetBurningDevicesOnly(false);
    sdk.SetSessionToContinue(-1);
    sdk.Options.WriteMethod = engine::wmDefault;
    // The set is replaced as a whole: a switch not listed here, osFinalize for one, is off until
    // something else turns it on.
    sdk.Options.Switches = engine::TBurnSwitches{engine::osJolietFileSystem, engine::osUnderrunProtection};
    // Starting values only; readSourceDisc replaces them with those in Read.
    sdk.ReadErrorCorrectionParams = engineReadParams(ReadCorrection{true, false, 1, 1});
    // Stores the numbers and touches no widget, because the engine may run on the worker thread,
    // where Qt widgets must not be used. It captures this, so the window has to outlive the engine
    // calls it starts.
    sdk.OnProcess = [this](engine::TBurnEngine*, float percent, float, float, double written, double size) {
        Percent = percent;
        BytesWritten = written;
        ImageSize = size;
    };

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);
    buildToolbar();
    buildMainView();
    buildProgressView();
    // The build functions only create the panels; their order from top to bottom is set here. Both
    // views have the same stretch, and as only one is visible at a time it gets all the free
    // height.
    layout->addWidget(pnl_Toolbar);
    layout->addWidget(pnl_Top, 1);
    layout->addWidget(pnl_Process, 1);
    buildMenus();
    // The menu bar's height depends on style and font, so it is added to the 556 pixels of the
    // content rather than taken from them.
    setFixedSize(714, 556 + menuBar()->sizeHint().height());
    // Comes last because it uses the three panels and the menus built above.
    EnableProgress(false);
}

CopyMainWindow::~CopyMainWindow()
{
    // The worker's closure uses this window and its engine, so the window must not go before the
    // thread has ended. The wait has no time limit.
    if (thr_Engine != nullptr)
        thr_Engine->wait();
}

// --- building ----------------------------------------------------------------

void CopyMainWindow::buildToolbar()
{
    pnl_Toolbar = new QWidget(centralWidget());
    pnl_Toolbar->setObjectName(QStringLiteral("pnl_Toolbar"));
    pnl_Toolbar->setFixedHeight(40);
    auto* bar = new QHBoxLayout(pnl_Toolbar);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);
    btn_Copy = glassButton(pnl_Toolbar, "btn_Copy");
    btn_Options = glassButton(pnl_Toolbar, "btn_Options");
    btn_Info = glassButton(pnl_Toolbar, "btn_Info");
    btn_Erase = glassButton(pnl_Toolbar, "btn_Erase");
    // Each tool gives the copy button its own icon pair.
    shell::setToolbarIcon(btn_Options, QStringLiteral("preferences-system"), QStringLiteral("options.svg"));
    shell::setToolbarIcon(btn_Info, QStringLiteral("dialog-information"), QStringLiteral("info.svg"));
    shell::setToolbarIcon(btn_Erase, QStringLiteral("edit-clear"), QStringLiteral("erase.svg"));
    // The main action's text colour is what normal log lines take under a
    // dark style.
    btn_Burn = btn_Copy;
    for (shell::TrkGlassButton* b : {btn_Options, btn_Info, btn_Erase})
        b->setFixedWidth(36);
    // cb_Drive exists already and is only moved into the toolbar.
    cb_Drive->setParent(pnl_Toolbar);
    cb_Drive->setFixedWidth(208);
    // Changing a widget's parent hides it, so it has to be shown again.
    cb_Drive->show();
    bar->addWidget(btn_Copy);
    bar->addWidget(btn_Options);
    bar->addWidget(separator(pnl_Toolbar));
    bar->addWidget(cb_Drive);
    bar->addWidget(separator(pnl_Toolbar));
    bar->addWidget(btn_Info);
    bar->addWidget(btn_Erase);
    bar->addStretch();

    connect(btn_Copy, &QAbstractButton::clicked, this, [this] { btn_CopyClick(); });
    connect(btn_Options, &QAbstractButton::clicked, this, [this] { btn_OptionsClick(); });
    connect(btn_Info, &QAbstractButton::clicked, this, [this] { btn_InfoClick(); });
    connect(btn_Erase, &QAbstractButton::clicked, this, [this] { btn_EraseClick(); });
    // activated comes only from a choice by the user, so setting the index in code starts no disc
    // read.
    connect(cb_Drive, &QComboBox::activated, this, [this] { cb_DriveChange(); });
}

void CopyMainWindow::buildMainView()
{
    pnl_Top = new QWidget(centralWidget());
    pnl_Top->setObjectName(QStringLiteral("pnl_Top"));
    topGrid = new QGridLayout(pnl_Top);
    topGrid->setContentsMargins(16, 16, 16, 16);
    topGrid->setHorizontalSpacing(12);
    topGrid->setVerticalSpacing(10);
    lbl_Destination = new QLabel(pnl_Top);
    lbl_Destination->setObjectName(QStringLiteral("lbl_Destination"));
    topGrid->addWidget(lbl_Destination, 0, 0);
    lbl_MediaType = new QLabel(pnl_Top);
    lbl_Media_Backup = valueLabel(pnl_Top, "lbl_Media_Backup");
    lbl_DiscStatus = new QLabel(pnl_Top);
    lbl_DiscStatus_Backup = valueLabel(pnl_Top, "lbl_DiscStatus_Backup");
    lbl_DiscContent = new QLabel(pnl_Top);
    lbl_Content_Backup = valueLabel(pnl_Top, "lbl_Content_Backup");
    lbl_DiscLabel = new QLabel(pnl_Top);
    lbl_Label_Backup = valueLabel(pnl_Top, "lbl_Label_Backup");
    // Caption and value pairs from top to bottom; the order here is the order on screen.
    const std::pair<QLabel*, QLabel*> rows[] = {{lbl_MediaType, lbl_Media_Backup},
                                                {lbl_DiscStatus, lbl_DiscStatus_Backup},
                                                {lbl_DiscContent, lbl_Content_Backup},
                                                {lbl_DiscLabel, lbl_Label_Backup}};
    // Row 0 belongs to lbl_Destination.
    int row = 1;
    for (const auto& [caption, value] : rows) {
        topGrid->addWidget(caption, row, 0);
        topGrid->addWidget(value, row, 1, 1, 2);
        ++row;
    }
    topGrid->setColumnStretch(1, 1);
    // After the loop row is 5, an empty row below the four facts. It takes the spare height and so
    // keeps the rows together at the top.
    topGrid->setRowStretch(row, 1);
}

void CopyMainWindow::buildProgressView()
{
    pnl_Process = new QWidget(centralWidget());
    pnl_Process->setObjectName(QStringLiteral("pnl_Process"));
    auto* v = new QVBoxLayout(pnl_Process);
    v->setContentsMargins(8, 8, 8, 8);
    // pnl_Action, mem_MainLog, lbl_TimeElapsedValue and btn_Cancel exist before this call; they
    // are moved into the view, not created.
    pnl_Action->setParent(pnl_Process);
    pnl_Action->setObjectName(QStringLiteral("pnl_Action"));
    QFont bold = pnl_Action->font();
    bold.setBold(true);
    pnl_Action->setFont(bold);
    mem_MainLog->setParent(pnl_Process);
    // Log lines stay on one line each, with a horizontal scroll bar for long ones.
    mem_MainLog->setLineWrapMode(QTextEdit::NoWrap);
    mem_MainLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mem_MainLog->setAcceptRichText(false);
    v->addWidget(pnl_Action);
    v->addWidget(mem_MainLog, 1);

    auto* bottom = new QWidget(pnl_Process);
    bottom->setObjectName(QStringLiteral("pnl_Bottom"));
    auto* b = new QVBoxLayout(bottom);
    b->setContentsMargins(0, 4, 0, 0);
    // Left empty here; rows added to it appear between the log and the elapsed time.
    progressRows = new QVBoxLayout;
    b->addLayout(progressRows);
    bottomGrid = new QGridLayout;
    b->addLayout(bottomGrid);
    v->addWidget(bottom);

    lbl_TimeElapsed = new QLabel(bottom);
    lbl_TimeElapsedValue->setParent(bottom);
    lbl_TimeElapsedValue->setText(QStringLiteral("..."));
    lbl_Shutdown = new QLabel(bottom);
    chk_ShutDown = new QCheckBox(bottom);
    chk_ShutDown->setObjectName(QStringLiteral("chk_ShutDown"));
    btn_Advance = new QPushButton(bottom);
    btn_Advance->setObjectName(QStringLiteral("btn_Advance"));
    btn_Cancel->setParent(bottom);
    bottomGrid->addWidget(lbl_TimeElapsed, 0, 0);
    bottomGrid->addWidget(lbl_TimeElapsedValue, 0, 1);
    bottomGrid->addWidget(lbl_Shutdown, 2, 0);
    bottomGrid->addWidget(chk_ShutDown, 2, 1);
    // Advance and Cancel share one place.
    bottomGrid->addWidget(btn_Advance, 2, 3);
    bottomGrid->addWidget(btn_Cancel, 2, 3);
    bottomGrid->setColumnStretch(2, 1);
    // As the two buttons lie over each other in one cell, just one may be visible. showJobButtons
    // and btn_AdvanceClick keep to that when they switch them.
    btn_Advance->hide();
    btn_Cancel->show();
    lbl_Shutdown->hide();
    chk_ShutDown->hide();
    connect(btn_Advance, &QPushButton::clicked, this, &CopyMainWindow::btn_AdvanceClick);
}

// Menus and actions are created without text; translateShared fills it in for all of them except
// Copy1. The actions call the same handlers as the toolbar buttons, so both ways behave alike.
void CopyMainWindow::buildMenus()
{
    File1 = menuBar()->addMenu(QString());
    Copy1 = File1->addAction(QString(), this, [this] { btn_CopyClick(); });
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    File1->addSeparator();
    Options1 = File1->addAction(QString(), this, [this] { btn_OptionsClick(); });
    Options1->setShortcut(QKeySequence(Qt::Key_F10));
    File1->addSeparator();
    ReturntoWelcomeScreen1 = File1->addAction(QString(), this, [this] { ReturntoWelcomeScreen1Click(); });
    ReturntoWelcomeScreen1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace));
    Exit1 = File1->addAction(QString(), this, [this] { close(); });
    // The Copy item follows the Copy button.
    connect(File1, &QMenu::aboutToShow, this, [this] { Copy1->setEnabled(btn_Copy->isEnabled()); });

    Recorder1 = menuBar()->addMenu(QString());
    Information1 = Recorder1->addAction(QString(), this, [this] { btn_InfoClick(); });
    Information1->setShortcut(QKeySequence(Qt::Key_F5));
    Eject1 = Recorder1->addAction(QString(), this, [this] { btn_EjectClick(); });
    Eject1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Refresh1 = Recorder1->addAction(QString(), this, [this] { btn_RefreshClick(); });
    Erase1 = Recorder1->addAction(QString(), this, [this] { btn_EraseClick(); });
    Erase1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));

    Help1 = menuBar()->addMenu(QString());
    Help2 = Help1->addAction(QString(), this, [this] { Help2Click(); });
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help1->addSeparator();
    About1 = Help1->addAction(QString(), this, [this] { ToolMainWindow::About1Click(); });
}

// Sets the texts the tools share, so it can run again after a change of language. Where the tools
// differ in their default wording, the default comes from d. btn_Copy, Copy1 and lbl_Destination
// get no text here.
void CopyMainWindow::translateShared(const CaptionDefaults& d)
{
    lbl_MediaType->setText(tr3("v3.0", "DiscType", "Disc type") + QLatin1Char(':'));
    lbl_DiscStatus->setText(tr3("v3.0", "DiscStatus", "Disc status") + QLatin1Char(':'));
    // This default brings its own colon, so none is appended as for its neighbours.
    lbl_DiscContent->setText(tr3("v11.1", "TotalSize", "Data size:"));
    lbl_DiscLabel->setText(tr3("Captions2", "DiscName", "Disc name") + QLatin1Char(':'));
    lbl_TimeElapsed->setText(tr3("Strings", "Elapsed", "Time elapsed:"));
    lbl_Shutdown->setText(tr3("v8.9", "Shutdown", "Shutdown when done"));
    btn_Advance->setText(tr3("v2.2", "Advance", "Advance"));
    btn_Cancel->setText(tr3("Buttons", "Cancel", "Cancel"));
    btn_Options->setToolTip(tr3("v2.3.3", "Options", "Options") + QStringLiteral(" (F10)"));
    btn_Info->setToolTip(tr3("v2.3.0", "Surveon", d.infoHint) + QStringLiteral(" (F5)"));
    btn_Erase->setToolTip(tr3("v3.0", "Erase", "Erase disc") + QStringLiteral(" (Ctrl+Del)"));
    // Kept as members rather than set on a widget, for lines put together later.
    str_Written = tr3("Strings", "Written", "MB written");
    str_OF = tr3("Strings", "Of", "of");
    File1->setTitle(tr3("v3.0", "File", "File"));
    Options1->setText(tr3("v2.3.3", "Options", "Options"));
    ReturntoWelcomeScreen1->setText(tr3("Menus", "WelcomeScreen", "Return to Welcome Screen"));
    Exit1->setText(tr3("Menus", "Exit", "Exit"));
    Recorder1->setTitle(tr3("Menus", "Recorder", "Recorder"));
    // Same key as the button's hint above, but with a default of its own for the menu.
    Information1->setText(tr3("v2.3.0", "Surveon", d.infoMenu));
    Eject1->setText(tr3("Menus", "Eject", d.ejectMenu));
    Refresh1->setText(tr3("Captions3", "Refresh", "Refresh"));
    Erase1->setText(tr3("v3.0", "Erase", d.eraseMenu));
    Help1->setTitle(tr3("Menus", "Help", "Help"));
    Help2->setText(tr3("Menus", "Help", "Help"));
    About1->setText(tr3("Welcome Hints", "About", "About"));
}

void CopyMainWindow::FormShowTool()
{
    btn_Copy->adjustSize();
    EnableProgress(false);
    setWindowTitle(toolTitle());
    str_Title = windowTitle();
    str_CopyingImage = tr3("Strings2", "CopyingImage", "Copying to image");
    raise();
    activateWindow();
    TranslateMain();
    // Handles waiting events now, so the translated window can be painted before the caller goes
    // on.
    QCoreApplication::processEvents();
}

// --- settings ------------------------------------------------------------------

void CopyMainWindow::LoadOptions()
{
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be created does not
    // stop the loading.
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    sdk_Burner->SetTempPath(QString::fromStdString(platform::settingsFolder().string()));
    const shell::IniDocument ini = readSettingsFile();
    const LauncherKeys keys = readLauncherKeys(ini);
    Sleep = keys.Sleep;
    SaveLog = keys.SaveLog;
    Theme = keys.Theme;
    Icons = keys.Icons;
    Read = readReadCorrection(ini);
    // Runs after the shared keys are in their members and before theme and icons are applied, on
    // the same document, so the file is read once.
    loadToolOptions(ini);
    // The buttons are coloured only after ApplyTheme has succeeded, because applyThemeButtons
    // works from the theme that is in force.
    if (!Theme.isEmpty() && ApplyTheme(Theme))
        applyThemeButtons();
    ApplyIconSet(Icons);
}

void CopyMainWindow::applyThemeButtons()
{
    const shell::ThemeInfo* theme = appliedTheme();
    if (theme == nullptr)
        return;
    for (shell::TrkGlassButton* b : {btn_Copy, btn_Options, btn_Info, btn_Erase}) {
        // The options button keeps its own look when optionsButtonThemed() says no.
        if (b == btn_Options && !optionsButtonThemed())
            continue;
        // An invalid colour means the theme does not set it; the button then keeps the one it has.
        if (theme->hot.isValid())
            b->setColor(theme->hot);
        if (theme->frame.isValid())
            b->setFrameColor(theme->frame);
        if (theme->pressed.isValid())
            b->setDownColor(theme->pressed);
    }
    if (theme->text.isValid())
        btn_Copy->setTextColor(theme->text);
    if (theme->window.isValid()) {
        // Works on a copy of the palette, so only the log's background changes and its other
        // colours stay.
        QPalette p = mem_MainLog->palette();
        p.setColor(QPalette::Base, theme->window);
        mem_MainLog->setPalette(p);
    }
}

// --- views and the source panel --------------------------------------------------

void CopyMainWindow::EnableProgress(bool enable)
{
    pnl_Process->setVisible(enable);
    pnl_Top->setVisible(!enable);
    pnl_Toolbar->setVisible(!enable);
    // Leaving the progress view enables all actions again, Copy1 included; it takes over the state
    // of btn_Copy the next time File1 opens.
    for (QMenu* menu : {File1, Recorder1, Help1}) {
        menu->setEnabled(!enable);
        // A shortcut of a disabled menu's item must not start a command
        // behind the progress view either.
        for (QAction* a : menu->actions())
            a->setEnabled(!enable);
    }
}

// The engine counts devices from 1, the list from 0: index 2 is device 3. With nothing selected
// the index is -1 and the result 0.
int CopyMainWindow::sourceDevice() const { return cb_Drive->currentIndex() + 1; }

// Returns only when the dialog has closed. The drive is selected first, and callers look at
// sdk_NoDisc before they use the medium's records.
void CopyMainWindow::readMediumOf(int device)
{
    sdk_Burner->SetBurnDevice(device);
    shell::Tfrm_ReadDisc read(this);
    read.exec();
}

void CopyMainWindow::cb_DriveChange()
{
    // The old facts go first, so they are not on show while the new disc is read, nor when no
    // drive is selected.
    for (QLabel* l : {lbl_Media_Backup, lbl_DiscStatus_Backup, lbl_Content_Backup, lbl_Label_Backup})
        l->setText(QStringLiteral("..."));
    if (cb_Drive->currentIndex() < 0)
        return;
    engine::TBurnEngine& sdk = *sdk_Burner;
    readMediumOf(sourceDevice());
    const engine::TMediumInfo m = sdk.MediumInformation();
    SourceFacts f;
    f.noDisc = sdk_NoDisc;
    f.mediumTypeCode = m.MediumTypeCode;
    f.mediumTypeText = m.MediumType;
    f.mediumStatus = m.MediumStatus;
    f.extendedType = m.ExtendedMediumType;
    f.usedSize = m.MediumUsedSize;
    // An absent or empty disc has no sessions or label to ask for; f then keeps its defaults for
    // them.
    if (!f.noDisc && m.MediumStatus != engine::mtEmptyDisk && m.MediumUsedSize != 0) {
        // Adds up the sessions in bytes and skips one whose information cannot be had. Sessions of
        // 1000 and 500 sectors give 1500 * 2048 = 3072000.
        if (m.LastSession > 0)
            for (int s = m.FirstSession; s <= m.LastSession; ++s)
                if (sdk.GetSessionInformation(0, s))
                    f.sessionBytes += double(sdk.SessionInformation().SessionSize) * 2048;
        // The name of the last session's volume: UDF's where it has one.
        sdk.SetDiskSession(0);
        if (sdk.GetUDFVolumeInformation())
            f.volumeLabel = sdk.UDFVolumeInformation().VolumeLabel;
        // An empty UDF label counts as none, so the ISO 9660 volume is asked in that case too.
        if (f.volumeLabel.isEmpty() && sdk.GetISOVolumeInformation())
            f.volumeLabel = sdk.ISOVolumeInformation().VolumeLabel;
    }
    // The wording is decided in sourcePanelTexts from the facts alone; this method only collects
    // and displays.
    const SourcePanelTexts t = sourcePanelTexts(f);
    lbl_Media_Backup->setText(t.media);
    lbl_DiscStatus_Backup->setText(t.status);
    lbl_Content_Backup->setText(t.content);
    lbl_Label_Backup->setText(t.label);
}

// Reads the disc in the chosen drive into Source and prepares the engine for reading it. False
// means there is no disc.
bool CopyMainWindow::readSourceDisc(bool lowestSpeed)
{
    engine::TBurnEngine& sdk = *sdk_Burner;
    // The read speed is the read device's: the source is read in both roads.
    sdk.SetReadDevice(sourceDevice());
    readMediumOf(sourceDevice());
    // Starts from a fresh record, so nothing of an earlier disc remains when this one lacks a
    // value or the drive is empty.
    Source = SourceDisc{};
    if (!sdk_NoDisc) {
        const engine::TMediumInfo m = sdk.MediumInformation();
        Source.mediumTypeCode = m.MediumTypeCode;
        Source.mediumClass = shell::mediumClassOf(m.MediumTypeCode);
        Source.typeText = DiscType();
        Source.extendedType = m.ExtendedMediumType;
        Source.lastSession = m.LastSession;
        // Both ends count: tracks 1 to 12 make 12. A first track of 0 means there is none, and the
        // count is then 0.
        Source.tracks = m.LastTrack >= m.FirstTrack && m.FirstTrack > 0 ? m.LastTrack - m.FirstTrack + 1 : 0;
        // The first sector after the last session: a start of 11400 and a size of 5000 give 16400.
        // Gaps between earlier sessions are thus included.
        if (m.LastSession > 0 && sdk.GetSessionInformation(0, m.LastSession))
            Source.endSector = sdk.SessionInformation().StartLBA + sdk.SessionInformation().SessionSize;
        // A medium written in place is read whole when its full capacity is
        // asked for.
        if (shell::isOverwritable(m.MediumTypeCode) || m.MediumTypeCode == engine::mtcDVD_RAM)
            Source.capacitySectors = static_cast<std::int64_t>(m.MediumSize / 2048);
    }
    // Speed and read correction are set even when the drive is empty. The lowest speed is asked
    // for as 1.
    sdk.SetReadSpeed(lowestSpeed ? 1 : maxReadSpeed());
    applyReadCorrection();
    return !sdk_NoDisc;
}

// When the engine names no speed above 0, -1 is passed on in its place.
int CopyMainWindow::maxReadSpeed()
{
    const int best = sdk_Burner->MaxReadSpeed();
    return best > 0 ? best : -1;
}

void CopyMainWindow::applyReadCorrection()
{
    sdk_Burner->ReadErrorCorrectionParams = engineReadParams(Read);
}

// --- commands ---------------------------------------------------------------------

void CopyMainWindow::btn_EjectClick()
{
    // A locked drive does not give its disc out, so it is unlocked before the eject.
    sdk_Burner->UnlockDevice(sourceDevice());
    sdk_Burner->EjectDevice(sourceDevice());
    // Reads the drive again, so the panel no longer shows the disc that was ejected.
    cb_DriveChange();
    QCoreApplication::processEvents();
}

void CopyMainWindow::btn_InfoClick()
{
    // The disc is read afresh before the details open, as it may have been changed since the panel
    // was filled.
    cb_DriveChange();
    QCoreApplication::processEvents();
    shell::Tfrm_Surveon details(this);
    details.exec();
}

void CopyMainWindow::btn_EraseClick()
{
    QCoreApplication::processEvents();
    // The check for an erasable disc must be made on what is in the drive now, not on what the
    // panel last showed.
    readMediumOf(sourceDevice());
    QCoreApplication::processEvents();
    if (sdk_NoDisc) {
        messageBox(QMessageBox::Critical, tr3("Messages", "NoDisc", "There is no disc in the drive."), QMessageBox::Ok,
                   QStringLiteral("NoDisc"));
        return;
    }
    if (!shell::isErasable(sdk_Burner->MediumInformation().MediumTypeCode)) {
        messageBox(QMessageBox::Critical, tr3("Messages", "NoErase", "The disc is not erasable."), QMessageBox::Ok,
                   QStringLiteral("NoErase"));
        return;
    }
    const QString question = tr3("Messages", "InDrive", "The disc in the drive") + QStringLiteral(" \"")
        + selectedDriveName() + QStringLiteral(":\" ") + tr3("Messages", "WillErase", "will be erased.")
        + QLatin1Char('\n') + tr3("Messages", "EraseNote", "Erasing the disc will cause all data on it to be lost.")
        + QStringLiteral("\n\n") + tr3("Messages", "OkErase", "Click OK to erase the disc, or Cancel to return.");
    // Anything but OK, closing the box included, leaves the disc untouched.
    if (messageBox(QMessageBox::Warning, question, QMessageBox::Ok | QMessageBox::Cancel, QStringLiteral("EraseQuestion"))
        != QMessageBox::Ok)
        return;
    beforeErase();
    // EraseError decides below between failure and success, so a message from an earlier erase
    // must not be left in it.
    EraseError.clear();
    {
        // The block ends the dialog's life before the volume is dismounted and the result is
        // shown.
        shell::Tfrm_Erase erase(this);
        erase.QuickErase = true;
        erase.exec();
    }
    if (dismountAfterErase())
        DismountVolume(false);
    QCoreApplication::processEvents();
    if (!EraseError.isEmpty())
        messageBox(QMessageBox::Critical, EraseError, QMessageBox::Ok, QStringLiteral("EraseFailed"));
    else
        messageBox(QMessageBox::Information, tr3("Messages", "EraseSuccess", "Disc erased successfully."),
                   QMessageBox::Ok, QStringLiteral("EraseSuccess"));
}

// Leads from a finished job back to the main view. Cancel is put back in its place and enabled, so
// the progress view is ready for the next job.
void CopyMainWindow::btn_AdvanceClick()
{
    btn_Advance->hide();
    btn_Cancel->show();
    btn_Cancel->setEnabled(true);
    setWindowTitle(toolTitle());
    EnableProgress(false);
}

// --- job services -----------------------------------------------------------------

bool CopyMainWindow::jobBusy() const { return jobRunning() || engineWorkerRunning(); }

// Runs call on a thread of its own and keeps the engine's error for workerFinished. Must not be
// used while engineWorkerRunning() is true, as thr_Engine would be overwritten and the earlier
// thread lost.
void CopyMainWindow::startEngineWorker(std::function<void()> call)
{
    // Cleared before the thread starts; from then on the worker writes them, and the window reads
    // them only after wait().
    workerError_ = 0;
    workerErrorText_.clear();
    thr_Engine = QThread::create([this, call = std::move(call)] {
        call();
        // Fetched on the worker right after the call, before the window's thread starts another
        // engine call that could replace the error.
        workerError_ = sdk_Burner->LastError();
        workerErrorText_ = sdk_Burner->GetLastErrorText();
    });
    // Queued, so workerFinished runs on the window's thread and may touch widgets. Connected
    // before start(), so even a very short call cannot end unnoticed.
    connect(thr_Engine, &QThread::finished, this, &CopyMainWindow::workerFinished, Qt::QueuedConnection);
    thr_Engine->start();
}

// Stays true after the call has returned, until workerFinished has cleaned up.
bool CopyMainWindow::engineWorkerRunning() const { return thr_Engine != nullptr; }

void CopyMainWindow::workerFinished()
{
    if (thr_Engine == nullptr)
        return;
    // The finished signal is sent while the thread is still winding down; deleting a QThread that
    // has not ended would bring the program down.
    thr_Engine->wait();
    delete thr_Engine;
    // Cleared before engineWorkerEnded, so that it finds no worker running and can start the next
    // one at once.
    thr_Engine = nullptr;
    engineWorkerEnded(workerError_, workerErrorText_);
}

// Cancel shows while a job runs and Advance once it has ended. btn_Options and btn_Erase are not
// switched here; EnableProgress hides them with the toolbar.
void CopyMainWindow::showJobButtons(bool running)
{
    btn_Copy->setEnabled(!running);
    btn_Info->setEnabled(!running);
    btn_Cancel->setEnabled(running);
    btn_Cancel->setVisible(running);
    btn_Advance->setVisible(!running);
    if (running)
        return;
    // The shutdown choice is only hidden here; a starting job does not bring it back by this
    // method.
    lbl_Shutdown->hide();
    chk_ShutDown->hide();
    btn_Advance->setFocus();
}

void CopyMainWindow::startKeepAwake()
{
    // Without the option neither the log line nor the critical state is set.
    if (!Sleep)
        return;
    logStamped(tr3("v10.5", "NoSleep", "Anti-sleep mode activated"));
    sys_Critical->setIsCritical(true);
}

void CopyMainWindow::abortCopy()
{
    const QString cancelling = tr3("Strings", "Cancelling", "Cancelling");
    logStamped(cancelling, shell::clLogRed);
    pnl_Action->setText(cancelling + QStringLiteral("..."));
    // Prevents a second press while the job is stopping; showJobButtons or btn_AdvanceClick
    // enables the button again.
    btn_Cancel->setEnabled(false);
    // Lets the log line and the disabled button appear before Abort is called.
    QCoreApplication::processEvents();
    sdk_Burner->Abort();
}

void CopyMainWindow::logStamped(const QString& text, shell::TColor color)
{
    AddToLog(shell::timedLogLine(text), color);
}

// Shows a modal box over this window and returns the button chosen. The object name does not
// depend on the language, unlike the text.
int CopyMainWindow::messageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                               const QString& name)
{
    QMessageBox box(icon, QStringLiteral("Pyrovane"), text, buttons, this);
    if (!name.isEmpty())
        box.setObjectName(name);
    return box.exec();
}

// Gives 0 for a missing file as well as for an empty one, so the result alone does not tell them
// apart.
std::int64_t CopyMainWindow::GetFileSizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace pyrovane::imagecopy
