/*
 * Shows what is known of the selected drive and its medium on three tabs: disc, drive and a plain
 * text summary. The facts are gathered by collectDiscReport and collectDriveReport; the methods
 * here clear the widgets and copy the finished reports into them. A drive change runs the whole
 * chain in order: medium read, speed list, disc report, drive report. Both refresh methods append
 * to the one summary box, so it has to be emptied before the chain starts and the disc part has to
 * come first. The byte totals of the last disc report are kept for the usage wheel.
 */
#include "utilities/surveon/surveon_main.h"

#include "engine/burn_engine.h"
#include "shell/frm_details.h"
#include "shell/frm_readdisc.h"
#include "shell/progress_wheel.h"
#include "shell/translation.h"
#include "utilities/common/utility_window.h"
#include "utilities/common/speed_list.h"
#include "utilities/surveon/surveon_report.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pyrovane::surveon {

using utilities::tr3;

namespace {


// Makes a two-column caption and value list without header or tree arrows; the second column takes
// the remaining width. The parent may be null, as for lw_DriveInfo, which the splitter adopts
// later.
QTreeWidget* reportList(QWidget* parent, const char* name, int firstColumn)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnWidth(0, firstColumn);
    list->header()->setStretchLastSection(true);
    return list;
}

} // namespace

Tfrm_Main::Tfrm_Main(QWidget* parent) : UtilityWindow(false, parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(581, 529);
    // The list only shows the speeds here: a choice hands nothing to the engine.
    disconnect(cb_WriteSpeed, &QComboBox::activated, this, nullptr);

    auto* central = new QWidget(this);
    pnl_Top = new QWidget(central);
    pnl_Top->setFixedHeight(64);
    lbl_Drive = new QLabel(QStringLiteral("Drive:"), pnl_Top);
    // The inherited combo boxes already exist when this constructor body runs, so they are moved
    // into the panel instead of being created.
    cb_Drive->setParent(pnl_Top);
    cb_Drive->setFixedWidth(208);
    lbl_Write = new QLabel(QStringLiteral("Speed:"), pnl_Top);
    cb_WriteSpeed->setParent(pnl_Top);
    cb_WriteSpeed->setFixedWidth(65);
    auto* top = new QHBoxLayout(pnl_Top);
    top->addWidget(lbl_Drive);
    top->addWidget(cb_Drive);
    top->addSpacing(12);
    top->addWidget(lbl_Write);
    top->addWidget(cb_WriteSpeed);
    top->addStretch();

    pc_Main = new QTabWidget(central);
    pc_Main->setObjectName(QStringLiteral("pc_Main"));
    // Created without a parent because addTab hands each page to the tab widget, which then owns
    // it.
    tab_Disc = new QWidget;
    tab_Drive = new QWidget;
    tab_Summary = new QWidget;
    pc_Main->addTab(tab_Disc, QStringLiteral("Disc"));
    pc_Main->addTab(tab_Drive, QStringLiteral("Drive"));
    pc_Main->addTab(tab_Summary, QStringLiteral("Summary"));

    auto* Panel1 = new QWidget;
    Panel1->setMinimumHeight(120);
    lw_Info = reportList(Panel1, "lw_Info", 100);
    prg_Data = new shell::TProgressWheel(Panel1);
    prg_Data->setObjectName(QStringLiteral("prg_Data"));
    prg_Data->setFixedSize(110, 110);
    prg_Data->setInnerSize(30);
    prg_Data->setShowText(false);
    // Starting colours for a window without a theme: a light grey stands for the unfilled part.
    // LoadWindowSettings replaces them when a theme supplies a colour.
    setWheelColours(palette().color(QPalette::Window), QColor(0xF3, 0xF3, 0xF3));
    auto* info = new QHBoxLayout(Panel1);
    info->setContentsMargins(0, 0, 0, 0);
    info->addWidget(lw_Info, 1);
    info->addWidget(prg_Data);
    // The window is only the first parent of this tree; adding it to the splitter below moves it
    // there.
    tv_Disc = shell::makeDiscTree(this);
    auto* Splitter2 = new QSplitter(Qt::Vertical, tab_Disc);
    Splitter2->setHandleWidth(3);
    Splitter2->addWidget(Panel1);
    Splitter2->addWidget(tv_Disc);
    Splitter2->setSizes({120, 300});
    (new QVBoxLayout(tab_Disc))->addWidget(Splitter2);

    lw_DriveInfo = reportList(nullptr, "lw_DriveInfo", 150);
    lw_DriveInfo->setMinimumWidth(289);
    lw_ReadWrite = new QTreeWidget;
    lw_ReadWrite->setObjectName(QStringLiteral("lw_ReadWrite"));
    lw_ReadWrite->setColumnCount(3);
    lw_ReadWrite->setHeaderHidden(true);
    lw_ReadWrite->setRootIsDecorated(false);
    lw_ReadWrite->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < 3; ++i)
        lw_ReadWrite->setColumnWidth(i, 90);
    auto* Splitter3 = new QSplitter(Qt::Horizontal, tab_Drive);
    Splitter3->setHandleWidth(5);
    Splitter3->addWidget(lw_DriveInfo);
    Splitter3->addWidget(lw_ReadWrite);
    Splitter3->setSizes({289, 260});
    (new QVBoxLayout(tab_Drive))->addWidget(Splitter3);

    mem_Summary = new QPlainTextEdit(tab_Summary);
    mem_Summary->setObjectName(QStringLiteral("mem_Summary"));
    mem_Summary->setReadOnly(true);
    mem_Summary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    (new QVBoxLayout(tab_Summary))->addWidget(mem_Summary);

    auto* pnl_Bottom = new QWidget(central);
    pnl_Bottom->setFixedHeight(51);
    btn_Refresh = new QPushButton(QStringLiteral("Refresh"), pnl_Bottom);
    btn_Refresh->setObjectName(QStringLiteral("btn_Refresh"));
    btn_Copy = new QPushButton(QStringLiteral("Copy"), pnl_Bottom);
    btn_Copy->setObjectName(QStringLiteral("btn_Copy"));
    btn_Close = new QPushButton(QStringLiteral("Close"), pnl_Bottom);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    // The inherited btn_Burn is aimed at Refresh, this window's main action.
    btn_Burn = btn_Refresh;
    auto* bottom = new QHBoxLayout(pnl_Bottom);
    bottom->addWidget(btn_Refresh);
    bottom->addWidget(btn_Copy);
    bottom->addStretch();
    bottom->addWidget(btn_Close);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnl_Top);
    layout->addWidget(pc_Main, 1);
    layout->addWidget(pnl_Bottom);
    setCentralWidget(central);

    // activated reports a choice by the user, so selecting an entry from code does not start a
    // refresh through this connection.
    connect(cb_Drive, &QComboBox::activated, this, [this] { cb_DriveChange(); });
    connect(btn_Refresh, &QPushButton::clicked, this, [this] { btn_RefreshClick(); });
    connect(btn_Copy, &QPushButton::clicked, this, &Tfrm_Main::btn_CopyClick);
    connect(btn_Close, &QPushButton::clicked, this, &QWidget::close);
    addShortcut(QKeySequence(Qt::Key_F5), QStringLiteral("Refresh1"), [this] { btn_RefreshClick(); });
    addCommonShortcuts();
}

