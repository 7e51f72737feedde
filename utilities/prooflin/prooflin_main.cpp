/*
 * Runs one verification from the main window and reports its outcome. The constructor builds the
 * drive box, the Verify button and the three-column error list. A click on Verify or F9 clears the
 * old results, reads the disc through a modal dialog, then runs the modal Tfrm_Verify, which
 * counts into int_Files and adds a row for each failure. Those two members are the shared state:
 * once the dialog ends, the row count and its cancelled flag decide the closing message. Because
 * the dialog handles events as it works, verifyWindow and closing_ guard against a second start
 * and a close halfway.
 */
#include "utilities/prooflin/prooflin_main.h"

#include "engine/burn_engine.h"
#include "shell/frm_readdisc.h"
#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/translation.h"
#include "utilities/common/utility_window.h"
#include "utilities/prooflin/frm_verify.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace pyrovane::prooflin {

using utilities::tr3;

namespace {


const QString kVerifySection = QStringLiteral("Verify");

// The small icon of a file's type, from its extension alone.
QIcon typeIcon(const QString& name, const QStyle* style)
{
    // Built once and shared by later calls. Matching by extension alone means the file itself is
    // not opened, which matters for a file the disc failed to deliver.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(),
                            QIcon::fromTheme(type.genericIconName(), style->standardIcon(QStyle::SP_FileIcon)));
}

} // namespace

bool VerifyRow::operator<(const QTreeWidgetItem& other) const
{
    // A row outside a tree has no sort column and falls back to column 0, the name. The comparison
    // is textual, so "10" sorts ahead of "9".
    const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
    return text(column).toUpper().compare(other.text(column).toUpper(), Qt::CaseInsensitive) < 0;
}

