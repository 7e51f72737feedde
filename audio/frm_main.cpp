/*
 * Runs the audio compilation window: it fills and reorders a track list, shows how much of a disc
 * the list takes, and hands burning over to an AudioRoad. The rows live in a TrackListModel; the
 * handlers change them there and then refresh the numbering, the totals or the selection as
 * needed. The selection decides which buttons are enabled, and the menus copy most of their states
 * from the buttons when they open. Settings travel between file, members and dialogs as one
 * AudioOptions value and reach the engine through ApplyBurnOptions. At start-up the recorder and
 * the engine are prepared before the command line is acted on, since that may begin a burn.
 */
#include "audio/frm_main.h"

#include "audio/audio_add_dialog.h"
#include "audio/audio_command_line.h"
#include "audio/burn/audio_disc_checks.h"
#include "audio/burn/audio_road.h"
#include "audio/burn/sdk_audio_engine.h"
#include "audio/frm_cdtext.h"
#include "audio/frm_options.h"
#include "audio/model/audio_capacity.h"
#include "compilation/burn/burn_texts.h"
#include "compilation/burn/write_speed_box.h"
#include "compilation/capacity_wheel.h"
#include "compilation/frm_add.h"
#include "compilation/model/disc_capacity.h"
#include "engine/burn_engine.h"
#include "platform/app_paths.h"
#include "platform/file_properties.h"
#include "shell/capacity_row.h"
#include "shell/list_note.h"
#include "shell/ini_file.h"
#include "shell/progress_panel.h"
#include "shell/progress_wheel.h"
#include "shell/settings.h"
#include "shell/tool_icons.h"
#include "shell/menu_actions.h"
#include "shell/toolbar_buttons.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace pyrovane::audio {

using compilation::burnText;

namespace {

// The icon of a row: the desktop's icon of the file type, by extension.
QIcon iconOfExtension(const QString& extension)
{
    // One lookup for each spelling of an extension, kept until the program ends. The map has no
    // lock, so this may be called only from the GUI thread.
    static std::map<QString, QIcon> cache;
    if (const auto it = cache.find(extension); it != cache.end())
        return it->second;
    // The extension needs its leading dot: ".MP3" becomes the made-up name "x.mp3". Matching by
    // extension alone needs no such file on disk.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + extension.toLower(),
                                                           QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    // The steps go from the exact type to its generic icon and then to the common audio icon. If
    // the theme has none of them, the null icon is cached too and not looked up again.
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName(), QIcon::fromTheme(QStringLiteral("audio-x-generic")));
    cache.emplace(extension, icon);
    return icon;
}

} // namespace

Tfrm_Main::Tfrm_Main(QWidget* parent) : ToolMainWindow(parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    resize(880, 680);
    setMinimumSize(408, 320);
    // The wrapper refers to the component in sdk_Burner, so that must exist already.
    audioEngine = std::make_unique<SdkAudioEngine>(*sdk_Burner);
    engine::TBurningOptions& options = sdk_Burner->Options;
    // These are start values; the switches and the write method from the settings follow with
    // ApplyBurnOptions in prepareEngine.
    options.Switches = {engine::osJolietFileSystem, engine::osVerifyAfterBurn, engine::osUnderrunProtection};
    options.WriteMethod = engine::wmDefault;
    DiscColor = kAudioDiscColor;
    bool_LowSpeed = true;
    Sleep = false;
    buildControls();
    buildMenus();
    // The road is made after the controls, whose handlers reach it only when they fire. It has an
    // owner in road_ and a parent as well: road_ is destroyed first and takes itself off the
    // parent's list of children, so it is deleted once.
    road_ = std::make_unique<AudioRoad>(*this, this);

    QPalette grey = lbl_Note->palette();
    grey.setColor(QPalette::WindowText, shell::toQColor(8421504));
    lbl_Note->setPalette(grey);
    // The note is underlined like a link and works as one: a click on it opens the add dialog.
    QFont underlined = lbl_Note->font();
    underlined.setUnderline(true);
    lbl_Note->setFont(underlined);
    lbl_Current->clear();
    int_Copy = 0;
}

Tfrm_Main::~Tfrm_Main()
{
    // A running preview is stopped here, while the wrapper and the component behind it still
    // exist.
    if (audioEngine)
        audioEngine->stop();
}

// --- Options ---------------------------------------------------------------------

AudioOptions Tfrm_Main::audioOptions() const
{
    // This list and the one in takeAudioOptions must name the same fields. A new option left out
    // of one of them would silently fall back to its default or never reach the window.
    AudioOptions o;
    o.bool_OptimalSpeed = bool_OptimalSpeed;
    o.Sleep = Sleep;
    o.SaveLog = SaveLog;
    o.Confirm = Confirm;
    o.BurnProof = BurnProof;
    o.Eject = Eject;
    o.OPC = OPC;
    o.CDText = CDText;
    o.Unicode = Unicode;
    o.int_Pause = int_Pause;
    o.Method = Method;
    o.Buffer = Buffer;
    o.bool_LowSpeed = bool_LowSpeed;
    o.b_Filename = b_Filename;
    o.b_Temp = b_Temp;
    o.Normalize = Normalize;
    o.int_Volume = int_Volume;
    o.int_Copies = int_Copies;
    return o;
}

