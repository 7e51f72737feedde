/*
 * Drives the compilation window: it builds the controls and menus, shows one folder of the
 * compilation tree as a list and turns user commands into edits of that tree. GlobalNode and
 * str_GlobalPath name the folder shown and must change together, which FillList sees to; an edit
 * changes the tree first, then refills or updates the list, and UpdateDiscUsage recalculates the
 * capacity display where totals may differ. Paths to add arrive in DroppedFiles from a drop, the
 * clipboard, the add dialog or the command line and all pass through AddFiles. StartWithPath runs
 * the same steps for a start with arguments and may go on to burn.
 */
#include "compilation/frm_main.h"

#include "compilation/capacity_wheel.h"
#include "compilation/frm_add.h"
#include "compilation/frm_adding.h"
#include "compilation/frm_input.h"
#include "compilation/frm_properties.h"
#include "compilation/model/compilation_edit.h"
#include "compilation/model/disc_capacity.h"
#include "compilation/model/item_date.h"
#include "compilation/model/item_names.h"
#include "engine/burn_engine.h"
#include "shell/capacity_row.h"
#include "shell/list_note.h"
#include "shell/progress_panel.h"
#include "shell/theme.h"
#include "shell/tool_icons.h"
#include "shell/menu_actions.h"
#include "shell/toolbar_buttons.h"
#include "shell/translation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace pyrovane::compilation {

using shell::Translate;