// The ring's background and its centre get the same colour, so the middle looks like a hole in the
// window; remain colours the part not yet filled.
void Tfrm_Main::setWheelColours(const QColor& window, const QColor& remain)
{
    prg_Data->setColor(window);
    prg_Data->setColorInner(window);
    prg_Data->setColorRemain(remain);
}

void Tfrm_Main::LoadWindowSettings()
{
    // The base class goes first, as the theme colour tested below belongs to the settings it
    // loads. Without a valid colour the constructor's colours stay.
    UtilityWindow::LoadWindowSettings();
    // A theme paints the wheel in its window colour.
    if (themeWindowColor().isValid())
        setWheelColours(themeWindowColor(), themeWindowColor());
}

void Tfrm_Main::FormShowTool()
{
    setWindowTitle(tr3("v3.0", "Surveon2", "Surveon") + QStringLiteral(" - Pyrovane Premium"));
    str_Title = windowTitle();
    raise();
    activateWindow();
    TranslateMain();
    QCoreApplication::processEvents();
}

void Tfrm_Main::TranslateMain()
{
    lbl_Write->setText(tr3("v7.0", "Speed", "Speed") + QLatin1Char(':'));
    lbl_Drive->setText(tr3("Menus", "Drive", "Drive") + QLatin1Char(':'));
    // Tabs are found by their page and not by a fixed position, so the captions stay right if the
    // tab order changes.
    pc_Main->setTabText(pc_Main->indexOf(tab_Drive), tr3("Menus", "Drive", "Drive"));
    pc_Main->setTabText(pc_Main->indexOf(tab_Disc), tr3("Menus", "Disc", "Disc"));
    pc_Main->setTabText(pc_Main->indexOf(tab_Summary), tr3("Menus", "Summary", "Summary"));
    btn_Copy->setText(tr3("v2.3.0", "Copy", "Copy"));
    btn_Refresh->setText(tr3("Captions3", "Refresh", "Refresh"));
    btn_Close->setText(tr3("Buttons", "Close", "Close"));
}