void Tfrm_Main::takeAudioOptions(const AudioOptions& o)
{
    // Only the members are set. Sending them to the engine and redrawing the usage are left to the
    // caller.
    bool_OptimalSpeed = o.bool_OptimalSpeed;
    Sleep = o.Sleep;
    SaveLog = o.SaveLog;
    Confirm = o.Confirm;
    BurnProof = o.BurnProof;
    Eject = o.Eject;
    OPC = o.OPC;
    CDText = o.CDText;
    Unicode = o.Unicode;
    int_Pause = o.int_Pause;
    Method = o.Method;
    Buffer = o.Buffer;
    bool_LowSpeed = o.bool_LowSpeed;
    b_Filename = o.b_Filename;
    b_Temp = o.b_Temp;
    Normalize = o.Normalize;
    int_Volume = o.int_Volume;
    int_Copies = o.int_Copies;
}

// --- Controls ----------------------------------------------------------------------

void Tfrm_Main::buildControls()
{
    auto* central = new QWidget(this);
    auto* mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    setCentralWidget(central);

    pnl_Toolbar = shell::toolbarPanel(central);
    btn_options = shell::toolbarButton(pnl_Toolbar, "btn_options", "preferences-system", "options.svg");
    btn_Add = shell::toolbarButton(pnl_Toolbar, "btn_Add", "list-add", "add.svg");
    btn_Paste = shell::toolbarButton(pnl_Toolbar, "btn_Paste", "edit-paste", "paste.svg");
    btn_Edit = shell::toolbarButton(pnl_Toolbar, "btn_Edit", "document-edit", "cdtext.svg");
    btn_Up = shell::toolbarButton(pnl_Toolbar, "btn_Up", "go-up", "up.svg");
    btn_Down = shell::toolbarButton(pnl_Toolbar, "btn_Down", "go-down", "down.svg");
    btn_Remove = shell::toolbarButton(pnl_Toolbar, "btn_Remove", "list-remove", "remove.svg");
    btn_Info = shell::toolbarButton(pnl_Toolbar, "btn_Info", "dialog-information", "info.svg");
    btn_Erase = shell::toolbarButton(pnl_Toolbar, "btn_Erase", "edit-clear", "erase.svg");
    // Nothing is selected yet; lw_FilesSelectItem enables these three with the first selection.
    btn_Up->setEnabled(false);
    btn_Down->setEnabled(false);
    btn_Remove->setEnabled(false);
    shell::layOutToolbar(*this, pnl_Toolbar,
                         {btn_options, nullptr, btn_Add, btn_Paste, nullptr, btn_Edit, btn_Up, btn_Down, nullptr,
                          btn_Remove, nullptr, shell::recorderBox(*this, pnl_Toolbar), nullptr, btn_Info, btn_Erase});
    mainLayout->addWidget(pnl_Toolbar);

    pnl_Project = new QWidget(central);
    pnl_Project->setObjectName(QStringLiteral("pnl_Project"));
    auto* project = new QVBoxLayout(pnl_Project);
    project->setContentsMargins(0, 0, 0, 0);
    project->setSpacing(0);
    fileList = new compilation::FileListView(pnl_Project);
    fileList->setObjectName(QStringLiteral("lw_Files"));
    tracks = new TrackListModel(fileList);
    tracks->setIconProvider(iconOfExtension);
    fileList->setModel(tracks);
    // The view and the model must name the same type here, so that a drag of the list's own rows
    // can be told from files dropped from outside.
    fileList->rowMimeType = TrackListModel::internalMimeType();
    // Rows dragged inside the list may go anywhere over it, below the last
    // row too.
    fileList->acceptRowDrop = [](int) { return true; };
    fileList->header()->setSectionsClickable(true);
    // A click on a header sorts once. Rows can be moved freely afterwards, so an arrow would claim
    // an order that may no longer hold.
    fileList->header()->setSortIndicatorShown(false);
    fileList->header()->setStretchLastSection(false);
    for (int i = 0; i < 4; ++i)
        fileList->header()->resizeSection(i, kAudioColumnWidths[std::size_t(i)]);
    fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    // lw_Files is a second pointer to the same widget, not another list.
    lw_Files = fileList;
    project->addWidget(fileList, 1);

    const shell::CapacityRow capacity = shell::buildCapacityRow(pnl_Project, DiscColor);
    prg_Data = capacity.prg_Data;
    lbl_Total = capacity.lbl_Total;
    cb_Disc = capacity.cb_Disc;
    lbl_Free = capacity.lbl_Free;
    lbl_Current = capacity.lbl_Current;
    project->addWidget(capacity.Panel2);

    // The note is a child of the list and lies over it; UpdateDiscUsage shows it while there are
    // no tracks and centres it.
    pnl_Note = new shell::ListNote(fileList);
    lbl_Note = pnl_Note->label;
    connect(pnl_Note, &shell::ListNote::clicked, this, &Tfrm_Main::btn_AddClick);
    // The project panel and the progress panel share this place with the same stretch.
    // showProgressPanel swaps them, so the visible one fills the window.
    mainLayout->addWidget(pnl_Project, 1);

    // The window inherits from ProgressPanel, and this assigns just that base part, which sets all
    // its control pointers in one go. Code that uses them, such as the connection of btn_Advance
    // below, has to come after it.
    static_cast<shell::ProgressPanel&>(*this) = shell::buildProgressPanel(*this, central, false);
    mainLayout->addWidget(pnl_Process, 1);

    connect(btn_Burn, &QAbstractButton::clicked, this, &Tfrm_Main::BurnCompilation1Click);
    connect(btn_options, &QToolButton::clicked, this, [this] { Options1Click(); });
    connect(btn_Add, &QToolButton::clicked, this, &Tfrm_Main::btn_AddClick);
    connect(btn_Paste, &QToolButton::clicked, this, &Tfrm_Main::Paste1Click);
    connect(btn_Edit, &QToolButton::clicked, this, &Tfrm_Main::btn_EditClick);
    connect(btn_Up, &QToolButton::clicked, this, &Tfrm_Main::btn_UpClick);
    connect(btn_Down, &QToolButton::clicked, this, &Tfrm_Main::btn_DownClick);
    connect(btn_Remove, &QToolButton::clicked, this, &Tfrm_Main::btn_RemoveClick);
    connect(btn_Info, &QToolButton::clicked, this, [this] { btn_InfoClick(); });
    connect(btn_Erase, &QToolButton::clicked, this, [this] { road_->btn_EraseClick(); });
    // The activated signal comes only from a choice by the user. Code that selects another
    // recorder must call cb_DriveChange itself, as actOnCommandLine does.
    connect(cb_Drive, &QComboBox::activated, this, [this] { cb_DriveChange(); });
    // Unlike activated, this signal also fires when code changes the box, which is why
    // FormShowTool blocks it while it fills the list.
    connect(cb_Disc, &QComboBox::currentIndexChanged, this, [this] { UpdateDiscUsage(); });
    connect(prg_Data, &shell::TProgressWheel::clicked, this, [this] {
        prg_DataClick();
        UpdateDiscUsage();
    });
    connect(fileList->header(), &QHeaderView::sectionClicked, this, &Tfrm_Main::lw_FilesColumnClick);
    connect(fileList, &QAbstractItemView::doubleClicked, this, [this] { btn_PlayClick(); });
    connect(fileList, &compilation::FileListView::enterPressed, this, &Tfrm_Main::btn_PlayClick);
    connect(fileList, &compilation::FileListView::filesDropped, this, &Tfrm_Main::drop_ListDrop);
    connect(fileList, &compilation::FileListView::rowsDropped, this, &Tfrm_Main::lw_FilesDragDrop);
    // The view gets a new selection model with setModel, so this connection must be made after
    // that call or it would hang on the wrong object.
    connect(fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfrm_Main::lw_FilesSelectItem);
    // A model reset empties the selection without a selectionChanged signal. Without this
    // connection the buttons would stay enabled for rows that are gone.
    connect(tracks, &QAbstractItemModel::modelReset, this, &Tfrm_Main::lw_FilesSelectItem);
    connect(fileList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The states are brought up to date right before the menu is shown, since they depend on
        // the clipboard and the selection of this moment.
        mnu_PopupPopup();
        mnu_Popup->popup(fileList->viewport()->mapToGlobal(at));
    });
    connect(btn_Advance, &QPushButton::clicked, this, [this] { road_->btn_AdvanceClick(); });
}