namespace {

// The three arguments are wrapped as Latin-1 without conversion, so the literals passed here
// should stay plain ASCII; UTF-8 bytes would turn into wrong characters.
QString tr3(const char* section, const char* key, const char* def)
{
    return Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}

// The open and save dialogs of compilation files. Qt's own dialog, so that it
// looks the same on every desktop (and a test can answer it).
void setUpListDialog(QFileDialog& dialog, const char* name, bool save,
                     const QStringList& filters = {QStringLiteral("Pyrovane File List (*.pvfl)")})
{
    dialog.setObjectName(QLatin1String(name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save target need not exist yet, while a list to open must.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // A name typed without a suffix gets this one, so saving as "music" writes music.pvfl.
    dialog.setDefaultSuffix(QStringLiteral("pvfl"));
}

// Colour numbers keep red in the low byte, then green, then blue.
shell::TColor toTColor(const QColor& c)
{
    // Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023. The order is the reverse of
    // QRgb, so QColor::rgb() cannot be used in its place.
    return shell::TColor(c.red()) | (shell::TColor(c.green()) << 8) | (shell::TColor(c.blue()) << 16);
}

// The parent path of a disc path: the text before the last "\", or "\".
QString parentPath(const QString& path)
{
    // For "\Music\Live" the last separator is at 6 and the result is "\Music". For "\Music" it is
    // at 0, and for a text without a separator it is -1; both give the root.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('\\'));
    return cut <= 0 ? QStringLiteral("\\") : path.left(cut);
}

} // namespace

// The sort order is static, so every window of this class shares it and it outlives a single
// window.
int Tfrm_Main::SortColumn = ColName;
bool Tfrm_Main::SortDescending = false;

Tfrm_Main::Tfrm_Main(QWidget* parent) : ToolMainWindow(parent), discLabel_(str_DiscTitle)
{
    setObjectName(QStringLiteral("frm_Main"));
    resize(872, 634);
    setMinimumSize(408, 320);
    buildControls();
    buildMenus();
    // Gives the folder commands a current folder before the first FillList.
    GlobalNode = RootElement();
}

Tfrm_Main::~Tfrm_Main() = default;

// Creates the widgets first and connects the signals last, because several senders, such as
// btn_Burn and cb_Drive, are not created here by name but come from the shared kit. A connection
// made before its sender pointer is set would not work.
void Tfrm_Main::buildControls()
{
    auto* central = new QWidget(this);
    auto* mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    setCentralWidget(central);

    // Toolbar.
    pnl_Toolbar = shell::toolbarPanel(central);
    btn_options = shell::toolbarButton(pnl_Toolbar, "btn_options", "preferences-system", "options.svg");
    btn_Add = shell::toolbarButton(pnl_Toolbar, "btn_Add", "list-add", "add.svg");
    btn_Paste = shell::toolbarButton(pnl_Toolbar, "btn_Paste", "edit-paste", "paste.svg");
    btn_NewFolder = shell::toolbarButton(pnl_Toolbar, "btn_NewFolder", "folder-new", "new-folder.svg");
    btn_Properties = shell::toolbarButton(pnl_Toolbar, "btn_Properties", "document-properties", "properties.svg");
    btn_Remove = shell::toolbarButton(pnl_Toolbar, "btn_Remove", "list-remove", "remove.svg");
    btn_Info = shell::toolbarButton(pnl_Toolbar, "btn_Info", "dialog-information", "info.svg");
    btn_Erase = shell::toolbarButton(pnl_Toolbar, "btn_Erase", "edit-clear", "erase.svg");
    // Nothing is selected at first. From then on lw_FilesSelectItem switches both buttons, and the
    // menus copy their state.
    btn_Properties->setEnabled(false);
    btn_Remove->setEnabled(false);
    shell::layOutToolbar(*this, pnl_Toolbar,
                         {btn_options, nullptr, btn_Add, btn_Paste, nullptr, btn_NewFolder, btn_Properties, nullptr,
                          btn_Remove, nullptr, shell::recorderBox(*this, pnl_Toolbar), nullptr, btn_Info, btn_Erase});
    mainLayout->addWidget(pnl_Toolbar);

    // Compilation panel.
    pnl_Project = new QWidget(central);
    pnl_Project->setObjectName(QStringLiteral("pnl_Project"));
    auto* project = new QVBoxLayout(pnl_Project);
    project->setContentsMargins(0, 0, 0, 0);
    project->setSpacing(0);
    auto* line = new QFrame(pnl_Project);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #E5E5E5;"));
    project->addWidget(line);
    auto* pnl_Top = new QWidget(pnl_Project);
    auto* top = new QHBoxLayout(pnl_Top);
    top->setContentsMargins(6, 6, 6, 6);
    txt_DiscName = new QLineEdit(pnl_Top);
    txt_DiscName->setObjectName(QStringLiteral("txt_DiscName"));
    txt_DiscName->setAlignment(Qt::AlignCenter);
    txt_DiscName->setFixedWidth(160);
    cb_Path = new QComboBox(pnl_Top);
    cb_Path->setObjectName(QStringLiteral("cb_Path"));
    cb_Path->setEditable(false);
    top->addWidget(txt_DiscName);
    top->addWidget(cb_Path, 1);
    project->addWidget(pnl_Top);

    fileList = new FileListView(pnl_Project);
    fileList->setObjectName(QStringLiteral("lw_Files"));
    listModel = new CompilationListModel(fileList);
    fileList->setModel(listModel);
    fileList->header()->setSectionsClickable(true);
    fileList->header()->setSortIndicatorShown(false);
    fileList->header()->setStretchLastSection(false);
    // The Modified column holds the locale's date and long time: wide enough
    // for the longest such text (with room for the sort arrow).
    const QString widestDate = formatItemDate(QDateTime(QDate(2000, 12, 28), QTime(20, 58, 58)));
    const int dateWidth = fileList->fontMetrics().horizontalAdvance(widestDate) + 40;
    // A date text of 170 pixels gives a column of 210; one of 90 would give 130 and is raised to
    // 140. The widths are set after setModel, since the header takes its sections from the model.
    const int widths[] = {360, 140, 200, std::max(140, dateWidth)};
    for (int i = 0; i < 4; ++i)
        fileList->header()->resizeSection(i, widths[i]);
    // Needed for the view to emit customContextMenuRequested, which opens mnu_Popup.
    fileList->setContextMenuPolicy(Qt::CustomContextMenu);
    lw_Files = fileList;
    project->addWidget(fileList, 1);

    cb_FS = new QComboBox;
    cb_FS->setObjectName(QStringLiteral("cb_FS"));
    // The order of these entries is relied on elsewhere: StartWithPath picks 0, 1 or 2 by the
    // compilation type, and capacityFsIndex returns 1 to mean ISO.
    cb_FS->addItems({QStringLiteral("UDF"), QStringLiteral("ISO"), QStringLiteral("ISO+UDF")});
    cb_FS->setCurrentIndex(2);
    cb_FS->setFixedWidth(90);
    const shell::CapacityRow capacity = shell::buildCapacityRow(pnl_Project, DiscColor, cb_FS);
    prg_Data = capacity.prg_Data;
    lbl_Total = capacity.lbl_Total;
    cb_Disc = capacity.cb_Disc;
    lbl_Free = capacity.lbl_Free;
    lbl_Current = capacity.lbl_Current;
    project->addWidget(capacity.Panel2);

    pnl_Note = new shell::ListNote(fileList);
    lbl_Note = pnl_Note->label;
    connect(pnl_Note, &shell::ListNote::clicked, this, &Tfrm_Main::btn_AddClick);
    mainLayout->addWidget(pnl_Project, 1);

    // Progress panel: the kit's controls of the base class placed here.
    static_cast<shell::ProgressPanel&>(*this) = shell::buildProgressPanel(*this, central, true);
    // pnl_Process was set by the assignment above, which overwrites the whole ProgressPanel part
    // of this object. A pointer of that part set earlier would be lost. Both panels sit in the
    // same layout, and ShowCompilationPanel hides one and shows the other.
    mainLayout->addWidget(pnl_Process, 1);

    tmr_Add = new QTimer(this);
    tmr_Add->setSingleShot(true);
    tmr_Add->setInterval(100);

    // Events.
    connect(btn_Burn, &QAbstractButton::clicked, this, [this] { btn_BurnClick(); });
    connect(btn_options, &QToolButton::clicked, this, [this] { Options1Click(); });
    connect(btn_Add, &QToolButton::clicked, this, &Tfrm_Main::btn_AddClick);
    connect(btn_Paste, &QToolButton::clicked, this, &Tfrm_Main::Paste1Click);
    connect(btn_NewFolder, &QToolButton::clicked, this, &Tfrm_Main::btn_NewFolderClick);
    connect(btn_Properties, &QToolButton::clicked, this, &Tfrm_Main::Properties1Click);
    connect(btn_Remove, &QToolButton::clicked, this, &Tfrm_Main::btn_RemoveClick);
    connect(btn_Info, &QToolButton::clicked, this, [this] { btn_InfoClick(); });
    connect(btn_Erase, &QToolButton::clicked, this, [this] { btn_EraseClick(); });
    connect(cb_Drive, &QComboBox::activated, this, [this] { cb_DriveChange(); });
    connect(txt_DiscName, &QLineEdit::textChanged, this, &Tfrm_Main::txt_DiscNameChange);
    // activated is emitted for a choice by the user and not for setCurrentIndex. FillList can
    // therefore set the entry of cb_Path without coming back here through cb_PathSelect.
    connect(cb_Path, &QComboBox::activated, this, &Tfrm_Main::cb_PathSelect);
    // Unlike activated, currentIndexChanged also follows changes made by the program, so a disc
    // size chosen from the inserted medium updates the display without a further call.
    connect(cb_Disc, &QComboBox::currentIndexChanged, this, [this] { UpdateDiscUsage(); });
    connect(cb_FS, &QComboBox::currentIndexChanged, this, [this] { UpdateDiscUsage(); });
    connect(prg_Data, &shell::TProgressWheel::clicked, this, [this] {
        if (shell::pickWheelColor(prg_Data, this)) {
            // The wheel holds the colour just picked. It is copied to DiscColor because
            // UpdateDiscUsage paints with that value.
            DiscColor = toTColor(prg_Data->ColorDoneMax());
            UpdateDiscUsage();
        }
    });
    connect(fileList->header(), &QHeaderView::sectionClicked, this, &Tfrm_Main::lw_FilesColumnClick);
    connect(fileList, &QAbstractItemView::doubleClicked, this, [this] { lw_FilesDblClick(); });
    connect(fileList, &FileListView::enterPressed, this, &Tfrm_Main::lw_FilesDblClick);
    connect(fileList, &FileListView::backspacePressed, this, &Tfrm_Main::btn_ParentClick);
    connect(fileList, &FileListView::filesDropped, this, &Tfrm_Main::drop_ListDrop);
    connect(fileList, &FileListView::rowsDropped, this, &Tfrm_Main::lw_FilesDragDrop);
    // The view needs an answer for a row while dragging, so this is a function that returns a
    // value rather than a signal.
    fileList->acceptRowDrop = [this](int row) { return lw_FilesDragOver(row); };
    // setModel gives the view a new selection model, so this connection must come after it and
    // would have to be made again if the model were replaced.
    connect(fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfrm_Main::lw_FilesSelectItem);
    // A model reset drops the selection without a selectionChanged signal. Without this connection
    // the buttons and lbl_Current would keep the state of rows that are gone.
    connect(listModel, &QAbstractItemModel::modelReset, this, &Tfrm_Main::lw_FilesSelectItem);
    connect(fileList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The items are enabled or disabled before the menu appears, so they match the present
        // selection and clipboard.
        mnu_PopupPopup();
        mnu_Popup->popup(fileList->viewport()->mapToGlobal(at));
    });
    connect(tmr_Add, &QTimer::timeout, this, &Tfrm_Main::tmr_AddTimer);
    connect(btn_Advance, &QPushButton::clicked, this, &Tfrm_Main::btn_AdvanceClick);
}

// Creates the menus without their captions, which TranslateMain sets. Handlers are wrapped in
// lambdas, and an Edit menu command and its twin in the pop-up menu call the same method.
void Tfrm_Main::buildMenus()
{
    const auto act = shell::menuAction;
    const shell::CompilationMenu compilation = shell::addCompilationMenu(
        *this, [this] { btn_BurnClick(); }, [this] { NewCompilation1Click(); }, [this] { LoadFileList1Click(); }, [this] { SaveFileList1Click(); });
    Compilation1 = compilation.Compilation1;
    Burn1 = compilation.Burn1;
    New1 = compilation.New1;
    Open1 = compilation.Open1;
    Save1 = compilation.Save1;
    Options1 = compilation.Options1;
    ReturntoWelcomeScreen1 = compilation.ReturntoWelcomeScreen1;
    Exit1 = compilation.Exit1;

    Edit1 = menuBar()->addMenu(QString());
    // Refreshes the enabled state each time the menu opens. A shortcut key does not open the menu,
    // so the handlers for renaming, removing and properties check the selection again themselves.
    connect(Edit1, &QMenu::aboutToShow, this, &Tfrm_Main::Edit1Click);
    AddFiles2 = act(Edit1, "AddFiles2", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { btn_AddClick(); });
    Paste1 = act(Edit1, "Paste1", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste1Click(); });
    Edit1->addSeparator();
    SelectAll1 = act(Edit1, "SelectAll1", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll1Click(); });
    Edit1->addSeparator();
    NewFolder1 = act(Edit1, "NewFolder1", QKeySequence(Qt::Key_Insert), [this] { btn_NewFolderClick(); });
    Rename1 = act(Edit1, "Rename1", QKeySequence(Qt::Key_F2), [this] { btn_RenameClick(); });
    Properties1 = act(Edit1, "Properties1", QKeySequence(Qt::Key_F4), [this] { Properties1Click(); });
    Edit1->addSeparator();
    Remove1 = act(Edit1, "Remove1", QKeySequence(Qt::Key_Delete), [this] { btn_RemoveClick(); });

    Recorder1 = menuBar()->addMenu(QString());
    Surveon1 = act(Recorder1, "Surveon1", QKeySequence(Qt::Key_F5), [this] { btn_InfoClick(); });
    EjectDisc1 = act(Recorder1, "EjectDisc1", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { EjectDisc1Click(); });
    Refresh1 = act(Recorder1, "Refresh1", QKeySequence(), [this] { btn_RefreshClick(); });
    Blankara1 = act(Recorder1, "Blankara1", QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { btn_EraseClick(); });
    Recorder1->addSeparator();
    Closesession1 = act(Recorder1, "Closesession1", QKeySequence(), [this] { Closesession1Click(); });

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
    AddFiles1 = popupAct("AddFiles1", QKeySequence(Qt::CTRL | Qt::Key_D), [this] { btn_AddClick(); });
    Paste2 = popupAct("Paste2", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste1Click(); });
    mnu_Popup->addSeparator();
    SelectAll2 = popupAct("SelectAll2", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SelectAll1Click(); });
    mnu_Popup->addSeparator();
    NewFolder2 = popupAct("NewFolder2", QKeySequence(Qt::Key_Insert), [this] { btn_NewFolderClick(); });
    Rename2 = popupAct("Rename2", QKeySequence(Qt::Key_F2), [this] { btn_RenameClick(); });
    Properties2 = popupAct("Properties2", QKeySequence(Qt::Key_F4), [this] { Properties1Click(); });
    mnu_Popup->addSeparator();
    Remove2 = popupAct("Remove2", QKeySequence(Qt::Key_Delete), [this] { btn_RemoveClick(); });
}

