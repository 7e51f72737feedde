/*
 * Browses the contents of a disc image in a folder tree beside a file list and hands chosen
 * entries to the extract, verify, checksum and properties dialogs. The engine reads the image as
 * device 1; FillList turns one folder's listing into rows, sorts them and gives them to the table
 * model. A new current node in the tree sets CurrentDir and refills the list, and a selection
 * change recounts the status line and switches the buttons. Dialogs run modally under the
 * inDialog_ flag, which closeEvent relies on. A command-line start uses the same opening and
 * extraction paths, then closes the window with a result.
 */
#include "utilities/extrova/extrova_main.h"

#include "compilation/file_list_view.h"
#include "compilation/frm_properties.h"
#include "compilation/image_drop.h"
#include "compilation/model/compilation_row.h"
#include "engine/burn_engine.h"
#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/system_critical.h"
#include "shell/task_progress.h"
#include "shell/tool_icons.h"
#include "utilities/extrova/frm_checksum.h"
#include "utilities/extrova/frm_extract_audio.h"
#include "utilities/extrova/frm_fill.h"
#include "utilities/extrova/frm_verify.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

namespace pyrovane::extrova {

using utilities::tr3;

namespace {

// Holds the window's geometry, column widths and tree width. The keep-awake and icon settings are
// read from the shared main section instead.
const QString kSection = QStringLiteral("Extrova");

// Without a file the title is the bare product title. With the name "Extrova" and the file "a.iso"
// it becomes "Extrova [a.iso] - Pyrovane Premium".
QString productTitle(const QString& file = {})
{
    const QString name = tr3("v11.0", "Extrova", "Extrova");
    if (file.isEmpty())
        return name + QStringLiteral(" - Pyrovane Premium");
    return name + QStringLiteral(" [") + file + QStringLiteral("] - Pyrovane Premium");
}

} // namespace

// --- the list's model --------------------------------------------------------

ImageListModel::ImageListModel(QObject* parent) : QAbstractTableModel(parent)
{
    headers_ = {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Modified")};
}

// The table is flat: a valid parent is a cell, and a cell has no children. Returning the real
// count for it would make the model look like an endless tree.
int ImageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The count has to agree with the switch in data(), with the header texts and with the four widths
// kept in the settings.
int ImageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ImageListModel::data(const QModelIndex& index, int role) const
{
    // A view may still ask with an index from before the rows shrank, so the row is checked
    // against the present count before it is used.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ImageItemRow& r = rows_[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return r.caption;
        // The caption is kept apart from the other texts, so from here on column n reads sub[n -
        // 1].
        case 1: return r.sub[0];
        case 2: return r.sub[1];
        case 3: return r.sub[2];
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0)
        return compilation::itemTypeIcon(r.caption, r.isFolder());
    // The numbers line up at their right edge; headerData aligns the title of column 1 the same
    // way.
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant ImageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The section is checked against the texts really held, so a shorter list given to
    // setHeaderTexts falls back to the base class's answer instead of reading past the end.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == 1)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ImageListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// A model reset makes the selection model forget its selection without emitting selectionChanged.
// Callers therefore clear the selection first, so that the counters and buttons follow.
void ImageListModel::setRows(std::vector<ImageItemRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Announcing the insertion lets the views move their persistent indexes down by one, so selected
// rows stay selected although their numbers change.
void ImageListModel::insertRow0(ImageItemRow row)
{
    beginInsertRows({}, 0, 0);
    rows_.insert(rows_.begin(), std::move(row));
    endInsertRows();
}

// Takes away whatever row is first; the caller has to make sure that it is the parent row. An
// empty list is left alone, because announcing the removal of a missing row breaks the model's
// contract.
void ImageListModel::removeRow0()
{
    if (rows_.empty())
        return;
    beginRemoveRows({}, 0, 0);
    rows_.erase(rows_.begin());
    endRemoveRows();
}

// Sorts in place as a layout change instead of a reset, which keeps the selection and the current
// row. A copy of the rows is tagged with the old positions and sorted, and the tags then give the
// map from old to new places. With B at 0 and A at 1, an ascending sort by name gives newPlace[1]
// = 0 and newPlace[0] = 1.
void ImageListModel::sortBy(int column, bool descending)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // This must be read after the signal above, since a selection model may turn its ranges into
    // persistent indexes in answer to that signal.
    const QModelIndexList before = persistentIndexList();
    // Each row remembers where it was, so the persistent indexes (the
    // selection among them) move with it.
    std::vector<ImageItemRow> rows = rows_;
    // The old position goes behind a NUL at the end of sub[4], so the text "x" of row 7 becomes
    // "x", NUL, "7". It travels with the row through the sort without a field of its own.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].sub[4].append(QChar(0)).append(QString::number(i));
    sortImageRows(rows, column, descending);
    std::vector<int> newPlace(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        QString& origin = rows[i].sub[4];
        // Searching from the end finds the separator added above even if the text holds a NUL
        // itself, as the digits after it contain none. Cutting there restores the text exactly,
        // which matters because Properties1Click shows it as the path.
        const qsizetype cut = origin.lastIndexOf(QChar(0));
        newPlace[size_t(origin.mid(cut + 1).toInt())] = static_cast<int>(i);
        origin.truncate(cut);
    }
    rows_ = std::move(rows);
    QModelIndexList after;
    // These indexes still carry the old row numbers, so each is sent through newPlace and keeps
    // its column. Both lists must have the same length and order, because they are matched pair by
    // pair.
    for (const QModelIndex& i : before)
        after << index(newPlace[size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Expects the texts in column order, four of them, since the change is announced for sections 0 to
// 3.
void ImageListModel::setHeaderTexts(const QStringList& texts)
{
    headers_ = texts;
    emit headerDataChanged(Qt::Horizontal, 0, 3);
}

// --- the window ------------------------------------------------------------------

Tfrm_Main::Tfrm_Main(QWidget* parent) : UtilityWindow(false, parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    resize(872, 634);
    setMinimumSize(408, 320);
    sdk_Burner->SetEnableImageDevice(true);
    folderIcon_ = compilation::itemTypeIcon(QString(), true);

    // The handlers set up here use the toolbar buttons and the list, which are created further
    // down. That works because they run when a menu opens, long after the constructor has
    // finished.
    buildMenus();
    auto* central = new QWidget(this);
    buildToolbar();
    pnl_Toolbar->setParent(central);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    tv_Content = new QTreeWidget(Splitter1);
    tv_Content->setObjectName(QStringLiteral("tv_Content"));
    tv_Content->setHeaderHidden(true);
    tv_Content->setRootIsDecorated(false);
    tv_Content->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv_Content->setIconSize(QSize(16, 16));
    tv_Content->setFrameShape(QFrame::NoFrame);
    lw_Files = new compilation::FileListView(Splitter1);
    lw_Files->setObjectName(QStringLiteral("lw_Files"));
    lw_Files->setDragEnabled(false);
    lw_Files->setIconSize(QSize(16, 16));
    lw_Files->setContextMenuPolicy(Qt::CustomContextMenu);
    lw_Model = new ImageListModel(lw_Files);
    // Setting the model gives the view a new selection model, so the connection to
    // selectionChanged below has to come after this line.
    lw_Files->setModel(lw_Model);
    lw_Files->header()->setSectionsClickable(true);
    lw_Files->header()->setStretchLastSection(false);
    lw_Files->header()->resizeSection(0, 300);
    lw_Files->header()->resizeSection(1, 100);
    lw_Files->header()->resizeSection(2, 150);
    lw_Files->header()->resizeSection(3, 120);
    // ToolMainWindow has a member of the same name. The qualified assignment points it at this
    // list too; an unqualified one would reach just this class's own pointer.
    ToolMainWindow::lw_Files = lw_Files;
    Splitter1->addWidget(tv_Content);
    Splitter1->addWidget(lw_Files);
    Splitter1->setStretchFactor(1, 1);
    // At the initial width of 872 the tree gets 185 pixels and the list the remaining 687. The
    // stretch factor above gives later growth to the list.
    Splitter1->setSizes({185, 872 - 185});

    auto* status = new QWidget(central);
    status->setFixedHeight(21);
    lbl_Status = new QLabel(status);
    lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
    lbl_Selected = new QLabel(status);
    lbl_Selected->setObjectName(QStringLiteral("lbl_Selected"));
    lbl_Selected->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(4, 0, 4, 0);
    statusRow->addWidget(lbl_Status, 1);
    statusRow->addWidget(lbl_Selected);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl_Toolbar);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(status);
    setCentralWidget(central);

    drop_List = new compilation::ImageDropTarget(lw_Files, [this](const QString& path) { OpenImage(path); });
    // This also fires when code changes the current item or clears the tree. FillList is reached
    // that way from several methods, and treeFilling_ mutes it where no listing is wanted.
    connect(tv_Content, &QTreeWidget::currentItemChanged, this, [this] { tv_ContentChange(); });
    connect(lw_Files->header(), &QHeaderView::sectionClicked, this, &Tfrm_Main::lw_FilesColumnClick);
    connect(lw_Files, &QAbstractItemView::doubleClicked, this, [this] { lw_FilesDblClick(); });
    connect(lw_Files, &compilation::FileListView::enterPressed, this, [this] { lw_FilesDblClick(); });
    connect(lw_Files, &compilation::FileListView::backspacePressed, this, [this] { lw_FilesBackspace(); });
    connect(lw_Files->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    // For a scroll area the position arrives in viewport coordinates, so it is mapped from the
    // viewport and not from the list, whose header would shift the menu.
    connect(lw_Files, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnu_Popup->popup(lw_Files->viewport()->mapToGlobal(at)); });
    // The filter on both widgets lets eventFilter see which of them receives the focus.
    lw_Files->installEventFilter(this);
    tv_Content->installEventFilter(this);

    // The engine's events: every job of the dialogs ends with one job-done.
    sdk_Burner->OnJobDone = [this](engine::TBurnEngine*) {
        // The flag is raised whether or not an extraction dialog is open; the dialog itself is
        // told only while runExtraction has it registered.
        TrackExtracted = true;
        if (extractWindow != nullptr)
            extractWindow->jobDone();
    };
    sdk_Burner->OnProcess = [this](engine::TBurnEngine*, float percent, float, float, double, double) {
        if (extractWindow != nullptr)
            extractWindow->progress(percent);
    };
    sdk_Burner->OnStartVerify = [this](engine::TBurnEngine*) {
        if (verifyWindow != nullptr)
            str_CurrentFolder.clear();
    };
    // verifyWindow is null outside btn_VerifyClick, so an event that arrives when no such dialog
    // exists is dropped instead of reaching a destroyed one.
    sdk_Burner->OnVerifyFile = [this](engine::TBurnEngine*, const QString& name) {
        if (verifyWindow != nullptr)
            verifyWindow->fileVerified(name);
    };
    sdk_Burner->OnVerifyError = [this](engine::TBurnEngine*, const QString& name, const QString& error) {
        if (verifyWindow != nullptr)
            verifyWindow->fileFailed(name, error);
    };

    applyToolbarIcons();
    // Starts in the state that also follows closing an image: the commands that need selected rows
    // are off.
    EnableButtons(false);
}

Tfrm_Main::~Tfrm_Main() = default;

void Tfrm_Main::buildMenus()
{
    // The action that addShortcut returns is itself put into the menu, so one object serves both
    // the keys and the menu entry. An empty key sequence stands for an entry without a shortcut.
    auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& keys,
                         std::function<void()> run) {
        QAction* a = addShortcut(keys, QLatin1String(name), std::move(run));
        a->setText(text);
        menu->addAction(a);
        return a;
    };
    Compilation1 = menuBar()->addMenu(QStringLiteral("File"));
    Compilation1->setObjectName(QStringLiteral("Compilation1"));
    Open1 = action(Compilation1, "Open1", QStringLiteral("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { Open1Click(); });
    Close1 = action(Compilation1, "Close1", QStringLiteral("Close"), {}, [this] { btn_CloseClick(); });
    Checksum1 = action(Compilation1, "Checksum1", QStringLiteral("Checksum"), {}, [this] { Checksum1Click(); });
    Compilation1->addSeparator();
    Extract1 = action(Compilation1, "Extract1", QStringLiteral("Extract..."), QKeySequence(Qt::CTRL | Qt::Key_B),
                      [this] { ExtractSelected1Click(); });
    Extractall1 = action(Compilation1, "Extractall1", QStringLiteral("Extract all"), {}, [this] { Extractall1Click(); });
    Verify1 = action(Compilation1, "Verify1", QStringLiteral("Verify"), {}, [this] { btn_VerifyClick(); });
    Compilation1->addSeparator();
    ReturntoWelcomeScreen1 = action(Compilation1, "ReturntoWelcomeScreen1", QStringLiteral("Return to Welcome Screen"),
                                    QKeySequence(Qt::ALT | Qt::Key_Backspace), [this] { ReturntoWelcomeScreen1Click(); });
    Exit1 = action(Compilation1, "Exit1", QStringLiteral("Exit"), {}, [this] { close(); });
    Edit1 = menuBar()->addMenu(QStringLiteral("Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SelectAll1 = action(Edit1, "SelectAll1", QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A),
                        [this] { SelectAll1Click(); });
    Edit1->addSeparator();
    Properties2 = action(Edit1, "Properties2", QStringLiteral("Properties"), QKeySequence(Qt::Key_F4),
                         [this] { Properties1Click(); });
    Help1 = menuBar()->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help2 = action(Help1, "Help2", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), [this] { Help2Click(); });
    Help1->addSeparator();
    About1 = action(Help1, "About1", QStringLiteral("About"), {}, [this] { About1Click(); });

    mnu_Popup = new QMenu(this);
    mnu_Popup->setObjectName(QStringLiteral("mnu_Popup"));
    // The context menu gets actions of its own instead of sharing those of the menu bar. Texts and
    // enabled states therefore have to be set on both, as TranslateMain does.
    auto popup = [this](const char* name, const QString& text, std::function<void()> run) {
        auto* a = mnu_Popup->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    SelectAll2 = popup("SelectAll2", QStringLiteral("Select all"), [this] { SelectAll1Click(); });
    mnu_Popup->addSeparator();
    ExtractSelected2 = popup("ExtractSelected2", QStringLiteral("Extract..."), [this] { ExtractSelected1Click(); });
    Extractall2 = popup("Extractall2", QStringLiteral("Extract all"), [this] { Extractall1Click(); });
    Verify2 = popup("Verify2", QStringLiteral("Verify"), [this] { btn_VerifyClick(); });
    mnu_Popup->addSeparator();
    Properties1 = popup("Properties1", QStringLiteral("Properties"), [this] { Properties1Click(); });

    // These need an open image or listed rows. Extract1, Verify1 and Properties1 get their first
    // state from EnableButtons(false) at the end of the constructor.
    Close1->setEnabled(false);
    Checksum1->setEnabled(false);
    Extractall1->setEnabled(false);
    Extractall2->setEnabled(false);
    SelectAll1->setEnabled(false);
    Properties2->setEnabled(false);

    // Brought up to date as the menu opens: Extract1 copies the toolbar button, whose state
    // eventFilter changes with the focus, and Extractall1 depends on there being rows.
    connect(Compilation1, &QMenu::aboutToShow, this, [this] {
        Extract1->setEnabled(btn_Extract->isEnabled());
        Extractall1->setEnabled(rowCount() > 0);
    });
    // Extract and verify are offered here as soon as the list has rows, even with none selected.
    // Their handlers check the selection again and return when it is empty.
    connect(mnu_Popup, &QMenu::aboutToShow, this, [this] {
        ExtractSelected2->setEnabled(rowCount() > 0);
        Verify2->setEnabled(rowCount() > 0);
        SelectAll2->setEnabled(rowCount() > 0);
        Properties1->setEnabled(selectedRowCount() > 0);
    });
}

void Tfrm_Main::buildToolbar()
{
    pnl_Toolbar = new QWidget(this);
    pnl_Toolbar->setObjectName(QStringLiteral("pnl_Toolbar"));
    pnl_Toolbar->setFixedHeight(40);
    auto* row = new QHBoxLayout(pnl_Toolbar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    // Buttons are added to the row as they are created, so the order of the calls below is the
    // order on screen.
    auto button = [this, row](const char* name, std::function<void()> run) {
        auto* b = new QToolButton(pnl_Toolbar);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [run = std::move(run)] { run(); });
        row->addWidget(b);
        return b;
    };
    auto separator = [this, row] {
        auto* line = new QFrame(pnl_Toolbar);
        line->setFrameShape(QFrame::VLine);
        line->setFixedWidth(1);
        row->addWidget(line);
    };
    btn_Open = button("btn_Open", [this] { Open1Click(); });
    separator();
    btn_Extract = button("btn_Extract", [this] { ExtractSelected1Click(); });
    btn_Extract->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn_Extract->setText(QStringLiteral("Extract"));
    btn_ExtractAll = button("btn_ExtractAll", [this] { Extractall1Click(); });
    separator();
    btn_Verify = button("btn_Verify", [this] { btn_VerifyClick(); });
    btn_Properties = button("btn_Properties", [this] { Properties1Click(); });
    row->addStretch();
    // EnableButtons does not cover this button, so it needs a first state of its own.
    btn_ExtractAll->setEnabled(false);
}

void Tfrm_Main::applyToolbarIcons()
{
    // The buttons remember their icons; the set of the settings replaces
    // the standard one when the window's settings are read.
    const struct {
        QToolButton* button;
        const char* theme;
        const char* own;
    } icons[] = {{btn_Open, "document-open", "add.svg"},
                 {btn_Extract, "document-save", "paste.svg"},
                 {btn_ExtractAll, "document-save-all", "paste.svg"},
                 {btn_Verify, "edit-find", "check.svg"},
                 {btn_Properties, "document-properties", "properties.svg"}};
    for (const auto& i : icons)
        shell::setToolbarIcon(i.button, QLatin1String(i.theme), QLatin1String(i.own));
    ApplyIconSet(Icons);
}

// --- settings ----------------------------------------------------------------------

void Tfrm_Main::LoadWindowSettings()
{
    UtilityWindow::LoadWindowSettings(); // the theme
    const shell::IniDocument ini = readSettingsFile();
    shell::WindowSettings w;
    // The same widths as the constructor gives the header sections, so a missing setting changes
    // nothing.
    const int columnDefaults[4] = {300, 100, 150, 120};
    // The keys count from 1 and the array from 0: Column1 goes to columns[0], Column4 to
    // columns[3].
    for (int i = 0; i < 4; ++i)
        w.columns[size_t(i)] = shell::readPresentInt(ini, kSection, QStringLiteral("Column%1").arg(i + 1), columnDefaults[i]);
    w.height = shell::readPresentInt(ini, kSection, QStringLiteral("Height"), 680);
    w.width = shell::readPresentInt(ini, kSection, QStringLiteral("Width"), 880);
    w.maximized = ini.readBool(kSection, QStringLiteral("Maximized"), false);
    applyWindowGeometry(w, 4);
    KeepAwake = ini.readBool(shell::kMainSection, QStringLiteral("Sleep"), true);
    // The condition asks whether there is a value, not whether it is nonzero, so a stored width of
    // 0 is accepted. A negative one, say -5, becomes 0.
    if (const auto tree = shell::readPresentInt(ini, kSection, QStringLiteral("Treeview"), 180))
        treeWidth_ = std::max(0, *tree);
    applyTreeWidth();
    sdk_Burner->Options.CacheSize = 1048576;
    Icons = shell::readInt(ini, shell::kMainSection, QStringLiteral("Icons"), 0);
    ApplyIconSet(Icons);
}

void Tfrm_Main::SaveSettings()
{
    const shell::WindowSettings w = windowGeometry(4);
    // Before the first show the splitter has no meaningful widths, so the loaded width is written
    // back unchanged. Once shown, the splitter's first size is what the user has set.
    const int tree = treeShown_ ? Splitter1->sizes().value(0) : treeWidth_;
    shell::IniFile file(shell::settingsFilePath());
    // Both values are written to the document within one update of the file. A failure is logged
    // and otherwise ignored, so it cannot hold up the caller.
    if (!file.update([&](shell::IniDocument& doc) {
            doc.writeInteger(kSection, QStringLiteral("Treeview"), tree);
            shell::writeWindowGeometry(doc, kSection, w, 4);
        }))
        qWarning("settings not saved: %s", qPrintable(file.error()));
}

void Tfrm_Main::applyTreeWidth()
{
    // The splitter takes sizes for good once it has its own width.
    const int all = std::max(Splitter1->width(), width());
    // A treeWidth_ of 180 in 872 pixels gives 180 and 692. If the tree is wider than the window,
    // say 900, the list is still asked for 1 pixel and never for zero or less.
    Splitter1->setSizes({treeWidth_, std::max(1, all - treeWidth_)});
}

void Tfrm_Main::showEvent(QShowEvent* event)
{
    UtilityWindow::showEvent(event);
    // Done on the first show alone, so hiding and showing the window later keeps a width the user
    // has dragged. The same flag tells SaveSettings that the splitter's sizes can be used.
    if (!treeShown_) {
        treeShown_ = true;
        applyTreeWidth();
    }
}

void Tfrm_Main::FormShowTool()
{
    setWindowTitle(productTitle());
    str_Title = windowTitle();
    raise();
    activateWindow();
    TranslateMain();
    ShowSortArrow(lw_Files->header(), 0, false);
    QCoreApplication::processEvents();
}

// Looks up the texts of the current language and puts them on the menu, the context menu and the
// toolbar, so the widgets must exist before it runs. A new command that appears in several places
// needs a line here for each.
void Tfrm_Main::TranslateMain()
{
    const QString extractAll = tr3("v14.0", "ExtractAll", "Extract all");
    Extractall1->setText(extractAll);
    Extractall2->setText(extractAll);
    btn_ExtractAll->setToolTip(extractAll);
    Checksum1->setText(tr3("v12.0", "Checksum", "Checksum"));
    // These words, the units and str_Selected are kept for status lines built later. A line
    // already on screen changes at the next listing or selection.
    str_Files = tr3("Strings", "Files", "Files:");
    str_Folders = tr3("Strings", "Folders", "Folders:");
    const QString verify = tr3("v7.0", "Verify", "Verify");
    btn_Verify->setToolTip(verify);
    Verify1->setText(verify);
    Verify2->setText(verify);
    ReturntoWelcomeScreen1->setText(tr3("Menus", "WelcomeScreen", "Return to Welcome Screen"));
    Exit1->setText(tr3("Menus", "Exit", "Exit"));
    // The order must be that of the columns in ImageListModel::data().
    lw_Model->setHeaderTexts({tr3("Captions2", "DataColumn1", "Name"), tr3("Captions2", "DataColumn2", "Size"),
                              tr3("Captions2", "DataColumn3", "Type"), tr3("Captions2", "DataColumn4", "Modified")});
    const QString selectAll = tr3("Menus", "SelectAll", "Select all");
    SelectAll1->setText(selectAll);
    SelectAll2->setText(selectAll);
    const QString extract = tr3("v7.0", "Extract", "Extract");
    ExtractSelected2->setText(extract + QStringLiteral("..."));
    Extract1->setText(extract + QStringLiteral("..."));
    btn_Extract->setText(extract);
    // The keys in the tooltips are written by hand and have to match the sequences given in
    // buildMenus.
    btn_Extract->setToolTip(tr3("v3.1.2", "Extract", "Extract selected") + QStringLiteral(" (Ctrl+B)"));
    units.bytes = tr3("Strings2", "Bytes", "bytes");
    units.kb = tr3("Strings2", "KB", "KB");
    units.mb = tr3("Strings2", "MB", "MB");
    units.gb = tr3("Strings2", "GB", "GB");
    str_Selected = tr3("Strings", "Selected", "Selected:");
    Edit1->setTitle(tr3("v3.0", "Edit", "Edit"));
    const QString open = tr3("v11.0", "Open", "Open");
    Open1->setText(open + QStringLiteral("..."));
    btn_Open->setToolTip(open + QStringLiteral(" (Ctrl+O)"));
    Close1->setText(tr3("Buttons", "Close", "Close"));
    const QString properties = tr3("v2.1.2", "Properties2", "Properties");
    btn_Properties->setToolTip(properties + QStringLiteral(" (F4)"));
    Properties1->setText(properties);
    Properties2->setText(properties);
    Compilation1->setTitle(tr3("v3.0", "File", "File"));
    const QString help = tr3("Menus", "Help", "Help");
    Help1->setTitle(help);
    Help2->setText(help);
    About1->setText(tr3("Welcome Hints", "About", "About"));
}

// --- start-up ------------------------------------------------------------------------

void Tfrm_Main::ReadCommandLine(const QStringList& arguments)
{
    // value() returns an empty string for an argument that is not there, so no count is needed.
    // The third is put in upper case, which lets later comparisons ignore how it was typed.
    ParamPath = arguments.value(0);
    ParamDest = arguments.value(1);
    ParamExit = arguments.value(2).toUpper();
}

void Tfrm_Main::runRecorderScan()
{
    // No recorder scan: the engine is switched on here, on the GUI thread,
    // and device 1 reads the image.
    sdk_Burner->SetActive(true);
    // On failure the message is left in str_InitMessage, which showStartupFailure displays, and
    // the devices are not touched.
    if (sdk_Burner->LastError() != 0) {
        str_InitMessage = tr3("v3.0", "NoSDK", "Unable to initialize SDK.");
        return;
    }
    sdk_Burner->SetBurnDevice(1);
    sdk_Burner->SetReadDevice(1);
}

void Tfrm_Main::showStartupFailure()
{
    showBox(this, QMessageBox::Critical, str_InitMessage, QMessageBox::Ok, QMessageBox::Ok);
    ReportJobFailed();
}

void Tfrm_Main::NewCompilation()
{
    // Started without an image: an unattended run has nothing to do.
    if (unattended())
        endCommandLine(false);
}

// Opens ParamPath and, if ParamDest is given, extracts the rows of the root folder into it. In an
// unattended run every way out has to reach endCommandLine, here or through ExtractToFolder, or a
// window closing for another reason; otherwise the program would wait with nobody there to close
// it.
void Tfrm_Main::StartWithPath()
{
    const QFileInfo image(ParamPath);
    if (!image.isFile()) {
        if (unattended()) {
            std::fprintf(stderr, "%s\n", qPrintable(tr3("Captions4", "ImageNotFound", "The image file is not found.")
                                                    + QLatin1Char(' ') + ParamPath));
            endCommandLine(false);
        }
        return;
    }
    OpenImage(ParamPath);
    if (ParamDest.isEmpty()) {
        // OpenImage sets imageOpen to false before it loads, so a true value here comes from this
        // load and not from an earlier image.
        if (unattended())
            endCommandLine(imageOpen);
        return;
    }
    // mkpath creates missing parent folders and also succeeds for a folder that already exists.
    if (!QDir().mkpath(ParamDest) || !QFileInfo(ParamDest).isDir()) {
        showBox(this, QMessageBox::Critical,
                tr3("v3.0", "NoSaveData", "Unable to save data (error 0).") + QLatin1Char('\n') + ParamDest,
                QMessageBox::Ok, QMessageBox::Ok);
        if (unattended())
            endCommandLine(false);
        return;
    }
    // ExtractToFolder works on the selection, so the whole listing is selected first, just as a
    // user would do it.
    SelectAll1Click();
    if (selectedRowCount() > 0) {
        ExtractToFolder(ParamDest);
        return;
    }
    // Nothing to extract: an image with an empty root has been extracted whole.
    if (unattended())
        endCommandLine(imageOpen);
}

// The failure is reported before close(), since closing may end the run.
void Tfrm_Main::endCommandLine(bool success)
{
    if (!success)
        ReportJobFailed();
    close();
}

// Stands in for a plain message box so that an unattended run cannot hang on one. There the text
// goes to the error stream and the caller's unattendedAnswer is returned at once; otherwise the
// result is the button pressed.
int Tfrm_Main::showBox(QWidget* owner, int icon, const QString& text, int buttons, int unattendedAnswer)
{
    if (unattended()) {
        // Carriage returns become line feeds, so a text such as "a\rb" prints as two lines instead
        // of overwriting the first.
        std::fprintf(stderr, "%s\n", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
        std::fflush(stderr);
        return unattendedAnswer;
    }
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), QStringLiteral("Pyrovane"), text,
                    static_cast<QMessageBox::StandardButtons>(buttons), owner);
    return box.exec();
}

// --- opening and closing -------------------------------------------------------------

void Tfrm_Main::EnableButtons(bool enable)
{
    // Switches the commands that act on selected rows. Close, Checksum, Select all and Extract all
    // have states of their own and must be set separately.
    btn_Extract->setEnabled(enable);
    btn_Properties->setEnabled(enable);
    btn_Verify->setEnabled(enable);
    Extract1->setEnabled(enable);
    Verify1->setEnabled(enable);
    Properties1->setEnabled(enable);
    Properties2->setEnabled(enable);
}

// Returns the window to the state without an image. OpenImage calls it first too, so whatever a
// new image must not inherit belongs in here.
void Tfrm_Main::btn_CloseClick()
{
    setWindowTitle(productTitle());
    str_Title = windowTitle();
    Close1->setEnabled(false);
    Checksum1->setEnabled(false);
    lbl_Status->clear();
    CurrentDir = kRoot;
    imageOpen = false;
    // Clearing the tree changes its current item, which would make tv_ContentChange list a folder
    // of the image being closed. The flag makes that handler return at once.
    treeFilling_ = true;
    tv_Content->clear();
    treeFilling_ = false;
    // Cleared before the rows are replaced, because the reset in setRows would drop the selection
    // without a signal.
    lw_Files->selectionModel()->clearSelection();
    lw_Model->setRows({});
    QCoreApplication::processEvents();
    EnableButtons(false);
}

void Tfrm_Main::Open1Click()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        QStringLiteral("Disc Images (*.iso *.bin);;ISO Image File (*.iso);;BIN Image File (*.bin)"));
    // An empty path means that the dialog was cancelled. OpenImage must not be called then, as it
    // begins by closing the image that is open.
    if (!path.isEmpty())
        OpenImage(path);
}

// Closes the current image, finds the file that really holds the data and loads it through the
// Tfrm_Fill dialog. When the new file cannot be found the window stays empty; the former image
// does not come back.
void Tfrm_Main::OpenImage(const QString& input)
{
    btn_CloseClick();
    QCoreApplication::processEvents();
    SelectedBytes = SelectedFiles = SelectedFolders = 0;
    if (!QFileInfo(input).isFile())
        return;
    // EnableButtons, called while closing, leaves these three alone.
    Extractall1->setEnabled(false);
    Extractall2->setEnabled(false);
    btn_ExtractAll->setEnabled(false);
    lbl_Selected->clear();
    // The path is kept as it was given. For a CUE sheet that is the sheet, not the BIN loaded
    // below, and Checksum1Click works on this path.
    str_GlobalFile = input;
    QString path = input;
    // The extension alone decides, in any letter case. If no matching BIN is found, "disc.cue"
    // loses its last three characters and becomes "disc.bin", and the check below then names that
    // path in its message.
    if (QFileInfo(path).suffix().toUpper() == QLatin1String("CUE")) {
        // The BIN beside the sheet, its extension in any letter case.
        const QString bin = engine::TBurnEngine::SameNameFile(path, QStringLiteral("bin"));
        // Without one, the sheet's own path with ".bin" for its extension.
        path = bin.isEmpty() ? path.left(path.size() - 3) + QStringLiteral("bin") : bin;
    }
    if (!QFileInfo(path).isFile()) {
        showBox(this, QMessageBox::Critical,
                tr3("Captions4", "ImageNotFound", "The image file is not found.") + QLatin1Char('\n') + path,
                QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Two attempts at most. The second is made when the first leaves the list empty, so an image
    // whose root really is empty goes through both.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            // An empty list after the load: the engine once off and on, and
            // one more load.
            sdk_Burner->SetActive(false);
            QCoreApplication::processEvents();
            sdk_Burner->SetActive(true);
        }
        // Chosen again on each attempt, so the second does not depend on what the engine kept when
        // it was switched off.
        sdk_Burner->SetBurnDevice(1);
        sdk_Burner->SetReadDevice(1);
        imageOpen = false;
        // While this is set, closeEvent puts off closing the window. The inner block destroys the
        // dialog before the flag falls, so the window cannot go away while its child dialog is
        // still in use.
        inDialog_ = true;
        {
            Tfrm_Fill fill(this, path);
            fill.exec();
        }
        inDialog_ = false;
        // The user asked to close the window during the load, so no second attempt may open
        // another dialog.
        if (closeAfterDialog_)
            return;
        if (rowCount() > 0)
            break;
    }
}

// --- the list and the tree -----------------------------------------------------------

std::int64_t Tfrm_Main::GetFolderSize(const QString& path)
{
    // Adds up the files below a folder with a stack of its own instead of recursion. A folder with
    // a file of 100 bytes and a subfolder holding one of 50 gives 150; the sizes of the directory
    // entries themselves are not counted.
    std::int64_t total = 0;
    std::vector<QString> pending{path};
    while (!pending.empty()) {
        const QString folder = pending.back();
        pending.pop_back();
        // The listing goes into a local list. FillList depends on this, as it calls here between
        // two reads of the engine's current listing and must find that listing unchanged.
        QList<engine::TFileEntry> contents;
        // A folder that cannot be listed counts nothing; a looping image
        // fails here, so the walk ends.
        if (!sdk_Burner->LoadDirectory(folder, contents))
            continue;
        for (const engine::TFileEntry& e : contents) {
            if (e.Attrib.contains(engine::ftDirectory))
                pending.push_back(childPath(folder, e.FileName));
            else
                total += e.FileSize;
        }
    }
    return total;
}

// Lists one folder: reads it through the engine, makes a row for each entry, sorts the rows and
// replaces those of the model. An empty path means the root. On return CurrentDir names the folder
// really shown.
void Tfrm_Main::FillList(const QString& input)
{
    QCoreApplication::processEvents();
    // Done while the old rows are still there, so that lw_FilesSelectItem runs and resets the
    // counters; the reset in setRows would not call it.
    lw_Files->selectionModel()->clearSelection();
    std::int64_t files = 0, folders = 0, total = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    const QString dir = input.isEmpty() ? kRoot : input;
    // If the folder cannot be listed the root is shown instead, and CurrentDir is set to match, so
    // the status line and the next step up agree with the list.
    if (!sdk_Burner->LoadDirectory(dir)) {
        sdk_Burner->LoadDirectory(kRoot);
        CurrentDir = kRoot;
    } else {
        CurrentDir = dir;
    }
    std::vector<ImageItemRow> rows;
    const QString folderType = compilation::itemTypeName(QString(), true);
    const int count = sdk_Burner->DirectoryCount();
    rows.reserve(size_t(count));
    // The engine numbers the entries of a directory from 1, so the loop includes count.
    for (int k = 1; k <= count; ++k) {
        const engine::TFileEntry e = sdk_Burner->GetDirectoryContents(k);
        if (e.Attrib.contains(engine::ftDirectory)) {
            ++folders;
            // The size of a folder needs a walk through all levels below it, while the counters
            // take in direct entries alone. Two files of 10 bytes and a folder holding 30 give a
            // total of 50 with 2 files and 1 folder.
            const std::int64_t size = GetFolderSize(entryPath(e));
            total += size;
            rows.push_back(folderRow(e, size, folderType));
        } else {
            ++files;
            total += e.FileSize;
            rows.push_back(fileRow(e, compilation::itemTypeName(e.FileName, false)));
        }
    }
    // The column and direction of the last header click apply to each new listing too. Sorting
    // before setRows needs no index mapping, since the reset discards the old indexes anyway.
    sortImageRows(rows, SortColumn, SortDescending);
    lw_Model->setRows(std::move(rows));
    QApplication::restoreOverrideCursor();
    lbl_Status->setText(CurrentDir);
    SelectAll1->setEnabled(rowCount() > 0);
    SelectAll2->setEnabled(rowCount() > 0);
    // Kept in a member because lw_FilesSelectItem shows it again whenever the selection becomes
    // empty.
    str_DirTotals = totalsLine(tr3("v11.1", "TotalSize", "Total size:"), total, files, folders, str_Files,
                               str_Folders, units);
    lbl_Selected->setText(str_DirTotals);
    setEnabled(true);
    QCoreApplication::processEvents();
}

// Returns the new nodes in the order of the names; BuildTree pairs the two lists by position.
std::vector<QTreeWidgetItem*> Tfrm_Main::addFolderNodes(QTreeWidgetItem* parent, const QStringList& names)
{
    std::vector<QTreeWidgetItem*> made;
    made.reserve(size_t(names.size()));
    for (const QString& name : names) {
        auto* node = new QTreeWidgetItem(parent, QStringList{name});
        node->setIcon(0, folderIcon_);
        made.push_back(node);
    }
    return made;
}

// Fills the tree below a node that already exists. Creating nodes is left to addNodes, which must
// return exactly one node for each name in the same order, because made[i] is taken as the folder
// names[i]. Files are skipped, and a folder that cannot be listed stays without children.
void Tfrm_Main::BuildTree(QTreeWidgetItem* node, const QString& dir,
                          const std::function<std::vector<QTreeWidgetItem*>(QTreeWidgetItem*, const QStringList&)>& addNodes)
{
    // Depth first without recursion: an image nested a thousand folders
    // deep cannot use up the stack, and a folder that contains itself stops
    // where the engine refuses to list it.
    struct Pending {
        QTreeWidgetItem* node;
        QString dir;
    };
    std::vector<Pending> pending{{node, dir}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        QList<engine::TFileEntry> contents;
        if (!sdk_Burner->LoadDirectory(p.dir, contents))
            continue;
        QStringList names;
        for (const engine::TFileEntry& e : contents)
            if (e.Attrib.contains(engine::ftDirectory))
                names << e.FileName;
        if (names.isEmpty())
            continue;
        const std::vector<QTreeWidgetItem*> made = addNodes(p.node, names);
        // Pushed in reverse so that the first name is taken off the stack first: for A and B, A
        // with everything below it is finished before B begins.
        for (qsizetype i = names.size() - 1; i >= 0; --i)
            pending.push_back({made[size_t(i)], childPath(p.dir, names[i])});
    }
}

// Collects the names from the node upwards and stops before the root node, with kRoot after each
// name. A node b inside a gives a, kRoot, b, kRoot; the root node and null give an empty string.
QString Tfrm_Main::GetNodePath(QTreeWidgetItem* node) const
{
    QString path;
    for (QTreeWidgetItem* n = node; n != nullptr && n->parent() != nullptr; n = n->parent())
        path.prepend(n->text(0) + kRoot);
    return path;
}

// Null while the tree is empty, so callers have to allow for that.
QTreeWidgetItem* Tfrm_Main::rootNode() const { return tv_Content->topLevelItem(0); }

// The reverse of GetNodePath: goes down from the root one name at a time, comparing exactly. Empty
// parts are skipped, so separators at either end do no harm and kRoot alone gives the root node. A
// name that is not found gives null.
QTreeWidgetItem* Tfrm_Main::nodeOfFolder(const QString& dir) const
{
    QTreeWidgetItem* node = rootNode();
    for (const QString& name : dir.split(kRoot, Qt::SkipEmptyParts)) {
        if (node == nullptr)
            return nullptr;
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && next == nullptr; ++i)
            if (node->child(i)->text(0) == name)
                next = node->child(i);
        node = next;
    }
    return node;
}

void Tfrm_Main::tv_ContentChange()
{
    if (IsSonarel || treeFilling_)
        return;
    QTreeWidgetItem* node = tv_Content->currentItem();
    if (node == nullptr)
        return;
    // GetNodePath leaves out the leading separator, so it is added here; for the root node the
    // path is kRoot alone.
    CurrentDir = node == rootNode() ? kRoot : kRoot + GetNodePath(node);
    FillList(CurrentDir);
}

void Tfrm_Main::lw_FilesColumnClick(int column)
{
    // Holds back painting while the parent row is taken out and put back, which would otherwise
    // flicker.
    lw_Files->setUpdatesEnabled(false);
    // The parent row must not be sorted in among the others, so it is removed for the sort and
    // inserted on top again below. The root folder has no parent and gets none.
    if (rowCount() > 0 && row(0).isParent())
        lw_Model->removeRow0();
    // Compares with the previous column, so it has to run before SortColumn is overwritten. A
    // click on the same column reverses the direction; another column starts ascending.
    SortDescending = column == SortColumn ? !SortDescending : false;
    ShowSortArrow(lw_Files->header(), column, SortDescending);
    SortColumn = column;
    lw_Model->sortBy(SortColumn, SortDescending);
    if (CurrentDir != kRoot)
        lw_Model->insertRow0(parentRow());
    lw_Files->setUpdatesEnabled(true);
}

void Tfrm_Main::lw_FilesDblClick()
{
    const QModelIndex current = lw_Files->currentIndex();
    // The current row need not be selected, for instance after a Ctrl+click has deselected it.
    // Opening a folder needs both.
    if (!current.isValid() || !isRowSelected(current.row()))
        return;
    const ImageItemRow& r = row(current.row());
    if (!r.isFolder() || r.isParent())
        return;
    // The child of the folder listed with exactly this name: names that
    // differ only in case are different folders.
    QTreeWidgetItem* folder = nodeOfFolder(CurrentDir);
    if (folder == nullptr)
        return;
    for (int i = 0; i < folder->childCount(); ++i)
        if (folder->child(i)->text(0) == r.caption) {
            // r refers to a row inside the model, and either branch below refills the model. It
            // must not be read after that, which is why the loop returns right away.
            QTreeWidgetItem* node = folder->child(i);
            tv_Content->scrollToItem(node);
            // After a Backspace the tree can still select this very folder;
            // selecting it again changes nothing, so it is listed here.
            if (tv_Content->currentItem() == node)
                tv_ContentChange();
            else
                tv_Content->setCurrentItem(node);
            node->setExpanded(true);
            return;
        }
}

// Goes up one level. Usually the list alone moves and the tree keeps its current node, so
// CurrentDir and the tree can differ afterwards; lw_FilesDblClick allows for this.
void Tfrm_Main::lw_FilesBackspace()
{
    // With an empty list or a parent row on top the step goes through the tree instead, and only
    // from a folder directly under the root.
    if (rowCount() == 0 || row(0).isParent()) {
        QTreeWidgetItem* node = tv_Content->currentItem();
        if (node != nullptr && node->parent() != nullptr && node->parent() == rootNode())
            tv_Content->setCurrentItem(node->parent());
        return;
    }
    const ParentStep step = parentOf(CurrentDir);
    CurrentDir = step.parent;
    FillList(step.parent);
    if (step.left.isEmpty())
        return;
    // Selects the folder just left, so the user keeps their place. The first match wins, and it
    // becomes the current row only if the list has the focus.
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).caption.compare(step.left, Qt::CaseInsensitive) == 0) {
            selectRow(i, lw_Files->hasFocus());
            break;
        }
}