void Tfrm_Main::buildMenus()
{
    const auto act = shell::menuAction;
    const shell::CompilationMenu compilation = shell::addCompilationMenu(
        *this, [this] { BurnCompilation1Click(); }, [this] { NewCompilation1Click(); }, [this] { OpenPlaylist1Click(); }, [this] { SavePlaylist1Click(); });
    Compilation1 = compilation.Compilation1;
    Burn1 = compilation.Burn1;
    New1 = compilation.New1;
    Open1 = compilation.Open1;
    Save1 = compilation.Save1;
    Options1 = compilation.Options1;
    ReturntoWelcomeScreen1 = compilation.ReturntoWelcomeScreen1;
    Exit1 = compilation.Exit1;

    Edit1 = menuBar()->addMenu(QString());
    // Opening the menu refreshes its items, but a shortcut works without opening it. The handlers
    // for moving, removing, playing and properties therefore test the selection themselves.
    connect(Edit1, &QMenu::aboutToShow, this, &Tfrm_Main::Edit1Click);
    AddTracks1 = act(Edit1, "AddTracks1", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { btn_AddClick(); });
    Paste1 = act(Edit1, "Paste1", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste1Click(); });
    Edit1->addSeparator();
    SelectAll1 = act(Edit1, "SelectAll1", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll1Click(); });
    Edit1->addSeparator();
    CDText1 = act(Edit1, "CDText1", QKeySequence(Qt::Key_F2), [this] { btn_EditClick(); });
    TrackUp1 = act(Edit1, "TrackUp1", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { btn_UpClick(); });
    TrackDown1 = act(Edit1, "TrackDown1", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { btn_DownClick(); });
    Properties1 = act(Edit1, "Properties1", QKeySequence(Qt::Key_F4), [this] { Properties1Click(); });
    Copytracklisttoclipboard1 = act(Edit1, "Copytracklisttoclipboard1", QKeySequence(Qt::CTRL | Qt::Key_C),
                                    [this] { Copytracklisttoclipboard1Click(); });
    Edit1->addSeparator();
    Play1 = act(Edit1, "Play1", QKeySequence(Qt::Key_F9), [this] { btn_PlayClick(); });
    Stop1 = act(Edit1, "Stop1", QKeySequence(Qt::Key_F8), [this] { btn_StopClick(); });
    Edit1->addSeparator();
    Remove1 = act(Edit1, "Remove1", QKeySequence(Qt::Key_Delete), [this] { btn_RemoveClick(); });
    // CD-Text is the name of a standard and needs no translation, so the text is set right here.
    CDText1->setText(QStringLiteral("CD-Text"));

    Recorder1 = menuBar()->addMenu(QString());
    Surveon1 = act(Recorder1, "Surveon1", QKeySequence(Qt::Key_F5), [this] { btn_InfoClick(); });
    EjectDisc1 = act(Recorder1, "EjectDisc1", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { EjectDisc1Click(); });
    Refresh1 = act(Recorder1, "Refresh1", QKeySequence(), [this] { btn_RefreshClick(); });
    Blankara1 = act(Recorder1, "Blankara1", QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { road_->btn_EraseClick(); });

    const shell::HelpMenu help = shell::addHelpMenu(*this);
    Help1 = help.Help1;
    Help2 = help.Help2;
    About1 = help.About1;

    // The pop-up menu's items share the keys of the Edit menu, which handles
    // them; their own shortcuts only show the key.
    mnu_Popup = new QMenu(this);
    mnu_Popup->setObjectName(QStringLiteral("mnu_Popup"));
    const auto popupAct = [this](const char* name, const QKeySequence& key, std::function<void()> handler) {
        return shell::popupAction(mnu_Popup, name, key, std::move(handler));
    };
    AddTracks2 = popupAct("AddTracks2", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { btn_AddClick(); });
    Paste2 = popupAct("Paste2", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste1Click(); });
    mnu_Popup->addSeparator();
    SelectAll2 = popupAct("SelectAll2", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll1Click(); });
    mnu_Popup->addSeparator();
    CDText2 = popupAct("CDText2", QKeySequence(Qt::Key_F2), [this] { btn_EditClick(); });
    MoveUp2 = popupAct("MoveUp2", QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { btn_UpClick(); });
    MoveDown2 = popupAct("MoveDown2", QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { btn_DownClick(); });
    Properties2 = popupAct("Properties2", QKeySequence(Qt::Key_F4), [this] { Properties1Click(); });
    mnu_Popup->addSeparator();
    Play2 = popupAct("Play2", QKeySequence(Qt::Key_F9), [this] { btn_PlayClick(); });
    Stop2 = popupAct("Stop2", QKeySequence(Qt::Key_F8), [this] { btn_StopClick(); });
    mnu_Popup->addSeparator();
    Remove2 = popupAct("Remove2", QKeySequence(Qt::Key_Delete), [this] { btn_RemoveClick(); });
    CDText2->setText(QStringLiteral("CD-Text..."));
}