// --- Captions ------------------------------------------------------------------

void Tfrm_Main::TranslateMain()
{
    // Sets every caption in one go and also fills the str_ members from which later texts are put
    // together, such as the selection line and the capacity texts. It uses the menu actions and
    // the controls, so buildControls and buildMenus must have run.
    Compilation1->setTitle(tr3("Menus", "Compilation", "Compilation"));
    Burn1->setText(tr3("v2.3.0", "Burn", "Burn"));
    New1->setText(tr3("Menus", "NewCompilation", "New compilation"));
    Open1->setText(tr3("v2.2", "Load", "Load file list..."));
    Save1->setText(tr3("v2.2", "Save", "Save file list..."));
    Options1->setText(tr3("v2.3.3", "Options", "Options"));
    ReturntoWelcomeScreen1->setText(tr3("Menus", "WelcomeScreen", "Return to Welcome Screen"));
    Exit1->setText(tr3("Menus", "Exit", "Exit"));
    Edit1->setTitle(tr3("v3.0", "Edit", "Edit"));
    AddFiles2->setText(tr3("v3.0", "AddFiles", "Add files"));
    Paste1->setText(tr3("Menus", "Paste", "Paste"));
    // Twins in the pop-up menu copy the caption of the Edit menu item, so both stay the same in
    // each language.
    Paste2->setText(Paste1->text());
    SelectAll1->setText(tr3("Menus", "SelectAll", "Select all"));
    SelectAll2->setText(SelectAll1->text());
    NewFolder1->setText(tr3("Captions", "NewFolder", "New folder"));
    NewFolder2->setText(NewFolder1->text());
    Rename1->setText(tr3("Captions", "Rename", "Rename"));
    Rename2->setText(Rename1->text());
    Properties1->setText(tr3("v2.1.2", "Properties2", "Properties"));
    Properties2->setText(Properties1->text());
    Remove1->setText(tr3("Buttons", "Remove", "Remove"));
    Remove2->setText(Remove1->text());
    // Not copied from AddFiles2, as this caption gets three dots at its end.
    AddFiles1->setText(tr3("v3.0", "AddFiles", "Add files") + QStringLiteral("..."));
    Recorder1->setTitle(tr3("Menus", "Recorder", "Recorder"));
    Surveon1->setText(tr3("v2.3.0", "Surveon", "Surveon"));
    EjectDisc1->setText(tr3("Menus", "Eject", "Eject disc"));
    Refresh1->setText(tr3("Captions3", "Refresh", "Refresh"));
    Blankara1->setText(tr3("v3.0", "Erase", "Blankara"));
    Help1->setTitle(tr3("Menus", "Help", "Help"));
    Help2->setText(Help1->title());
    About1->setText(tr3("Welcome Hints", "About", "About"));

    btn_Burn->setToolTip(tr3("Menus", "Burn", "Burn (Ctrl+B)"));
    btn_options->setToolTip(tr3("v2.3.3", "Options", "Options") + QStringLiteral(" (F10)"));
    btn_Add->setToolTip(tr3("v3.0", "AddFiles", "Add files") + QStringLiteral(" (Ctrl+D)"));
    btn_Paste->setToolTip(tr3("Menus", "Paste", "Paste") + QStringLiteral(" (Ctrl+V)"));
    btn_NewFolder->setToolTip(tr3("v3.0", "MakeFolder", "Make folder") + QStringLiteral(" (Ins)"));
    btn_Properties->setToolTip(tr3("v2.1.2", "Properties2", "Properties") + QStringLiteral(" (F4)"));
    btn_Remove->setToolTip(tr3("Buttons", "Remove", "Remove") + QStringLiteral(" (Del)"));
    btn_Info->setToolTip(tr3("v2.3.0", "Surveon", "Surveon") + QStringLiteral(" (F5)"));
    btn_Erase->setToolTip(tr3("v3.0", "Erase", "Blankara") + QStringLiteral(" (Ctrl+Del)"));

    btn_Burn->setText(tr3("v2.3.0", "Burn", "Burn"));
    btn_Cancel->setText(tr3("Buttons", "Cancel", "Cancel"));
    btn_Advance->setText(tr3("v2.2", "Advance", "Advance"));
    lbl_Note->setText(tr3("v3.0", "ClickFiles", "Click here to add files"));
    chk_Verify->setText(tr3("v6.0", "Prooflin", "Prooflin"));
    chk_ShutDown->setText(tr3("v8.9", "Shutdown", "Shutdown when done"));
    lbl_DiscProgress->setText(tr3("Captions", "DiscProgress", "Disc progress:"));
    lbl_TimeElapsed->setText(tr3("Strings", "Elapsed", "Time elapsed:"));
    lbl_TimeRemaining->setText(tr3("v3.0", "Remaining", "Time remaining:"));
    lbl_Buffer->setText(tr3("v3.0", "Buffer", "Buffer") + QStringLiteral(":"));

    listModel->setColumnTitles({tr3("Captions2", "DataColumn1", "Name"), tr3("Captions2", "DataColumn2", "Size"),
                                tr3("Captions2", "DataColumn3", "Type"), tr3("Captions2", "DataColumn4", "Modified")});

    str_Disc = tr3("Menus", "Disc", "Disc");
    str_Checked = tr3("Strings2", "Checked", "files checked");
    str_Verify = tr3("Strings2", "VerifyFile", "Verifying file:");
    str_Files = tr3("Strings", "Files", "Files:");
    str_Folders = tr3("Strings", "Folders", "Folders:");
    str_Bytes = tr3("Strings2", "Bytes", "bytes");
    str_KB = tr3("Strings2", "KB", "KB");
    str_MB = tr3("Strings2", "MB", "MB");
    str_GB = tr3("Strings2", "GB", "GB");
    str_Closing = tr3("Messages", "ClosingTrack", "Closing track");
    str_Written = tr3("Strings", "Written", "MB written");
    str_BurnStart = tr3("Strings", "BurnStart", "Burn process started");
    str_TestStart = tr3("Strings", "TestStart", "Simulate process started");
    str_OF = tr3("Strings", "Of", "of");
    str_Selected = tr3("Strings", "Selected", "Selected:");
    str_KBS = tr3("Strings", "KBS", "KB/s");
    str_Processing = tr3("Strings", "Processing", "Processing");
    str_TotalTime = tr3("Strings", "TotalTime", "Total time:");
    str_Cancelling = tr3("Strings", "Cancelling", "Cancelling");
    str_Max = QStringLiteral("max.");
}