// Clears the old medium's details before the slow read, so they are not on show while the new
// drive is being read. The speed list must be built before RefreshSurveon, which takes the list's
// first entry for the summary.
void Tfrm_Main::cb_DriveChange()
{
    // An index below zero means that no drive is selected, so there is nothing to read.
    if (cb_Drive->currentIndex() < 0)
        return;
    lw_Info->clear();
    tv_Disc->clear();
    // The summary is emptied here and not in the two refresh methods, which only append. Calling
    // either of them alone adds a second copy of its lines.
    mem_Summary->clear();
    prg_Data->setPosition(0);
    // Lets the cleared widgets repaint before the read occupies the GUI thread.
    QCoreApplication::processEvents();
    selectAndReadDrive();
    QCoreApplication::processEvents();
    utilities::BuildSpeedList(*this, compilation::engineSpeedSource(*sdk_Burner), false);
    RefreshSurveon();
    RefreshDriveInfo();
}

// Clears its own two widgets again, so the tree and the list do not double up when it is called
// apart from cb_DriveChange.
void Tfrm_Main::RefreshSurveon()
{
    lw_Info->clear();
    tv_Disc->clear();
    prg_Data->setPosition(0);
    // Override cursors are stacked, so this call needs exactly one matching restore. An early
    // return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const DiscReport report =
        collectDiscReport(*sdk_Burner, sdk_NoDisc, cb_WriteSpeed->count() > 0 ? cb_WriteSpeed->itemText(0) : QString());
    QApplication::restoreOverrideCursor();
    // Stored ahead of UpdateSize, which works from these members and not from the report.
    SessionBytes = report.sessionBytes;
    usedBytes_ = report.usedBytes;
    mediumSize_ = report.mediumSize;
    for (const auto& [caption, value] : report.rows)
        lw_Info->addTopLevelItem(new QTreeWidgetItem(QStringList{caption, value}));
    // Without a disc the report has no root, and the tree stays empty.
    if (report.root) {
        tv_Disc->addTopLevelItem(shell::detailsTreeItem(*report.root, style()));
        tv_Disc->expandAll();
    }
    for (const QString& line : report.summary)
        mem_Summary->appendPlainText(line);
    UpdateSize();
}

void Tfrm_Main::UpdateSize()
{
    // Without a disc the result is 0 whatever the stored totals hold. For a 700 MB medium with 350
    // MB used, the wheel stands at 50 and the tooltip reads 50%.
    const int percent = sdk_NoDisc ? 0 : usedPercent(mediumSize_, usedBytes_);
    prg_Data->setPosition(percent);
    prg_Data->setToolTip(QString::number(percent) + QLatin1Char('%'));
    QCoreApplication::processEvents();
}

void Tfrm_Main::RefreshDriveInfo()
{
    lw_DriveInfo->clear();
    lw_ReadWrite->clear();
    // An empty line parts the drive's lines from the disc's lines already in the box.
    mem_Summary->appendPlainText(QString());
    sdk_Burner->GetDeviceInfo(selectedDevice());
    const DriveReport report = collectDriveReport(sdk_Burner->GetDeviceInfoEntry(selectedDevice()));
    // The report holds some empty pairs; they become blank rows that divide the list into groups.
    for (const auto& [caption, value] : report.properties)
        lw_DriveInfo->addTopLevelItem(new QTreeWidgetItem(QStringList{caption, value}));
    for (const auto& row : report.media) {
        auto* item = new QTreeWidgetItem(QStringList{row[0], row[1], row[2]});
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
        lw_ReadWrite->addTopLevelItem(item);
    }
    for (const QString& line : report.summary)
        mem_Summary->appendPlainText(line);
}

// The clipboard gets the box's whole text, not the selection. selectAll only shows the user what
// was copied.
void Tfrm_Main::btn_CopyClick()
{
    mem_Summary->selectAll();
    QApplication::clipboard()->setText(mem_Summary->toPlainText());
}

} // namespace pyrovane::surveon