// --- Window --------------------------------------------------------------------------

void Tfrm_Main::FormShowTool()
{
    str_MB = burnText("Strings2", "MB", "MB");
    // Clearing, filling and selecting would each run UpdateDiscUsage, and that handles pending
    // events in between. With the signals blocked, the usage is computed once, at the end of this
    // method.
    cb_Disc->blockSignals(true);
    cb_Disc->clear();
    const QString minutes = burnText("Messages", "Minutes", "min");
    // The position in the box is passed as the disc index to computeAudioDiscUsage, so the items
    // must keep the order of AudioDiscSeconds, without gaps or extra entries.
    for (int i = 0; i < int(AudioDiscSeconds.size()); ++i)
        cb_Disc->addItem(audioDiscItemText(i, minutes));
    // The second disc size is selected at each call, whatever was chosen before.
    cb_Disc->setCurrentIndex(1);
    cb_Disc->blockSignals(false);
    setWindowTitle(burnText("Captions", "Sonarel", "Sonarel") + QStringLiteral(" - ") + QStringLiteral("Pyrovane Premium"));
    raise();
    TranslateMain();
    shell::applyThemeToCapacity(prg_Data, pnl_Note, programFolderPath(), Theme);
    // The usage comes last, when the disc size, the texts and the theme it is drawn with are all
    // set.
    UpdateDiscUsage();
}

void Tfrm_Main::ApplyDiscColor()
{
    // The colour can be set before buildControls has made the wheel and the list; it is then used
    // at the first drawing.
    if (prg_Data != nullptr && tracks != nullptr)
        UpdateDiscUsage();
}