// Prepares the window for being shown. The units are read first because the disc sizes are named
// with them, before TranslateMain runs; str_Files and str_Folders are used only after it.
void Tfrm_Main::FormShowTool()
{
    str_Files1 = tr3("v8.0", "files", "files");
    str_MB = tr3("Strings2", "MB", "MB");
    str_GB = tr3("Strings2", "GB", "GB");
    // clear() and addItems() change the current index, and each change would run UpdateDiscUsage
    // on a half-filled box.
    cb_Disc->blockSignals(true);
    cb_Disc->clear();
    cb_Disc->addItems(discSizeItems());
    cb_Disc->blockSignals(false);
    Closesession1->setText(tr3("v14.1", "CloseSession", "Close session"));
    // Done with signals on again. The box stands at 0 after filling, so a first index of 1 is a
    // change and updates the capacity display, while 0 is none.
    cb_Disc->setCurrentIndex(firstDiscIndex());
    cb_FS->setVisible(showsFileSystemChoice());
    setWindowTitle(windowCaption());
    raise();
    TranslateMain();
    lbl_Current->clear();
    lbl_Total->setText(tr3("v11.1", "SizeonDisc", "Size on disc:") + QStringLiteral(" 0 ") + str_MB
                       + QStringLiteral(" (") + str_Files + QStringLiteral(" 0, ") + str_Folders
                       + QStringLiteral(" 0)"));
    lbl_Free->clear();
    ShowSortArrow(fileList->header(), ColName, false);
    shell::applyThemeToCapacity(prg_Data, pnl_Note, programFolderPath(), Theme);
    // Comes last, when the column titles and the sort settings are in place, and shows the folder
    // that str_GlobalPath names.
    FillList(str_GlobalPath);
}

QStringList Tfrm_Main::discSizeItems() const
{
    // The position in this list is what capacityDiscIndex passes to computeDiscUsage as the disc,
    // so the entries must keep the order that discSizeName uses.
    QStringList items;
    for (int i = 0; i < 7; ++i)
        items << discSizeName(i, str_MB, str_GB);
    return items;
}

int Tfrm_Main::firstDiscIndex() const
{
    // A boot disc starts with the first size of the box, other types with the second.
    return CompilationType == QLatin1String("BOOT") ? 0 : 1;
}

QString Tfrm_Main::windowCaption() const
{
    const QString caption = CompilationType == QLatin1String("BOOT") ? tr3("v3.0", "BootDisc2", "Boot Disc")
                                                                     : tr3("v3.0", "Filbrook", "Filbrook");
    return caption + QStringLiteral(" - ") + QStringLiteral("Pyrovane Premium");
}

bool Tfrm_Main::showsFileSystemChoice() const
{
    return CompilationType != QLatin1String("BOOT");
}

int Tfrm_Main::capacityDiscIndex() const
{
    // An empty box reports -1, which would be no valid disc index, so it counts as the first
    // entry.
    return std::max(0, cb_Disc->currentIndex());
}

int Tfrm_Main::capacityFsIndex() const
{
    // A boot disc is written as ISO 9660 whatever the hidden box holds.
    return CompilationType == QLatin1String("BOOT") ? 1 : cb_FS->currentIndex();
}

void Tfrm_Main::ApplyDiscColor()
{
    // prg_Data is null until buildControls has run; UpdateDiscUsage would then use controls that
    // do not exist.
    if (prg_Data != nullptr)
        UpdateDiscUsage();
}

// --- The compilation --------------------------------------------------------

void Tfrm_Main::resetPathHistory()
{
    // cb_Path holds the folders visited so far. The root is put back as entry 0, and cb_PathSelect
    // relies on finding it there.
    cb_Path->clear();
    cb_Path->addItem(QStringLiteral("\\"));
    cb_Path->setCurrentIndex(0);
}

void Tfrm_Main::ResetCompilation()
{
    // Resets the data and the path box but not the list. The rows still carry handles into the
    // former tree, so a caller has to run FillList before anything uses them, as NewCompilation
    // and StartWithPath do.
    lw_ToDo.clear();
    cb_FS->setEnabled(true);
    str_GlobalPath = QStringLiteral("\\");
    str_MultiLabel.clear();
    resetPathHistory();
    xml_Compilation.NewCompilation();
    // Taken after NewCompilation() so that GlobalNode belongs to the new tree and not to the one
    // it replaced.
    GlobalNode = RootElement();
    MultiDVD = Multisession = SuccessImport = NewSession = false;
    // -1 means that no session is to be imported.
    SessionToImport = -1;
    int_UsedOnDisc = 0;
}

void Tfrm_Main::NewCompilation()
{
    if (sdk_Burner != nullptr)
        sdk_Burner->ClearAll();
    ResetCompilation();
    FillList(str_GlobalPath);
    // The flag works once: it spares this call the drive refresh and is cleared, so the next new
    // compilation refreshes the drive again.
    if (bool_SkipDriveRefresh)
        bool_SkipDriveRefresh = false;
    else
        cb_DriveChange();
    QCoreApplication::processEvents();
    // FillList does not touch the capacity display, so the emptied totals are shown by this call.
    UpdateDiscUsage();
}

bool Tfrm_Main::askToSaveFirst()
{
    // Returns whether the caller may go on. With no rows there is nothing to save: a subfolder
    // shows at least its parent row, so an empty list means that the root is shown and holds
    // nothing.
    if (listModel->rowCount() == 0)
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pyrovane"),
                    tr3("v9.4", "Confirm", "Do you want to save your compilation?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveQuestion"));
    const int answer = box.exec();
    // Cancel and a box closed without a button both stop the caller. No goes on without saving.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return false;
    // A save dialog cancelled after Yes still goes on.
    if (answer == QMessageBox::Yes)
        SaveFileList1Click();
    return true;
}

// Counts the rows shown, which is enough to tell whether the compilation is empty, as an open
// subfolder has its parent row and is itself an item.
bool Tfrm_Main::hasCompilationRows() const { return listModel->rowCount() > 0; }

void Tfrm_Main::NewCompilation1Click()
{
    if (!askToSaveFirst())
        return;
    NewCompilation();
}

bool Tfrm_Main::SaveFileList1Click()
{
    // The menu text serves as the title without its dots, so "Save file list..." becomes "Save
    // file list".
    QFileDialog dlg_SaveFileList(this, Save1->text().remove(QStringLiteral("...")));
    setUpListDialog(dlg_SaveFileList, "dlg_SaveFileList", true);
    // False is returned for a cancelled dialog as well as for a failed write; true means that the
    // file was written.
    if (dlg_SaveFileList.exec() != QDialog::Accepted || dlg_SaveFileList.selectedFiles().isEmpty())
        return false;
    const QString fileName = dlg_SaveFileList.selectedFiles().first();
    if (fileName.isEmpty())
        return false;
    // The returned value is empty on success and holds the reason otherwise. The label is passed
    // along because it lives in the edit box; LoadCompilation reads it back from the name
    // attribute of the root.
    if (const auto error = xml_Compilation.SaveCompilation(fileName, txt_DiscName->text())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"),
                        fileName + QStringLiteral("\n\n") + *error, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("SaveError"));
        box.exec();
        return false;
    }
    return true;
}

