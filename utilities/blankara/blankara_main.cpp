/*
 * Builds a fixed-size window that erases or formats the rewritable disc in the chosen drive. A
 * drive change reads the medium and then rebuilds the speed list from it. The Erase button reads
 * the disc again, refuses a missing or non-erasable one, applies the listed speed and runs the
 * erase dialog. EraseError is cleared before that dialog and examined after it, and decides which
 * closing message appears. The two settings flags choose the preselected speed and whether
 * sys_Critical is set around the erase.
 */
#include "utilities/blankara/blankara_main.h"

#include "engine/burn_engine.h"
#include "shell/frm_erase.h"
#include "shell/frm_readdisc.h"
#include "shell/ini_file.h"
#include "shell/medium_class.h"
#include "shell/settings.h"
#include "shell/system_critical.h"
#include "shell/translation.h"
#include "utilities/common/utility_window.h"
#include "utilities/common/speed_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pyrovane::blankara {

using utilities::tr3;

namespace {


// The text arrives later from TranslateMain, so the size is fixed here: a long translation wraps
// within the width but cannot push the other controls around.
QLabel* tipLabel(QWidget* parent, int width)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setFixedSize(width, 49);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The system's colour for disabled text.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(p);
    return label;
}

} // namespace

// The drive and speed boxes come ready-made from the base window and are only moved into Panel1;
// the other controls are created here.
Tfrm_Main::Tfrm_Main(QWidget* parent) : UtilityWindow(true, parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(455, 357);
    sys_Critical = &shell::SystemCritical();
    // A function rather than a stored list, so each call asks the engine afresh and the speeds
    // follow the current device and medium.
    speedSource = [this] { return compilation::engineSpeedSource(*sdk_Burner); };

    auto* central = new QWidget(this);
    Panel1 = new QWidget(central);
    lbl_Drive = new QLabel(QStringLiteral("Drive:"), Panel1);
    cb_Drive->setParent(Panel1);
    cb_Drive->setFixedWidth(208);
    lbl_Write = new QLabel(QStringLiteral("Speed:"), Panel1);
    cb_WriteSpeed->setParent(Panel1);
    cb_WriteSpeed->setFixedWidth(65);
    // Both radio buttons have Panel1 as parent, which is what makes Qt treat them as one exclusive
    // group; under different parents both could be checked.
    chk_Erase = new QRadioButton(Panel1);
    chk_Erase->setObjectName(QStringLiteral("chk_Erase"));
    chk_Erase->setChecked(true);
    lbl_Erase = tipLabel(Panel1, 361);
    chk_Format = new QRadioButton(Panel1);
    chk_Format->setObjectName(QStringLiteral("chk_Format"));
    lbl_Format = tipLabel(Panel1, 329);
    chk_Eject = new QCheckBox(Panel1);
    chk_Eject->setObjectName(QStringLiteral("chk_Eject"));

    auto* drives = new QHBoxLayout;
    drives->addWidget(lbl_Drive);
    drives->addWidget(cb_Drive);
    drives->addSpacing(12);
    drives->addWidget(lbl_Write);
    drives->addWidget(cb_WriteSpeed);
    drives->addStretch();
    auto* panel = new QVBoxLayout(Panel1);
    panel->addLayout(drives);
    panel->addSpacing(8);
    panel->addWidget(chk_Erase);
    panel->addWidget(lbl_Erase, 0, Qt::AlignRight);
    panel->addWidget(chk_Format);
    panel->addWidget(lbl_Format, 0, Qt::AlignRight);
    panel->addWidget(chk_Eject);
    panel->addStretch();

    pnl_Bottom = new QWidget(central);
    pnl_Bottom->setFixedHeight(47);
    auto* line = new QFrame(pnl_Bottom);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #E5E5E5;"));
    btn_Erase = new QPushButton(QStringLiteral("Erase"), pnl_Bottom);
    btn_Erase->setObjectName(QStringLiteral("btn_Erase"));
    // Shell code that works through the inherited btn_Burn pointer reaches the Erase button this
    // way.
    btn_Burn = btn_Erase;
    btn_Close = new QPushButton(QStringLiteral("Close"), pnl_Bottom);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addStretch();
    bottomRow->addWidget(btn_Erase);
    bottomRow->addWidget(btn_Close);
    auto* bottom = new QVBoxLayout(pnl_Bottom);
    bottom->setContentsMargins(0, 0, 8, 0);
    bottom->addWidget(line);
    bottom->addLayout(bottomRow);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1, 1);
    layout->addWidget(pnl_Bottom);
    setCentralWidget(central);

    // The activated signal fires for a user's choice only, so code that selects a drive itself
    // must also call cb_DriveChange.
    connect(cb_Drive, &QComboBox::activated, this, [this] { cb_DriveChange(); });
    // A click on the speed list hands the chosen speed to the engine: the
    // shell's routine, wired to cb_WriteSpeed.
    connect(btn_Erase, &QPushButton::clicked, this, &Tfrm_Main::btn_EraseClick);
    connect(btn_Close, &QPushButton::clicked, this, &QWidget::close);
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), QStringLiteral("Erase1"), [this] { btn_EraseClick(); });
    addShortcut(QKeySequence(Qt::Key_Escape), QStringLiteral("Close1"), [this] { close(); });
    // The drive is read again after the eject, so the speed list matches what is in it now.
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), QStringLiteral("Eject1"), [this] {
        btn_EjectClick();
        cb_DriveChange();
        QCoreApplication::processEvents();
    });
    addCommonShortcuts();
}