// --- Settings ----------------------------------------------------------------------

void Tfrm_Main::LoadOptions()
{
    // With an error code the calls do not throw. A folder that exists already is no error, and a
    // failure is ignored here so that the program still starts.
    std::error_code ec;
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    std::filesystem::create_directories(platform::tempBaseFolder(), ec);
    sdk_Burner->SetTempPath(QString::fromStdString(platform::settingsFolder().string()));
    takeAudioOptions(readAudioOptions(readSettingsFile()));
    // The number of copies starts at one in each session, whatever the settings hold. This has to
    // follow takeAudioOptions, which would overwrite it.
    int_Copies = 1;
    sdk_Burner->Options.CacheSize = engineCacheBytes(Buffer);
}

void Tfrm_Main::LoadWindowSettings()
{
    // The shared keys as every tool reads them; the wheel's colour has this
    // tool's own default. (The data tools' LowSpeed read there is not this
    // tool's key: the options read AudioLowSpeed.)
    ToolMainWindow::LoadWindowSettings();
    // The colour is read after the base class has loaded its settings, so this tool's value is the
    // one that stays.
    DiscColor = readAudioWindowSettings(readSettingsFile()).discColor;
    ApplyDiscColor();
}

void Tfrm_Main::Options1Click()
{
    // The old pause is remembered because only a changed default may replace the pauses of the
    // tracks. Changing it from 2 to 3 sets 3 on all rows, including those with a pause of their
    // own; with the default left at 2, a pause of 5 given to one track survives.
    const int pause = int_Pause;
    {
        // The inner block destroys the dialog before the list and the engine are brought up to
        // date.
        Tfrm_Options dialog(*this);
        dialog.exec();
    }
    if (int_Pause != pause) {
        tracks->setPauseOfAll(QString::number(int_Pause));
        RenumberTracks();
    }
    // The dialog's answer is not asked for: the members hold the old or the new values by now, and
    // applying unchanged ones again alters nothing.
    ApplyBurnOptions();
    UpdateDiscUsage();
}

// --- Start-up ---------------------------------------------------------------------

void Tfrm_Main::ReadCommandLine(const QStringList& arguments)
{
    // The values are only stored here. The list is opened and the recorder selected later, in
    // actOnCommandLine.
    const AudioCommandLine line = AudioCommandLine::parse(arguments);
    M3U = line.M3U;
    ParamPath = line.M3U;
    ParamDrive = line.ParamDrive;
    ParamBurn = line.ParamBurn;
    ParamExit = line.ParamExit;
}

void Tfrm_Main::prepareEngine()
{
    ApplyBurnOptions();
    // The component is told to build an audio project before any track is added to it.
    sdk_Burner->SetProjectType(engine::ptAudio);
    UpdateDiscUsage();
    // FFmpeg's decoders are built in: loading names nothing new, and what it
    // answers does not matter.
    for (const char* plugin : {"bassmix.dll", "bass_ape.dll", "bass_ac3.dll", "bassalac.dll", "bassflac.dll",
                               "basswv.dll", "basswma.dll", "tags.dll"})
        audioEngine->loadDecoderPlugin(QLatin1String(plugin));
}

void Tfrm_Main::StartWithoutPath()
{
    cb_DriveChange();
    prepareEngine();
}

void Tfrm_Main::StartWithPath()
{
    cb_DriveChange();
    prepareEngine();
    // This comes last because it may start a burn at once, and that needs the recorder read and
    // the engine set up.
    actOnCommandLine();
}

void Tfrm_Main::refuseCommandLineBurn(const QString& reason)
{
    // The message is reported before the log is saved, so the file contains the reason. Ending the
    // run comes last, as nothing after it can be relied on. No dialog is shown, since an
    // unattended run has nobody to answer it.
    ReportJobMessage(reason, JobMessageRole::Failure);
    SaveLogFile();
    EndUnattendedRun();
}

void Tfrm_Main::actOnCommandLine()
{
    // A missing file is passed over without a message. If a burn was asked for as well, the list
    // is still empty at the count check below, and the run ends with the text about adding a file.
    if (!M3U.isEmpty() && QFileInfo(M3U).isFile()) {
        // The old list goes first and the display follows, so a file of neither kind leaves an
        // empty list that is also shown as empty.
        tracks->clear();
        RenumberTracks();
        UpdateDiscUsage();
        switch (commandLineListKind(M3U)) {
        case ListFileKind::CueSheet: LoadCUE(M3U); break;
        case ListFileKind::Playlist: LoadPlayList(M3U); break;
        case ListFileKind::None: break;
        }
    }
    if (!ParamDrive.isEmpty() && selectDriveByArgument(ParamDrive)) {
        cb_Drive->update();
        // Selecting the recorder from code does not send the signal that a user's choice sends, so
        // the change is handled by this direct call.
        cb_DriveChange();
    }
    if (!runsUnattended())
        return;
    // The count is tested before the road is entered, so that an impossible job ends with a line
    // in the log and not with a question on the screen.
    switch (checkTrackCount(tracks->count())) {
    case TrackCountCheck::Empty:
        refuseCommandLineBurn(burnText("Messages", "OneFile", "Please add at least one file to the list."));
        return;
    case TrackCountCheck::TooMany:
        refuseCommandLineBurn(tooManyTracksText());
        return;
    case TrackCountCheck::Ok:
        break;
    }
    road_->burnFromCommandLine();
}