void Tfrm_Main::LoadFileList1Click()
{
    // Opening replaces the compilation, so it gets the question of New.
    if (!askToSaveFirst())
        return;
    QFileDialog dlg_LoadFileList(this, Open1->text().remove(QStringLiteral("...")));
    // The filters come from listFileFilters() rather than the default, so opening can offer other
    // file types than saving.
    setUpListDialog(dlg_LoadFileList, "dlg_LoadFileList", false, listFileFilters());
    if (dlg_LoadFileList.exec() != QDialog::Accepted || dlg_LoadFileList.selectedFiles().isEmpty())
        return;
    const QString fileName = dlg_LoadFileList.selectedFiles().first();
    if (QFileInfo::exists(fileName))
        openListFile(fileName);
}

QStringList Tfrm_Main::listFileFilters() const
{
    return {QStringLiteral("Pyrovane File List (*.pvfl)")};
}

// Returns true when the list was loaded and shown. A file that does not exist gives false without
// a message, while one that fails to load is reported first. In both cases the method returns
// before it resets the session flags, the path and the list.
bool Tfrm_Main::LoadCompilation(const QString& FileName)
{
    if (!QFileInfo::exists(FileName))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto error = xml_Compilation.LoadCompilation(FileName);
    // Restored before the error is reported, so that a message box does not appear under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (error) {
        ReportJobMessage(tr3("v9.4", "LoadError", "The file list could not be loaded:") + QStringLiteral("\n")
                             + FileName + QStringLiteral("\n\n") + *error,
                         JobMessageRole::Failure, QMessageBox::Critical, QStringLiteral("LoadError"));
        return false;
    }
    // The loaded compilation is a new one: nothing of a continued disc or
    // its change list may be replayed onto the disc with it.
    lw_ToDo.clear();
    MultiDVD = Multisession = SuccessImport = NewSession = false;
    SessionToImport = -1;
    int_UsedOnDisc = 0;
    str_MultiLabel.clear();
    cb_FS->setEnabled(true);
    // The engine may still hold the session of an earlier continued disc. Clearing the flags of
    // this window alone would leave it set there.
    if (sdk_Burner != nullptr)
        sdk_Burner->SetSessionToContinue(-1);
    str_GlobalPath = QStringLiteral("\\");
    resetPathHistory();
    // The handle is taken from the tree as loaded. It must be renewed before FillList, as the
    // former node belongs to the replaced compilation.
    GlobalNode = RootElement();
    // Setting the text also emits textChanged, so discLabel_ learns of the loaded label through
    // txt_DiscNameChange.
    txt_DiscName->setText(CompilationTree::attr(RootElement(), "name"));
    FillList(QStringLiteral("\\"));
    UpdateDiscUsage();
    return true;
}

// --- Disc label and capacity ------------------------------------------------

void Tfrm_Main::PrepareDiscLabel()
{
    // Expands the label for the present time and copy number. The setText comes back through
    // txt_DiscNameChange whenever the text differs, so discLabel_ is told of its own expansion
    // too.
    txt_DiscName->setText(discLabel_.expand(QDateTime::currentDateTime(), int_Copy));
}

// textChanged is emitted for typing as well as for setText, so this runs for labels set by the
// program too.
void Tfrm_Main::txt_DiscNameChange() { discLabel_.textEdited(txt_DiscName->text()); }

CapacityTexts Tfrm_Main::capacityTexts() const
{
    CapacityTexts texts;
    texts.freeSpace = tr3("Captions3", "Free", "Free space:");
    texts.mbRequired = tr3("Strings2", "MBRequired", "MB required");
    texts.sizeOnDisc = tr3("v11.1", "SizeonDisc", "Size on disc:");
    // The str_ members are empty until TranslateMain has run. The fixed texts keep the capacity
    // line readable if it is updated before that.
    texts.mb = str_MB.isEmpty() ? QStringLiteral("MB") : str_MB;
    texts.gb = str_GB.isEmpty() ? QStringLiteral("GB") : str_GB;
    texts.files = str_Files.isEmpty() ? QStringLiteral("Files:") : str_Files;
    texts.folders = str_Folders.isEmpty() ? QStringLiteral("Folders:") : str_Folders;
    return texts;
}

void Tfrm_Main::UpdateDiscUsage()
{
    // The note inviting to add files is shown when the list has no rows. An empty subfolder still
    // has its parent row, so the note stays hidden there.
    pnl_Note->setVisible(listModel->rowCount() == 0);
    pnl_Note->centre();
    CapacityInput in;
    // The totals are those of the whole compilation and not of the folder shown, so moving between
    // folders does not call for an update.
    in.totalSize = xml_Compilation.int_TotalSize;
    in.totalFiles = xml_Compilation.int_TotalFiles;
    in.totalFolders = xml_Compilation.int_TotalFolders;
    in.usedOnDisc = int_UsedOnDisc;
    in.discIndex = capacityDiscIndex();
    in.fsIndex = capacityFsIndex();
    const DiscUsage u = computeDiscUsage(in, capacityTexts());
    showWheelUsage(prg_Data, u.percent, u.full, u.hint, DiscColor);
    lbl_Free->setText(u.freeText);
    lbl_Total->setText(u.sizeText);
}

// --- The file list ------------------------------------------------------------

void Tfrm_Main::FillList(const QString& Dir)
{
    // Shows the folder Dir: it finds the node, builds and sorts the rows, hands them to the model
    // and brings cb_Path in line. This is where GlobalNode and str_GlobalPath are set together.
    // Edits call it with the current path to refresh the list, since the old rows may point to
    // nodes that were moved or removed. The capacity display is left to the caller.
    fileList->clearSelection();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The root needs no search and is handled below, together with a path that was not found.
    if (Dir != QLatin1String("\\")) {
        str_GlobalPath = Dir;
        GlobalNode = CompilationTree::FindGlobalNode(RootElement(), Dir);
    }
    if (Dir == QLatin1String("\\") || !GlobalNode) {
        // A path that names no folder any more shows the root rather than
        // leaving the list without a folder.
        str_GlobalPath = QStringLiteral("\\");
        GlobalNode = RootElement();
    }
    std::vector<CompilationRow> rows = rowsOf(GlobalNode, xml_Compilation.countsImportedBytes);
    sortRows(rows, SortColumn, SortDescending);
    // The parent row goes in after sorting so that it stays row 0 for any column and direction.
    // lw_FilesSelectItem looks for it there. The root has no parent and gets no such row.
    if (str_GlobalPath != QLatin1String("\\"))
        rows.insert(rows.begin(), makeParentRow());
    listModel->setRows(std::move(rows));
    // Each path is entered in the box once: a known one is reused, a new one is appended. After
    // visits to the root, "\A" and the root again there are two entries.
    int found = -1;
    for (int i = 0; i < cb_Path->count(); ++i)
        if (cb_Path->itemText(i) == str_GlobalPath) {
            found = i;
            break;
        }
    if (found < 0) {
        cb_Path->addItem(str_GlobalPath);
        found = cb_Path->count() - 1;
    }
    cb_Path->setCurrentIndex(found);
    lbl_Current->clear();
    // Pairs with setOverrideCursor above. Override cursors are stacked, so a return placed between
    // the two would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
}