// The base call comes first and handles the theme; the file is then read again for this window's
// own keys. Without those keys the highest speed is preselected and keep-awake is on.
void Tfrm_Main::LoadWindowSettings()
{
    UtilityWindow::LoadWindowSettings();
    const shell::IniDocument ini = readSettingsFile();
    bool_LowSpeed = ini.readBool(shell::kMainSection, QStringLiteral("LowSpeed"), false);
    Sleep = ini.readBool(shell::kMainSection, QStringLiteral("Sleep"), true);
}

void Tfrm_Main::FormShowTool()
{
    setWindowTitle(tr3("v3.0", "Erase", "Blankara") + QStringLiteral(" - Pyrovane Premium"));
    // Copied from the window, so the title has to be set before this line.
    str_Title = windowTitle();
    raise();
    activateWindow();
    TranslateMain();
    for (QRadioButton* radio : {chk_Erase, chk_Format}) {
        // Starting from the button's own font keeps its family and size and changes the weight
        // alone.
        QFont bold = radio->font();
        bold.setBold(true);
        radio->setFont(bold);
    }
    QCoreApplication::processEvents();
}

// Replaces the English texts of the constructor and gives the radio buttons, tips and eject box
// their first text. The colons are added outside the translation, so language entries must not
// carry one.
void Tfrm_Main::TranslateMain()
{
    lbl_Write->setText(tr3("v7.0", "Speed", "Speed") + QLatin1Char(':'));
    lbl_Drive->setText(tr3("Menus", "Drive", "Drive") + QLatin1Char(':'));
    chk_Eject->setText(tr3("v3.1.2", "EjectAfterErase", "Eject disc after erase"));
    btn_Close->setText(tr3("Buttons", "Close", "Close"));
    btn_Erase->setText(tr3("v2.3.0", "Erase", "Erase"));
    chk_Erase->setText(tr3("Captions2", "Quick", "Erase rewritable disc (quick erase)"));
    chk_Format->setText(tr3("Captions2", "Complete", "Format rewritable disc (complete erase)"));
    lbl_Erase->setText(tr3("Captions2", "QuickTip",
                           "The disc will appear to be empty but data is not physically erased. Do not use this "
                           "method if the disc contains confidential data."));
    lbl_Format->setText(tr3("Captions2", "CompleteTip",
                            "Selecting this option will physically erase all data on the disc. Formatting will "
                            "take some time."));
}

void Tfrm_Main::cb_DriveChange()
{
    // The read must come before the list, because the speeds are asked of the device and medium
    // just selected. Without a selected drive the old list stays.
    if (!selectAndReadDrive())
        return;
    // With bool_LowSpeed the last entry is chosen: on the "52x" to "4x" list used without a medium
    // that is "4x", otherwise "52x".
    utilities::BuildSpeedList(*this, speedSource(), bool_LowSpeed);
}

void Tfrm_Main::btn_EraseClick()
{
    {
        // Reads the disc anew, as it may have been changed since the last drive change; the checks
        // below depend on this result. The block destroys the dialog before the work goes on.
        shell::Tfrm_ReadDisc read(this);
        read.exec();
    }
    QCoreApplication::processEvents();
    auto fail = [this](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"), text, QMessageBox::Ok, this);
        box.exec();
    };
    if (sdk_NoDisc) {
        fail(tr3("Messages", "NoDisc", "There is no disc in the drive."));
        return;
    }
    if (!shell::isErasable(sdk_Burner->MediumInformation().MediumTypeCode)) {
        fail(tr3("Messages", "NoErase", "The disc is not erasable."));
        return;
    }
    // Set only after both refusals, so neither leaves it switched on. An early return added
    // between here and the matching reset would have to switch it off itself.
    if (Sleep)
        sys_Critical->setIsCritical(true);
    // Keeps a message from an earlier erase from being reported as the result of this one.
    EraseError.clear();
    // The erase runs at the speed the list shows, as a click on the list
    // would have set it (building the list left the engine at the lowest
    // speed it tried).
    cb_WriteSpeedChange();
    {
        shell::Tfrm_Erase erase(this);
        // The two radio buttons are exclusive, so false here means the complete erase of
        // chk_Format.
        erase.QuickErase = chk_Erase->isChecked();
        erase.exec();
    }
    QCoreApplication::processEvents();
    if (Sleep)
        sys_Critical->setIsCritical(false);
    // Ejecting does not depend on the outcome, since EraseError is examined only afterwards. The
    // second read brings the disc state up to date with the drive.
    if (chk_Eject->isChecked()) {
        QCoreApplication::processEvents();
        btn_EjectClick();
        QCoreApplication::processEvents();
        shell::Tfrm_ReadDisc read(this);
        read.exec();
    }
    if (!EraseError.isEmpty()) {
        fail(EraseError);
    } else {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Pyrovane"),
                        tr3("Messages", "EraseSuccess", "Disc erased successfully."), QMessageBox::Ok, this);
        box.exec();
    }
    // With the focus on Close, the space bar closes the window instead of starting another erase.
    btn_Close->setFocus();
}

} // namespace pyrovane::blankara