// --- Capacity and recorder -----------------------------------------------------------

void Tfrm_Main::UpdateDiscUsage()
{
    // The note depends only on the number of rows, so each path that adds or removes tracks has to
    // end up here.
    pnl_Note->setVisible(tracks->count() == 0);
    pnl_Note->centre();
    AudioCapacityTexts texts;
    // A text that has not been loaded from a language file must not replace the default in
    // AudioCapacityTexts, or the label would lose its words.
    if (!str_TotalTime.isEmpty())
        texts.totalTime = str_TotalTime;
    if (!str_Tracks.isEmpty())
        texts.tracks = str_Tracks;
    texts.minAvailable = burnText("Strings", "MinAvailable", "min available");
    texts.minRequired = burnText("Strings", "MinRequired", "min required");
    const AudioDiscUsage u = computeAudioDiscUsage(tracks->rows(), cb_Disc->currentIndex(), texts);
    // The sum is kept in a member, so other code can use it without going through the rows again.
    TotalSeconds = u.totalSeconds;
    compilation::showWheelUsage(prg_Data, u.percent, u.full, u.hint, DiscColor);
    lbl_Free->setText(u.freeText);
    lbl_Total->setText(u.totalText);
    // The new numbers are painted at once, even in the middle of a longer task. Other handlers may
    // run before this returns, so a caller must not hold a reference to a row across the call.
    QCoreApplication::processEvents();
}

void Tfrm_Main::cb_DriveChange()
{
    compilation::changeRecorder(*this, road_->readDisc, 0);
    cb_Drive->update();
}

QString Tfrm_Main::DiscType() const
{
    const engine::TMediumInfo& m = sdk_Burner->MediumInformation();
    // The shared name is worked out first; the audio tool then settles its own name from that, the
    // medium's type code and its size.
    return audioDiscTypeName(ToolMainWindow::DiscType(), m.MediumTypeCode, m.MediumSize);
}

void Tfrm_Main::EjectDisc1Click()
{
    EjectSelectedDisc();
}

// --- Burn road ------------------------------------------------------------------------

void Tfrm_Main::BurnCompilation1Click() { road_->BurnCompilation1Click(); }
// These methods only forward, because the state of a job lives in the road. They need road_, so
// none of them may run before the constructor has created it.
void Tfrm_Main::BeforeBurn() { road_->BeforeBurn(); }
void Tfrm_Main::btn_CancelClick() { road_->btn_CancelClick(); }
void Tfrm_Main::ApplyBurnOptions() { road_->ApplyBurnOptions(); }
bool Tfrm_Main::jobBusy() const { return road_->busy(); }

const shell::ProgressPanel& Tfrm_Main::burnPanel()
{
    // The window is its own progress panel by inheritance, so the reference stays valid as long as
    // the window does.
    return *this;
}

void Tfrm_Main::showProgressPanel(bool progress)
{
    if (!progress) {
        // Going back also clears the log on the screen, so anything still wanted from it must be
        // saved before this is called.
        ShowCompilationPanel();
        return;
    }
    pnl_Project->hide();
    pnl_Process->show();
    // While a job runs, the menus and the toolbar are out of reach, so the user cannot change the
    // list that is being written.
    EnableMainControls(false);
}

void Tfrm_Main::EnableMainControls(bool enabled)
{
    // Disabling a menu also silences the shortcuts of its items: Ctrl+V or Delete does nothing
    // during a job.
    Compilation1->setEnabled(enabled);
    Edit1->setEnabled(enabled);
    Recorder1->setEnabled(enabled);
    Help1->setEnabled(enabled);
    pnl_Toolbar->setVisible(enabled);
}

void Tfrm_Main::ShowCompilationPanel()
{
    ClearLog();
    pnl_Process->hide();
    pnl_Project->show();
    btn_Burn->setEnabled(true);
    // A job may have changed the title, so the window's own one is put back from str_Title.
    setWindowTitle(str_Title);
    // Waiting events are handled while the menus are still disabled and the toolbar is hidden;
    // both come back only afterwards.
    QCoreApplication::processEvents();
    ShowTaskBarStage(TaskBarStage::Reset);
    EnableMainControls(true);
}

// --- Track list ---------------------------------------------------------------------------

bool Tfrm_Main::hasCompilationRows() const
{
    return tracks->count() > 0;
}

void Tfrm_Main::RenumberTracks()
{
    tracks->RenumberTracks();
}

void Tfrm_Main::afterRowsChanged()
{
    // The pair for changes to the whole list: first the numbers in the rows, then the totals and
    // the note for an empty list.
    RenumberTracks();
    UpdateDiscUsage();
}