// Returns copies of the selected items in list order, without the parent row. As copies they stay
// usable while an edit changes the model.
std::vector<CompilationRow> Tfrm_Main::selectedRows() const
{
    QModelIndexList indexes = fileList->selectionModel()->selectedRows(0);
    // The selection model gives the rows in the order of selection, not from top to bottom.
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<CompilationRow> rows;
    for (const QModelIndex& i : indexes)
        if (!listModel->row(i.row()).isParentRow)
            rows.push_back(listModel->row(i.row()));
    return rows;
}

// Returns the topmost selected row or -1. Unlike selectedRows it can return the parent row, so
// callers that edit an item have to test isParentRow.
int Tfrm_Main::firstSelectedRow() const
{
    int first = -1;
    for (const QModelIndex& i : fileList->selectionModel()->selectedRows(0))
        if (first < 0 || i.row() < first)
            first = i.row();
    return first;
}

// Sets the Remove and Properties buttons and the text about the selection. It runs for a changed
// selection and after a model reset, and the menus take their state from these buttons.
void Tfrm_Main::lw_FilesSelectItem()
{
    lbl_Current->clear();
    QItemSelectionModel* sel = fileList->selectionModel();
    const QModelIndexList indexes = sel->selectedRows(0);
    if (indexes.isEmpty()) {
        btn_Remove->setEnabled(false);
        btn_Properties->setEnabled(false);
        return;
    }
    const bool parentFirst = listModel->rowCount() > 0 && listModel->row(0).isParentRow;
    // The parent row on its own may stay selected, so that Enter can open it, but it cannot be
    // removed and has no properties.
    if (indexes.size() == 1 && parentFirst && indexes.first().row() == 0) {
        btn_Remove->setEnabled(false);
        btn_Properties->setEnabled(false);
        return;
    }
    // Once other rows are selected too, for instance by Select all, the parent row is taken out of
    // the selection.
    if (parentFirst && sel->isRowSelected(0, QModelIndex())) {
        // Without the blocker the deselection would call this method again. The view does not hear
        // of the change either, which is why its viewport is repainted by hand below.
        const QSignalBlocker block(sel);
        sel->select(listModel->index(0, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        fileList->viewport()->update();
    }
    std::int64_t bytes = 0, files = 0, folders = 0;
    for (const CompilationRow& r : selectedRows()) {
        bytes += r.bytes;
        (r.isFile ? files : folders) += 1;
    }
    QString text = str_Selected + QLatin1Char(' ');
    // Two files and one folder end the text with "(Files: 2, Folders: 1)". With files alone or
    // folders alone just that part is written.
    if (bytes != 0 || files != 0 || folders != 0) {
        text += kbOrMbText(bytes, str_KB, str_MB);
        text += QStringLiteral(" (");
        if (files == 0)
            text += str_Folders + QLatin1Char(' ') + QString::number(folders);
        else if (folders != 0)
            text += str_Files + QLatin1Char(' ') + QString::number(files) + QStringLiteral(", ") + str_Folders
                + QLatin1Char(' ') + QString::number(folders);
        else
            text += str_Files + QLatin1Char(' ') + QString::number(files);
        text += QLatin1Char(')');
    }
    lbl_Current->setText(text);
    btn_Remove->setEnabled(true);
    btn_Properties->setEnabled(true);
}

void Tfrm_Main::lw_FilesColumnClick(int column)
{
    // Starting from Name ascending, a click on Name gives descending; a click on Size then gives
    // Size ascending.
    if (column == SortColumn) {
        SortDescending = !SortDescending;
    } else {
        SortDescending = false;
        SortColumn = column;
    }
    ShowSortArrow(fileList->header(), column, SortDescending);
    listModel->sort(SortColumn, SortDescending);
}

// Makes the row of the element the current and sole selected one and scrolls to it. An element
// that is not in the list changes nothing, so callers must refill the list first when the element
// is new or in another folder.
void Tfrm_Main::selectElementRow(pugi::xml_node element, bool focus)
{
    const int row = listModel->rowOf(element);
    if (row < 0)
        return;
    const QModelIndex index = listModel->index(row, 0);
    fileList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fileList->scrollTo(index);
    if (focus)
        fileList->setFocus();
}

void Tfrm_Main::openSourceFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Opens the topmost selected row: the parent row goes up a folder, a folder is entered, and a file
// is handed to the desktop. Enter in the list arrives here too, so the method goes by the
// selection and not by a clicked index.
void Tfrm_Main::lw_FilesDblClick()
{
    const int first = firstSelectedRow();
    if (first < 0)
        return;
    // A copy, as FillList below replaces the rows of the model.
    const CompilationRow row = listModel->row(first);
    if (row.isParentRow) {
        const QString left = str_GlobalPath.mid(str_GlobalPath.lastIndexOf(QLatin1Char('\\')) + 1);
        // Kept before FillList changes GlobalNode. The folder just left is then selected in its
        // parent's list, so the user does not lose the place.
        const pugi::xml_node leftNode = GlobalNode;
        const bool hadFocus = fileList->hasFocus();
        FillList(parentPath(str_GlobalPath));
        (void)left;
        selectElementRow(leftNode, hadFocus);
        return;
    }
    if (!row.isFile) {
        FillList(row.path);
        return;
    }
    // Only a local file that this compilation added is opened, and only as a
    // file address: an imported item's path is a disc path, and a path from a
    // loaded file list may name anything.
    if (row.imported() || row.path.isEmpty())
        return;
    // A relative path would depend on the working directory, and a path to a folder is no file to
    // open; both are passed over without a message.
    const QFileInfo source(row.path);
    if (source.isAbsolute() && source.isFile())
        openSourceFile(source.absoluteFilePath());
}

void Tfrm_Main::btn_ParentClick()
{
    // The root has no parent. From "\Music\Live" one step leads to "\Music" and the next to the
    // root.
    if (str_GlobalPath == QLatin1String("\\"))
        return;
    FillList(parentPath(str_GlobalPath));
}

void Tfrm_Main::cb_PathSelect(int index)
{
    const QString entry = cb_Path->itemText(index);
    // Choosing the folder already shown would rebuild the list and drop the selection for nothing.
    if (entry == str_GlobalPath)
        return;
    // Entries are plain texts and are not updated by edits here, so a folder renamed or removed
    // since its visit may still be listed. It is looked up first; FillList alone would fall back
    // to the root but leave the dead entry in the box.
    const pugi::xml_node node = entry == QLatin1String("\\") ? RootElement()
                                                              : CompilationTree::FindGlobalNode(RootElement(), entry);
    if (node) {
        FillList(entry);
        return;
    }
    // Entry 0 is the root put there by resetPathHistory. It never comes to this point, since its
    // node is taken straight from RootElement.
    cb_Path->removeItem(index);
    cb_Path->setCurrentIndex(0);
    FillList(QStringLiteral("\\"));
}

// Tells whether the dragged selection may be dropped on the row. The view asks this through
// acceptRowDrop, and lw_FilesDragDrop asks again before it moves anything. The target must be a
// folder or the parent row, the parent row itself cannot be dragged, and an item imported from a
// disc being continued has to stay where it is.
bool Tfrm_Main::lw_FilesDragOver(int targetRow) const
{
    const int first = firstSelectedRow();
    if (first < 0 || targetRow < 0 || targetRow >= listModel->rowCount())
        return false;
    const CompilationRow& dragged = listModel->row(first);
    return !dragged.isParentRow && (!continuesDiscs() || !dragged.imported())
        && !listModel->row(targetRow).isFile;
}

void Tfrm_Main::lw_FilesDragDrop(int targetRow)
{
    if (!lw_FilesDragOver(targetRow))
        return;
    const CompilationRow& target = listModel->row(targetRow);
    // A drop on the parent row moves the items up into the folder above the one shown.
    const pugi::xml_node folder = target.isParentRow ? GlobalNode.parent() : target.element;
    std::vector<pugi::xml_node> items;
    // The target can be part of the selection. Leaving it out keeps a folder from being moved into
    // itself.
    for (const CompilationRow& r : selectedRows())
        if (r.element != target.element)
            items.push_back(r.element);
    moveItems(items, folder);
    // target refers to a row inside the model and must not be used after this call.
    FillList(str_GlobalPath);
}

// --- Adding ---------------------------------------------------------------------

void Tfrm_Main::AddFiles()
{
    // Adds the paths in DroppedFiles to the folder shown, and is shared by all ways of adding. The
    // window is modal, so exec() returns when the walk is over. Its result is not looked at,
    // because a cancelled walk ends with accept() as well.
    Tfrm_Adding adding(xml_Compilation, lw_ToDo, GlobalNode, DroppedFiles, this);
    adding.setRules(addingRules());
    // Set before exec(), since the walk starts as soon as the window is shown and asks by this
    // flag whether a replace question is allowed.
    adding.bool_Unattended = runsUnattended() || unattendedRun();
    adding.exec();
    const QStringList skipped = adding.skippedPaths();
    // The list and the totals are refreshed before the report, so a message box appears over the
    // finished state.
    FillList(str_GlobalPath);
    UpdateDiscUsage();
    if (!skipped.isEmpty())
        reportSkipped(skipped);
}

void Tfrm_Main::reportSkipped(const QStringList& skipped)
{
    const QString head = tr3("v8.0", "NotAdded", "These items could not be added:");
    // A job the command line drives must not wait for a box; the rest of
    // the sources still make up the job.
    if (runsUnattended() || unattendedRun()) {
        for (const QString& s : skipped) {
            // The two kinds of unattended run report differently: one passes each item on as a job
            // notice, the other writes it to the log in red.
            if (unattendedRun())
                ReportJobMessage(head + QLatin1Char(' ') + s, JobMessageRole::Notice);
            else
                AddToLog(head + QLatin1Char(' ') + s, shell::clLogRed);
        }
        return;
    }
    // With 12 skipped items the box lists the first 10 and a line of dots; with exactly 10 there
    // are no dots.
    QStringList shown = skipped.mid(0, 10);
    if (skipped.size() > 10)
        shown << QStringLiteral("...");
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"), head + QStringLiteral("\n\n") + shown.join(QLatin1Char('\n')),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("NotAdded"));
    box.exec();
}

void Tfrm_Main::drop_ListDrop(const QStringList& paths)
{
    DroppedFiles = paths;
    // The work is put off by the timer so that the drop event is finished before the modal adding
    // window opens. Started directly, the walk would run inside the drop handler.
    tmr_Add->start();
}

void Tfrm_Main::tmr_AddTimer()
{
    tmr_Add->stop();
    AddFiles();
}

void Tfrm_Main::Paste1Click()
{
    // Paste carries Ctrl+V for the window, so with the disc name box in focus the command has to
    // paste text there instead of adding files.
    if (txt_DiscName->hasFocus()) {
        txt_DiscName->paste();
        return;
    }
    DroppedFiles = GetClipboardFiles();
    AddFiles();
}

void Tfrm_Main::btn_AddClick()
{
    // The dialog hands over its paths through this function instead of a result, so AddFiles runs
    // while the dialog still exists.
    Tfrm_Add dialog(
        [this](const QStringList& paths) {
            DroppedFiles = paths;
            AddFiles();
        },
        this, addDialogProfile());
    dialog.exec();
}

void Tfrm_Main::SelectAll1Click()
{
    // As with pasting, the command acts on the disc name box when that has the focus.
    if (txt_DiscName->hasFocus())
        txt_DiscName->selectAll();
    else
        fileList->selectAll();
}

void Tfrm_Main::Edit1Click()
{
    // The state is copied from the toolbar buttons, so the rule for what can be edited is kept in
    // lw_FilesSelectItem alone. Paste1 is left enabled, as it can also paste text into the disc
    // name.
    Rename1->setEnabled(btn_Remove->isEnabled());
    Remove1->setEnabled(btn_Remove->isEnabled());
    Properties1->setEnabled(btn_Properties->isEnabled());
    SelectAll1->setEnabled(listModel->rowCount() > 0);
}

void Tfrm_Main::mnu_PopupPopup()
{
    // Opened from the list, this item can only add files, so it is enabled just when the clipboard
    // holds some.
    Paste2->setEnabled(!GetClipboardFiles().isEmpty());
    SelectAll2->setEnabled(listModel->rowCount() > 0);
    Remove2->setEnabled(btn_Remove->isEnabled());
    Rename2->setEnabled(btn_Remove->isEnabled());
    Properties2->setEnabled(btn_Remove->isEnabled());
}

// --- Editing --------------------------------------------------------------------

void Tfrm_Main::warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("EditRefusal"));
    box.exec();
}