bool Tfrm_Main::isRowSelected(int i) const
{
    return lw_Files->selectionModel()->isRowSelected(i, {});
}

// selectedRows() gives one index for a fully selected row, so its four cells count once.
int Tfrm_Main::selectedRowCount() const { return static_cast<int>(lw_Files->selectionModel()->selectedRows().size()); }

// Adds the row to the selection without clearing the rest. NoUpdate lets the current index move
// without touching what is selected.
void Tfrm_Main::selectRow(int i, bool current)
{
    const QModelIndex index = lw_Model->index(i, 0);
    lw_Files->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (current)
        lw_Files->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void Tfrm_Main::selectionChanged()
{
    lw_FilesSelectItem();
}

void Tfrm_Main::lw_FilesSelectItem()
{
    lbl_Selected->clear();
    // The counters follow the selection as it is, whatever rows came or
    // went meanwhile (a sort, a "..", a new listing).
    SelectedBytes = SelectedFiles = SelectedFolders = 0;
    const QModelIndexList selected = lw_Files->selectionModel()->selectedRows();
    for (const QModelIndex& i : selected) {
        const ImageItemRow& r = row(i.row());
        SelectedBytes += r.bytes();
        (r.isFolder() ? SelectedFolders : SelectedFiles) += 1;
    }
    // With nothing selected the line returns to the totals of the folder, which FillList has
    // stored.
    if (selected.isEmpty()) {
        lbl_Selected->setText(str_DirTotals);
        lbl_Status->setText(CurrentDir);
        EnableButtons(false);
        return;
    }
    EnableButtons(true);
    // Has to follow EnableButtons(true), which would switch these two on again.
    if (IsSonarel) {
        Verify1->setEnabled(false);
        btn_Verify->setEnabled(false);
    }
    lbl_Selected->setText(selectionLine(str_Selected, SelectedBytes, SelectedFiles, SelectedFolders, str_Files,
                                        str_Folders, units));
}

void Tfrm_Main::SelectAll1Click()
{
    if (rowCount() > 0)
        lw_Files->selectAll();
}

void Tfrm_Main::Properties1Click()
{
    const QModelIndex current = lw_Files->currentIndex();
    // The current row is preferred if it is also selected; otherwise the first selected row is
    // used. With row 5 current but deselected and row 2 selected, row 2 is shown.
    int at = current.isValid() && isRowSelected(current.row()) ? current.row() : -1;
    if (at < 0) {
        const QModelIndexList selected = lw_Files->selectionModel()->selectedRows();
        if (selected.isEmpty())
            return;
        at = selected.first().row();
    }
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ImageItemRow& r = row(at);
    compilation::CompilationRow shown;
    shown.caption = r.caption;
    // sub[5] supplies the path when sub[4] is empty.
    shown.path = r.sub[4].isEmpty() ? r.sub[5] : r.sub[4];
    shown.typeText = r.sub[1];
    shown.dateText = r.sub[2];
    shown.bytes = r.bytes();
    shown.isFile = !r.isFolder();
    compilation::Tfrm_Properties box(shown, this, compilation::Tfrm_Properties::Mode::ReadOnly);
    // The wait cursor covers building the dialog and has to go before exec(), or it would stay for
    // as long as the dialog is open.
    QApplication::restoreOverrideCursor();
    inDialog_ = true;
    box.exec();
    inDialog_ = false;
}

// --- commands ------------------------------------------------------------------------

void Tfrm_Main::runFolderDialog()
{
    QFileDialog dialog(this, tr3("v18.0", "SelectDir", "Select directory"), str_MainDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, tr3("v18.0", "Select", "Select"));
    // Offers the folder chosen last time as the starting selection.
    if (!str_MainDir.isEmpty())
        dialog.selectFile(str_MainDir);
    inDialog_ = true;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        str_MainDir = dialog.selectedFiles().first();
    inDialog_ = false;
}

// Runs the extraction dialog and leaves its outcome in lastExtractionComplete. With all set to
// false the dialog is told to work on less than the whole image, which both callers prepare by
// selecting rows.
void Tfrm_Main::runExtraction(const QString& folder, bool all)
{
    if (KeepAwake)
        shell::SystemCritical().setIsCritical(true);
    inDialog_ = true;
    {
        Tfrm_ExtractAudio dialog(this, folder, all);
        // Registers the dialog for the engine's job-done and progress events. The pointer is
        // cleared before the dialog is destroyed at the end of the block, and complete() is read
        // while it still exists.
        extractWindow = &dialog;
        dialog.exec();
        extractWindow = nullptr;
        lastExtractionComplete = dialog.complete();
    }
    inDialog_ = false;
    if (KeepAwake)
        shell::SystemCritical().setIsCritical(false);
}

void Tfrm_Main::ExtractSelected1Click()
{
    if (selectedRowCount() == 0)
        return;
    runFolderDialog();
    // When the window was asked to close during the folder dialog, no further dialog may be
    // opened, as that would hold up the closing.
    if (closeAfterDialog_ || str_MainDir.isEmpty() || !QFileInfo(str_MainDir).isDir())
        return;
    runExtraction(str_MainDir, false);
}

void Tfrm_Main::Extractall1Click()
{
    runFolderDialog();
    if (closeAfterDialog_ || str_MainDir.isEmpty() || !QFileInfo(str_MainDir).isDir())
        return;
    // Shows the root before extracting. Setting a node that is already current emits no signal, so
    // in that case the handler is called directly.
    if (rootNode() != nullptr) {
        if (tv_Content->currentItem() == rootNode())
            tv_ContentChange(); // a listing of the root as it is now
        else
            tv_Content->setCurrentItem(rootNode());
    }
    runExtraction(str_MainDir, true);
}

void Tfrm_Main::ExtractToFolder(const QString& folder)
{
    runExtraction(folder, false);
    // closeEvent has already arranged for the window to close, so it is not closed a second time
    // here.
    if (closeAfterDialog_)
        return;
    if (unattended())
        endCommandLine(imageOpen && lastExtractionComplete);
}

void Tfrm_Main::btn_VerifyClick()
{
    // The last test keeps a second verify dialog from replacing the registered one while the first
    // is still running.
    if (IsSonarel || selectedRowCount() == 0 || verifyWindow != nullptr)
        return;
    inDialog_ = true;
    {
        Tfrm_Verify dialog(this);
        verifyWindow = &dialog;
        dialog.exec();
        verifyWindow = nullptr;
    }
    inDialog_ = false;
}

void Tfrm_Main::Checksum1Click()
{
    // The file may have been moved or deleted since it was opened, so it is looked for again.
    if (!QFileInfo(str_GlobalFile).isFile())
        return;
    inDialog_ = true;
    {
        Tfrm_Checksum dialog(this, str_GlobalFile);
        dialog.exec();
    }
    inDialog_ = false;
}

// Ties the Extract button to the focus: entering the tree switches it off even if rows are
// selected, and returning to the list sets it by the selection. The event is passed on, so normal
// focus handling is not affected.
bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == lw_Files)
            btn_Extract->setEnabled(selectedRowCount() > 0);
        else if (watched == tv_Content)
            btn_Extract->setEnabled(false);
    }
    return UtilityWindow::eventFilter(watched, event);
}

void Tfrm_Main::closeEvent(QCloseEvent* event)
{
    // Closing never refuses: with one of the dialogs open it stops that
    // dialog's work, and the window closes as soon as the dialog has ended.
    if (inDialog_) {
        // Tells the method that opened the dialog to stop instead of going on to its next step.
        closeAfterDialog_ = true;
        // This is the innermost modal window, so if a message box is open above a dialog, each
        // round closes one of them.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        // The dialog's exec() is still running inside a method of this window, so the window has
        // to outlive this event.
        event->ignore();
        // Polls until the dialog has returned. While inDialog_ is set, close() is called after
        // another 20 ms and arrives here again, so a round takes about 40 ms; once the flag has
        // fallen the window closes for good.
        QTimer::singleShot(20, this, [this] {
            if (inDialog_)
                QTimer::singleShot(20, this, [this] { close(); });
            else
                close();
        });
        return;
    }
    UtilityWindow::closeEvent(event);
}

} // namespace pyrovane::extrova