Selection Tfrm_Main::selectedRows() const
{
    Selection rows;
    for (const QModelIndex& i : fileList->selectionModel()->selectedRows(0))
        rows.push_back(i.row());
    // The selection model makes no promise about the order, so clicking row 4 and then row 1 may
    // give 4, 1. Sorted as 1, 4, front is the topmost and back the lowest row, which the move
    // commands and the single-track commands rely on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void Tfrm_Main::selectRows(const Selection& rows)
{
    // All rows are collected first and selected in one call, so the selection changes once and not
    // row by row. An empty list of rows clears the selection.
    QItemSelection selection;
    for (const int r : rows)
        selection.select(tracks->index(r, 0), tracks->index(r, tracks->columnCount() - 1));
    fileList->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The current row follows to the topmost selected one, so the keyboard continues from there.
    // NoUpdate keeps this step from touching the selection just made.
    if (!rows.empty())
        fileList->selectionModel()->setCurrentIndex(tracks->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

void Tfrm_Main::EnableTrackCommands(bool enabled)
{
    // This sets the whole group alike; limits for single commands, such as no Up for the top row,
    // must be applied after it.
    btn_Remove->setEnabled(enabled);
    btn_Up->setEnabled(enabled);
    btn_Down->setEnabled(enabled);
    Play1->setEnabled(enabled);
    Properties1->setEnabled(enabled);
    Stop1->setEnabled(enabled);
}

void Tfrm_Main::lw_FilesSelectItem()
{
    const Selection selected = selectedRows();
    if (selected.empty()) {
        lbl_Current->clear();
        EnableTrackCommands(false);
        // The current row is dropped too, so no single row stays marked without being selected.
        // NoUpdate leaves the selection alone, and this handler is not started again.
        fileList->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // As long as the language texts are not loaded, the defaults in SelectionTexts stay in use.
    // The first text stands for all three, which are taken together.
    SelectionTexts texts;
    if (!str_Selected.isEmpty())
        texts = {str_Selected, str_Track, str_Tracks2};
    lbl_Current->setText(selectionSummary(tracks->rows(), selected, texts));
    const TrackCommands c = trackCommandsFor(selected, tracks->count());
    // Everything is enabled first, and then Up and Down are set by where the selection lies. In
    // the other order the limits would be lost.
    EnableTrackCommands(true);
    btn_Up->setEnabled(c.up);
    btn_Down->setEnabled(c.down);
}

void Tfrm_Main::btn_UpClick()
{
    const Selection selected = selectedRows();
    // The test is needed even though the button gets disabled, because menus and shortcuts lead
    // here too. With rows 0 and 2 selected nothing moves, since the block as a whole has no room
    // above.
    if (selected.empty() || selected.front() == 0)
        return;
    // moveUp returns the rows' new places, and selecting those lets the user press Up repeatedly
    // on the same tracks. A new order changes no total, so the usage is not computed again.
    selectRows(tracks->moveUp(selected));
    // After a move up there is at least one row below the selection, so Down is possible again. Up
    // ends when row 0 is selected: rows 1 and 2 moved to 0 and 1 switch it off.
    btn_Down->setEnabled(true);
    btn_Up->setEnabled(!fileList->selectionModel()->isRowSelected(0, {}));
    QCoreApplication::processEvents();
}

void Tfrm_Main::btn_DownClick()
{
    const Selection selected = selectedRows();
    // The mirror of the test in btn_UpClick: in a list of five, a selection that contains row 4
    // stays where it is.
    if (selected.empty() || selected.back() == tracks->count() - 1)
        return;
    selectRows(tracks->moveDown(selected));
    btn_Up->setEnabled(true);
    // The last row is asked for after the move; once it is selected, there is nowhere further down
    // to go.
    btn_Down->setEnabled(!fileList->selectionModel()->isRowSelected(tracks->count() - 1, {}));
    QCoreApplication::processEvents();
}

void Tfrm_Main::btn_RemoveClick()
{
    const Selection selected = selectedRows();
    if (selected.empty())
        return;
    tracks->removeSelected(selected);
    // The totals shrink, and the note appears if that was the last track. The buttons follow
    // through the signals for the changed selection or the reset model.
    UpdateDiscUsage();
}

void Tfrm_Main::lw_FilesDragDrop(int targetRow)
{
    // The signal carries only the target, so the rows to move are those selected at the time of
    // the drop. They stay selected at their new places.
    const Selection selected = selectedRows();
    if (selected.empty())
        return;
    selectRows(tracks->dropRows(selected, targetRow));
    QCoreApplication::processEvents();
}

void Tfrm_Main::lw_FilesColumnClick(int column)
{
    Selection selected = selectedRows();
    // The selection is passed by pointer so that it can follow its tracks to their new rows. On
    // false there is nothing to select again and the method ends.
    if (!tracks->sortByColumn(column, &selected))
        return;
    selectRows(selected);
    // The buttons are checked by hand, because sorting can leave the same row numbers selected,
    // and then no selection signal comes.
    const bool first = fileList->selectionModel()->isRowSelected(0, {});
    // The count is tested first, so that an empty list does not lead to a question about row -1.
    const bool last = tracks->count() > 0 && fileList->selectionModel()->isRowSelected(tracks->count() - 1, {});
    if (first) {
        btn_Up->setEnabled(false);
        btn_Down->setEnabled(true);
    }
    if (last) {
        btn_Down->setEnabled(false);
        btn_Up->setEnabled(true);
    }
    // Ctrl+Up and Ctrl+Down belong to these two actions, so they follow the buttons at once and do
    // not wait until the Edit menu is opened.
    TrackUp1->setEnabled(btn_Up->isEnabled());
    TrackDown1->setEnabled(btn_Down->isEnabled());
}

void Tfrm_Main::SelectAll1Click()
{
    fileList->selectAll();
}

void Tfrm_Main::Edit1Click()
{
    const bool rows = tracks->count() > 0;
    const bool selection = !selectedRows().empty();
    // The clipboard is looked at only when the menu opens; changes to it are not watched.
    Paste1->setEnabled(!compilation::GetClipboardFiles().isEmpty());
    SelectAll1->setEnabled(rows);
    Copytracklisttoclipboard1->setEnabled(rows);
    // The button's state stands for "something is selected", as lw_FilesSelectItem keeps it, so
    // the rule is worked out in one place.
    Remove1->setEnabled(btn_Remove->isEnabled());
    Properties1->setEnabled(btn_Remove->isEnabled());
    TrackUp1->setEnabled(btn_Up->isEnabled());
    TrackDown1->setEnabled(btn_Down->isEnabled());
    Play1->setEnabled(selection);
    Stop1->setEnabled(selection);
}

void Tfrm_Main::mnu_PopupPopup()
{
    // The same rules as in Edit1Click, applied to this menu's own actions: a new command needs its
    // line in both methods.
    Paste2->setEnabled(!compilation::GetClipboardFiles().isEmpty());
    SelectAll2->setEnabled(tracks->count() > 0);
    Remove2->setEnabled(btn_Remove->isEnabled());
    Properties2->setEnabled(btn_Remove->isEnabled());
    Play2->setEnabled(btn_Remove->isEnabled());
    Stop2->setEnabled(btn_Remove->isEnabled());
    MoveUp2->setEnabled(btn_Up->isEnabled());
    MoveDown2->setEnabled(btn_Down->isEnabled());
}

void Tfrm_Main::btn_PlayClick()
{
    const Selection selected = selectedRows();
    if (selected.empty())
        return;
    // A track that does not play says nothing.
    audioEngine->play(tracks->row(selected.front())[TrackRow::Source]);
}

void Tfrm_Main::btn_StopClick()
{
    // The engine is asked first, so Stop without a running preview does nothing.
    if (audioEngine->playing())
        audioEngine->stop();
}

void Tfrm_Main::Properties1Click()
{
    const Selection selected = selectedRows();
    if (selected.empty())
        return;
    // With several tracks selected, the topmost one is shown, just as Play plays the topmost one.
    platform::showFileProperties(tracks->row(selected.front())[TrackRow::Source]);
}

void Tfrm_Main::Copytracklisttoclipboard1Click()
{
    // The text covers the whole list, not just the selected rows, although the shortcut is the
    // usual one for copying a selection.
    QGuiApplication::clipboard()->setText(trackListText(tracks->rows()));
}

void Tfrm_Main::NewCompilation1Click()
{
    // An empty list has nothing to lose, so the question is left out.
    if (tracks->count() > 0) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pyrovane"),
                        burnText("v9.4", "Confirm", "Do you want to save your compilation?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("SaveQuestion"));
        // Escape and closing the box count as Cancel, so neither can throw the list away.
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        // Only a clear Yes or No goes on; any other answer leaves the tracks as they are.
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return;
        // A save the user cancels keeps the list: nothing is lost unasked.
        if (answer == QMessageBox::Yes && !SavePlaylist1Click())
            return;
    }
    tracks->clear();
    afterRowsChanged();
}

void Tfrm_Main::btn_AddClick()
{
    compilation::Tfrm_Add dialog(
        [this](const QStringList& paths) {
            // DroppedFiles is how the paths get to AddTracks, which takes no argument, so it must
            // be set before the call. The dialog runs inside this method, so the window captured
            // here outlives it.
            DroppedFiles = paths;
            AddTracks();
        },
        this, audioAddDialogProfile());
    dialog.exec();
}

void Tfrm_Main::btn_EditClick()
{
    const Selection selected = selectedRows();
    // Without a selection the row is -1 and the dialog gets a null track, so only the disc's texts
    // can be edited. With several rows selected, the topmost one is edited.
    const int row = selected.empty() ? -1 : selected.front();
    {
        Tfrm_CDText dialog(row >= 0 ? &tracks->row(row) : nullptr, discText, this);
        if (dialog.exec() == QDialog::Accepted) {
            // The row is written through the model and not through the pointer given to the
            // dialog, so the view learns of the change.
            if (row >= 0)
                tracks->setRow(row, dialog.trackResult());
            discText = dialog.discResult();
        }
    }
    // Both calls also run after Cancel, when they only show the same values again.
    UpdateDiscUsage();
    RenumberTracks();
}

} // namespace pyrovane::audio