// Finds the first element in the folder whose name matches, or returns a null node. except leaves
// out the item being renamed, which would otherwise match itself; an empty node excludes nothing.
pugi::xml_node Tfrm_Main::siblingNamed(pugi::xml_node folder, const QString& name, pugi::xml_node except) const
{
    for (pugi::xml_node c = folder.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && c != except && namesMatch(CompilationTree::attr(c, "name"), name))
            return c;
    return {};
}

void Tfrm_Main::btn_NewFolderClick()
{
    Tfrm_Input input(this);
    input.setWindowTitle(tr3("Captions", "NewFolder", "New folder"));
    input.Label1->setText(tr3("Captions", "FolderName", "Type a name for the folder:"));
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.Edit1->text();
    // Ignore ends the command without a word, while the two refusals tell the user why. In every
    // case but Accept the tree stays unchanged.
    switch (checkNewFolderName(GlobalNode, name)) {
    case EditCheck::Ignore: return;
    case EditCheck::InvalidName:
        warn(tr3("Messages2", "InvalidChar", "The folder name contains invalid characters."));
        return;
    case EditCheck::NameTaken:
        // The item that holds the name is looked up again just to word the message as a folder or
        // a file.
        warn(CompilationTree::isDir(siblingNamed(GlobalNode, name, {}))
                 ? tr3("Messages2", "FolderExists", "Folder with this name already exists.")
                 : tr3("Messages2", "FileExists", "File with this name already exists."));
        return;
    case EditCheck::Accept: break;
    }
    const pugi::xml_node made = makeFolder(xml_Compilation, GlobalNode, name, QDateTime::currentDateTime());
    FillList(str_GlobalPath);
    // The new folder has a row only after FillList, so it is selected afterwards. GlobalNode is
    // still the same folder here.
    selectElementRow(made, true);
    UpdateDiscUsage();
}