Tfrm_Main::Tfrm_Main(QWidget* parent) : UtilityWindow(false, parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    resize(712, 573);
    setMinimumSize(300, 200);

    auto* central = new QWidget(this);
    pnl_Top = new QWidget(central);
    pnl_Top->setObjectName(QStringLiteral("pnl_Top"));
    pnl_Top->setFixedHeight(70);
    lbl_Drive = new QLabel(QStringLiteral("Drive:"), pnl_Top);
    cb_Drive->setParent(pnl_Top);
    cb_Drive->setFixedWidth(208);
    btn_Verify = new QPushButton(QStringLiteral("Verify"), pnl_Top);
    btn_Verify->setObjectName(QStringLiteral("btn_Verify"));
    // Points the inherited btn_Burn at Verify, so code that goes by that pointer reaches this
    // window's main button.
    btn_Burn = btn_Verify;
    auto* top = new QHBoxLayout(pnl_Top);
    top->addWidget(lbl_Drive);
    top->addWidget(cb_Drive);
    top->addWidget(btn_Verify);
    top->addStretch();

    lw_Files = new QTreeWidget(central);
    lw_Files->setObjectName(QStringLiteral("lw_Files"));
    lw_Files->setColumnCount(3);
    lw_Files->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Path"), QStringLiteral("Error")});
    lw_Files->setRootIsDecorated(false);
    lw_Files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lw_Files->setSelectionBehavior(QAbstractItemView::SelectRows);
    lw_Files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lw_Files->setFrameShape(QFrame::NoFrame);
    lw_Files->setIconSize(QSize(16, 16));
    lw_Files->setColumnWidth(0, 280);
    lw_Files->setColumnWidth(1, 250);
    lw_Files->setColumnWidth(2, 150);
    // QHeaderView emits sectionClicked only while its sections are clickable, and the sorting
    // below hangs on that signal.
    lw_Files->header()->setSectionsClickable(true);
    lw_Files->header()->setStretchLastSection(false);
    // The member declared in this class hides the inherited one of the same name, so both pointers
    // must be set to the same widget.
    ToolMainWindow::lw_Files = lw_Files;
    connect(lw_Files->header(), &QHeaderView::sectionClicked, this, &Tfrm_Main::lw_FilesColumnClick);

    lbl_Status = new QLabel(central);
    lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
    lbl_Status->setFixedHeight(21);
    lbl_Status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl_Top);
    layout->addWidget(lw_Files, 1);
    layout->addWidget(lbl_Status);
    setCentralWidget(central);

    connect(btn_Verify, &QPushButton::clicked, this, &Tfrm_Main::btn_VerifyClick);
    // QComboBox emits activated for a choice by the user, not for an index set from code, so
    // filling the box does not start a disc read here.
    connect(cb_Drive, &QComboBox::activated, this, [this] { cb_DriveChange(); });
    addShortcut(QKeySequence(Qt::Key_F9), QStringLiteral("Verify1"), [this] { btn_VerifyClick(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("Eject1"), [this] {
        btn_EjectClick();
        QCoreApplication::processEvents();
    });
    addShortcut(QKeySequence(Qt::Key_F5), QStringLiteral("DiscInformation1"), [this] {
        btn_InfoClick();
        QCoreApplication::processEvents();
    });
    addCommonShortcuts();

    textUnableRead = tr3("v7.7", "UnableRead", "Unable to read file");
    textUnableReadFolder = tr3("v7.7", "UnableReadFolder", "Unable to read folder");
}

void Tfrm_Main::LoadWindowSettings()
{
    UtilityWindow::LoadWindowSettings();
    const shell::WindowSettings w =
        shell::readWindowSettings(readSettingsFile(), kVerifySection);
    applyWindowGeometry(w, 3);
}

// Takes the geometry first and writes it within one update of the settings document. A failed
// write is only logged, so it does not hold up the caller.
void Tfrm_Main::SaveSettings()
{
    const shell::WindowSettings w = windowGeometry(3);
    shell::IniFile file(shell::settingsFilePath());
    if (!file.update([&](shell::IniDocument& doc) { shell::writeWindowGeometry(doc, kVerifySection, w, 3); }))
        qWarning("settings not saved: %s", qPrintable(file.error()));
}

void Tfrm_Main::FormShowTool()
{
    setWindowTitle(tr3("v6.0", "Prooflin", "Prooflin") + QStringLiteral(" - Pyrovane Premium"));
    str_Title = windowTitle();
    str_Checked = tr3("Strings2", "Checked", "files checked");
    str_Errors = tr3("Strings", "Errors", "Errors:");
    raise();
    activateWindow();
    TranslateMain();
    // Shows an arrow on Name without sorting: the rows stay in the order in which the walk adds
    // them until a header is clicked.
    ShowSortArrow(lw_Files->header(), 0, false);
    QCoreApplication::processEvents();
}

void Tfrm_Main::TranslateMain()
{
    lw_Files->headerItem()->setText(0, tr3("Captions2", "DataColumn1", "Name"));
    lw_Files->headerItem()->setText(1, tr3("v6.4", "Path", "Path"));
    lw_Files->headerItem()->setText(2, tr3("v6.4", "Error", "Error"));
    btn_Verify->setText(tr3("v7.0", "Verify", "Verify"));
    lbl_Drive->setText(tr3("Menus", "Drive", "Drive") + QLatin1Char(':'));
}

void Tfrm_Main::cb_DriveChange() { selectAndReadDrive(); }

void Tfrm_Main::btn_VerifyClick()
{
    // F9 calls this method directly as well as the button, so the test has to sit here. A second
    // start would clear the list under a walk in progress.
    if (verifyWindow != nullptr)
        return;
    // The count and the rows are reset together, since both feed the closing message; leftovers
    // from an earlier disc would turn a good result into a failure.
    int_Files = 0;
    lw_Files->clear();
    lbl_Status->clear();
    {
        // The block destroys the read dialog before the walk starts. sdk_NoDisc is looked at only
        // after this read.
        shell::Tfrm_ReadDisc read(this);
        read.exec();
    }
    QCoreApplication::processEvents();
    if (sdk_NoDisc) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"),
                        tr3("Messages", "NoDisc", "There is no disc in the drive."), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    sdk_Burner->UnlockDevice(sdk_Burner->BurnDevice());
    bool cancelled = false;
    {
        Tfrm_Verify verify(this);
        verify.exec();
        // Copied out while the dialog still exists, as it is destroyed at the end of this block.
        cancelled = verify.cancelled();
    }
    // The main window may have been closed while exec() was running. In that case no message box
    // is opened over a closed window.
    if (closing_)
        return;
    // One row stands for one unreadable file or folder, so the row count serves as the error
    // count. A cancelled walk is reported as cancelled whatever the count: with 3 rows the box
    // says cancelled and the status line still ends in 3.
    const int rows = lw_Files->topLevelItemCount();
    const QString count = QStringLiteral(".\n\n") + QString::number(int_Files) + QLatin1Char(' ') + str_Checked;
    QMessageBox::Icon icon = QMessageBox::Information;
    QString text;
    if (cancelled) {
        // A stopped walk proves nothing either way.
        icon = QMessageBox::Warning;
        text = tr3("Messages2", "VerifyCancelled", "Verify process cancelled") + count;
    } else if (rows == 0) {
        text = tr3("Messages2", "VerifySuccess", "Verify process completed successfully") + count;
    } else {
        icon = QMessageBox::Critical;
        text = tr3("Messages2", "VerifyFailed", "Verify process failed") + count;
    }
    QMessageBox box(icon, QStringLiteral("Pyrovane"), text, QMessageBox::Ok, this);
    box.exec();
    lbl_Status->setText(str_Errors + QLatin1Char(' ') + QString::number(rows));
}

// The tree takes ownership of the row. RowIcon::Error gives the error icon, and the other value
// gives the icon for the name's extension.
void Tfrm_Main::addRow(const QString& name, const QString& folder, const QString& error, RowIcon icon)
{
    auto* row = new VerifyRow(QStringList{name, folder, error});
    row->setIcon(0, icon == RowIcon::Error ? QIcon::fromTheme(QStringLiteral("dialog-error"),
                                                              style()->standardIcon(QStyle::SP_MessageBoxCritical))
                                           : typeIcon(name, style()));
    lw_Files->addTopLevelItem(row);
}

void Tfrm_Main::lw_FilesColumnClick(int column)
{
    // Compared with the previous column, so it must run before sortColumn_ is overwritten.
    // descending_ starts as true on column 0: the first click on Name gives ascending, the second
    // descending, and a click on Path starts at ascending again.
    descending_ = column == sortColumn_ ? !descending_ : false;
    sortColumn_ = column;
    ShowSortArrow(lw_Files->header(), column, descending_);
    lw_Files->setUpdatesEnabled(false);
    lw_Files->sortItems(column, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    lw_Files->setUpdatesEnabled(true);
    // The header keeps the arrow the list wants, not the one sortItems sets.
    ShowSortArrow(lw_Files->header(), column, descending_);
}

void Tfrm_Main::closeEvent(QCloseEvent* event)
{
    // Closing never waits for the walk: it stops it, and the window closes.
    if (verifyWindow != nullptr)
        verifyWindow->btn_CancelClick();
    // The base class may refuse the close. closing_ is set only for an accepted event, so after a
    // refusal btn_VerifyClick still shows its result.
    UtilityWindow::closeEvent(event);
    if (event->isAccepted())
        closing_ = true;
}

} // namespace pyrovane::prooflin