void Tfrm_Main::btn_RenameClick()
{
    const int first = firstSelectedRow();
    if (first < 0 || listModel->row(first).isParentRow)
        return;
    // A copy of the row, because updateRow and sort below change the model while element and
    // caption are still needed.
    const CompilationRow row = listModel->row(first);
    Tfrm_Input input(this);
    input.setWindowTitle(tr3("Captions", "Rename", "Rename"));
    input.Label1->setText(row.isFile ? tr3("Captions", "FileName", "Type a name for the file:")
                                     : tr3("Captions", "FolderName", "Type a name for the folder:"));
    input.Edit1->setText(row.caption);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.Edit1->text();
    switch (checkRename(row.element, name)) {
    case EditCheck::Ignore: return;
    case EditCheck::InvalidName:
        warn(row.isFile ? tr3("Messages2", "InvalidChar1", "The file name contains invalid characters.")
                        : tr3("Messages2", "InvalidChar", "The folder name contains invalid characters."));
        return;
    case EditCheck::NameTaken:
        warn(CompilationTree::isDir(siblingNamed(GlobalNode, name, row.element))
                 ? tr3("Messages2", "FolderExists", "Folder with this name already exists.")
                 : tr3("Messages2", "FileExists", "File with this name already exists."));
        return;
    case EditCheck::Accept: break;
    }
    // A new name that namesMatch() finds equal to the old one keeps its place: the row is updated
    // without sorting, and the list is not given the focus.
    const bool caseOnly = namesMatch(name, row.caption);
    // Takes the recorded change when no disc is being continued. lw_ToDo then stays as it is,
    // since changes are only kept for such a disc.
    ChangeList unused;
    renameItem(row.element, name, continuesDiscs() ? lw_ToDo : unused);
    // One row is rebuilt in place instead of refilling the list. The index is still right at this
    // point and would no longer be after sorting.
    listModel->updateRow(first, makeRow(row.element, xml_Compilation.countsImportedBytes));
    if (!caseOnly)
        listModel->sort(SortColumn, SortDescending);
    selectElementRow(row.element, !caseOnly);
}

void Tfrm_Main::btn_RemoveClick()
{
    const int first = firstSelectedRow();
    if (first < 0 || listModel->row(first).isParentRow)
        return;
    ChangeList unused;
    // The loop walks over copies, and the selected rows are items of one folder, so removing one
    // does not take away the node of another. The rows in the model point to removed nodes until
    // FillList replaces them.
    for (const CompilationRow& r : selectedRows())
        removeItem(xml_Compilation, r.element, continuesDiscs() ? lw_ToDo : unused);
    FillList(str_GlobalPath);
    UpdateDiscUsage();
}

void Tfrm_Main::Properties1Click()
{
    // Without the parent row; if that was the only row selected, nothing is opened.
    const std::vector<CompilationRow> rows = selectedRows();
    if (rows.empty())
        return;
    if (rows.size() == 1) {
        Tfrm_Properties box(rows.front(), this);
        box.exec();
        return;
    }
    Tfrm_MultiProperties box(rows, this);
    box.exec();
    // Only the window for several items returns choices to be applied here, and only after it was
    // accepted.
    if (box.result() == QDialog::Accepted)
        applyMultiProperties(rows, box.b_SelHidden, box.int_SelPriority);
}

// --- Panels ---------------------------------------------------------------------

void Tfrm_Main::EnableMainControls(bool Enabled)
{
    Compilation1->setEnabled(Enabled);
    Edit1->setEnabled(Enabled);
    Recorder1->setEnabled(Enabled);
    Help1->setEnabled(Enabled);
    pnl_Toolbar->setVisible(Enabled);
}

void Tfrm_Main::ShowCompilationPanel()
{
    pnl_Process->hide();
    pnl_Project->show();
    // str_Title holds the caption from before the job, as saved by StartWithPath, for instance.
    setWindowTitle(str_Title);
    // Events that piled up are handled before the menus and the toolbar are switched on again
    // below.
    QCoreApplication::processEvents();
    EnableMainControls(true);
    ShowTaskBarStage(TaskBarStage::Reset);
    // The next job's log starts on its first line.
    ClearLog();
}

void Tfrm_Main::btn_AdvanceClick()
{
    // Undoes what the end of a job left on the progress panel, so the next job finds the options
    // visible and this button hidden, and then goes back to the list.
    btn_Advance->hide();
    pnl_Options->show();
    ShowCompilationPanel();
}

// --- Start-up with a path -------------------------------------------------------

QString Tfrm_Main::emptyCommandLineJobText() const
{
    return tr3("Messages2", "NothingToBurn", "There is nothing to burn: the compilation is empty.");
}

bool Tfrm_Main::refuseEmptyCommandLineBurn()
{
    // Returns true when the burn was refused, in which case the run has been ended and the caller
    // must stop.
    if (hasCompilationRows())
        return false;
    // Nothing of the sources could be added: burning would write an empty
    // disc and call it a success.
    ReportJobMessage(emptyCommandLineJobText(), JobMessageRole::Failure);
    EndUnattendedRun();
    return true;
}

// Carries out a start with arguments in a fixed order: empty compilation, drive, disc size,
// options, session import, sources, label, burn. Each step builds on those before it, so the
// import comes before new items are added and the burn is considered only when the sources are in.
void Tfrm_Main::StartWithPath()
{
    // The numbers are the positions in cb_FS: 0 for UDF, 1 for ISO and 2 for both, which also
    // serves every other type.
    cb_FS->setCurrentIndex(CompilationType == QLatin1String("UDF") ? 0 : CompilationType == QLatin1String("ISO") ? 1 : 2);
    ResetCompilation();
    FillList(QStringLiteral("\\"));
    selectDriveByArgument(ParamDrive);
    // Choosing a drive from the program does not emit activated, so the change has to be handled
    // by an explicit call.
    cb_DriveChange();
    if (!sdk_NoDisc && sdk_Burner != nullptr) {
        const engine::TMediumInfo& m = sdk_Burner->MediumInformation();
        // Needs the medium information, hence after the drive change. A new index updates the
        // capacity display through currentIndexChanged.
        cb_Disc->setCurrentIndex(discIndexForMedium(int(m.MediumTypeCode),
                                                    static_cast<std::int64_t>(m.MediumSize),
                                                    cb_Disc->currentIndex()));
    }
    ApplyBurnOptions();
    // -BM and -M continue a disc. If its session cannot be imported the start ends here, before
    // any source is added or anything burned.
    if ((ParamBurn == QLatin1String("-BM") || ParamBurn == QLatin1String("-M")) && !ImportSessionOnStart())
        return;

    // Paths left from an earlier use would otherwise be added again, as some of the cases below
    // only append or set nothing.
    DroppedFiles.clear();
    switch (shell::classifyStartPath(ParamPath)) {
    case shell::StartPathKind::AllEntriesOfFolder:
        DroppedFiles = shell::expandAllEntries(ParamPath);
        break;
    case shell::StartPathKind::HandOverList:
        DroppedFiles = LoadTempList();
        break;
    case shell::StartPathKind::Compilation:
        // Nobody reads the message of an unattended run that goes on
        // without the compilation it was given.
        if (!LoadCompilation(ParamPath) && unattendedRun()) {
            EndUnattendedRun();
            return;
        }
        break;
    case shell::StartPathKind::Folder:
    case shell::StartPathKind::File:
        DroppedFiles << ParamPath;
        break;
    }
    if (!DroppedFiles.isEmpty())
        AddFiles();
    // Comes after loading, so a name given on the command line wins over the label stored in the
    // compilation.
    if (!ParamName.isEmpty())
        txt_DiscName->setText(ParamName);
    // -B and -BM go on to burn; -M stops after the import and the adding. AddFiles has returned by
    // now, so the check for an empty compilation sees the final list.
    if (ParamBurn == QLatin1String("-B") || ParamBurn == QLatin1String("-BM")) {
        if (refuseEmptyCommandLineBurn())
            return;
        int_Copy = 0;
        // Saved before the burn begins, because ShowCompilationPanel sets the window title back
        // from it.
        str_Title = windowTitle();
        ApplyBurnOptions();
        BeforeBurn();
    }
}

} // namespace pyrovane::compilation
