/*
 * Edits the copy window's settings in a dialog with a Burn and a Read page. The controls are built
 * once, filled from the window's fields at the first show, and carried back on OK. OK works in a
 * fixed order: parse the number of copies, store the settings, then update the window's fields, so
 * a failed step leaves the running settings as they were. The number of copies goes to the window
 * alone and is not handed to the settings writer.
 */
#include "imagecopy/twinnel/frm_twinnel_options.h"

#include "imagecopy/common/copy_rules.h"
#include "imagecopy/twinnel/twinnel_main.h"
#include "platform/app_paths.h"
#include "shell/digit_spin_box.h"
#include "shell/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace pyrovane::twinnel {

using imagecopy::tr3;

namespace {

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

Tfrm_Options::Tfrm_Options(Tfrm_Main* main) : CopyOptionsFrame(main), main_(main)
{
    tab_Burn = new QWidget;
    tab_Burn->setObjectName(QStringLiteral("tab_Burn"));
    auto* grid = new QGridLayout(tab_Burn);
    chk_Direct = checkBox(tab_Burn, "chk_Direct", tr3("v4.0", "Direct", "Direct copy (on the fly copying)"));
    cb_Read = new QComboBox(tab_Burn);
    cb_Read->setObjectName(QStringLiteral("cb_Read"));
    // The order is part of the stored setting: the index is saved as Read, and the direct copy
    // takes 0 as user data, 1 as raw and 2 as raw with subchannel.
    cb_Read->addItems({QStringLiteral("ISO Mode"), QStringLiteral("RAW Mode"), QStringLiteral("RAW + Sub Channel")});
    chk_BurnProof = checkBox(tab_Burn, "chk_BurnProof",
                             tr3("Settings", "Buffer", "Buffer underrun protection (BurnProof, JustLink etc.)"));
    chk_Eject = checkBox(tab_Burn, "chk_Eject", tr3("Settings", "Eject", "Eject disc after burn process is complete"));
    chk_OPC = checkBox(tab_Burn, "chk_OPC", tr3("v3.0", "UseOPC", "Use optimum power calibration (OPC)"));
    lbl_Copies = new QLabel(tr3("v3.1.2", "Copies", "Number of copies:"), tab_Burn);
    auto* copies = new shell::DigitSpinBox(tab_Burn);
    copies->setObjectName(QStringLiteral("ud_Copies"));
    // The range and the text length of 2 agree, 99 being the largest two-digit number.
    copies->setRange(1, 99);
    ud_Copies = copies;
    txt_Copies = copies->lineEdit();
    txt_Copies->setObjectName(QStringLiteral("txt_Copies"));
    txt_Copies->setMaxLength(2);
    lbl_Temp = new QLabel(tr3("v3.1.2", "TempFolder", "Temporary folder:"), tab_Burn);
    txt_Temp = new QLineEdit(tab_Burn);
    txt_Temp->setObjectName(QStringLiteral("txt_Temp"));
    txt_Temp->setReadOnly(true);
    txt_Temp->setEnabled(false);
    Button1 = new QPushButton(QStringLiteral("..."), tab_Burn);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(28);

    int row = 0;
    grid->addWidget(chk_Direct, row, 0, 1, 2);
    // The check box and its list share row 0, so the row is advanced with the second of them.
    grid->addWidget(cb_Read, row++, 2);
    for (QCheckBox* box : {chk_BurnProof, chk_Eject, chk_OPC})
        grid->addWidget(box, row++, 0, 1, 3);
    grid->addWidget(lbl_Copies, row, 0);
    grid->addWidget(ud_Copies, row++, 1);
    grid->addWidget(lbl_Temp, row++, 0, 1, 3);
    grid->addWidget(txt_Temp, row, 0, 1, 3);
    grid->addWidget(Button1, row++, 3);
    grid->setColumnStretch(2, 1);
    // By now row is the first unused one; stretching it keeps the controls together at the top.
    grid->setRowStretch(row, 1);

    pc_Main->addTab(tab_Burn, tr3("Settings", "Burn", "Burn"));
    pc_Main->addTab(tab_Read, tr3("v3.1.2", "Read", "Read"));
    pc_Main->setCurrentIndex(0);

    dlg_Browse = [this] {
        return QFileDialog::getExistingDirectory(this, tr3("v3.1.2", "Specify", "Specify temporary folder"),
                                                 txt_Temp->text(), QFileDialog::DontUseNativeDialog);
    };
    connect(chk_Direct, &QCheckBox::clicked, this, &Tfrm_Options::chk_DirectClick);
    connect(Button1, &QPushButton::clicked, this, &Tfrm_Options::Button1Click);
}

void Tfrm_Options::showEvent(QShowEvent* event)
{
    CopyOptionsFrame::showEvent(event);
    // A dialog can be shown more than once, for instance after being minimized. Loading again
    // would throw away edits not yet confirmed.
    if (!loaded_) {
        loaded_ = true;
        load();
    }
}

void Tfrm_Options::load()
{
    chk_Direct->setChecked(main_->Direct);
    cb_Read->setCurrentIndex(main_->int_Read);
    chk_BurnProof->setChecked(main_->BurnProof);
    chk_Eject->setChecked(main_->Eject);
    chk_OPC->setChecked(main_->OPC);
    ud_Copies->setValue(main_->int_Copies);
    // OK parses the text of this edit, so the text is set along with the value.
    txt_Copies->setText(QString::number(main_->int_Copies));
    txt_Temp->setText(main_->TempFolder);
    loadReadPage(main_->Read);
    // setChecked does not emit clicked, so the enabled state of the read mode list has to be
    // brought up to date by hand.
    chk_DirectClick();
}

void Tfrm_Options::chk_DirectClick()
{
    cb_Read->setEnabled(chk_Direct->isChecked());
}

void Tfrm_Options::Button1Click()
{
    QString folder = dlg_Browse ? dlg_Browse() : QString();
    if (folder.isEmpty())
        return;
    // "/data/img//" becomes "/data/img", while the length test keeps the root "/" from becoming
    // empty.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    txt_Temp->setText(folder);
}

void Tfrm_Options::btn_DefaultClick()
{
    // Changes the controls alone; the window and the settings file keep their values until OK.
    chk_Eject->setChecked(true);
    chk_BurnProof->setChecked(true);
    chk_OPC->setChecked(true);
    chk_Direct->setChecked(true);
    ud_Copies->setValue(1);
    txt_Copies->setText(QStringLiteral("1"));
    cb_Read->setCurrentIndex(1);
    txt_Temp->setText(QString::fromStdString(platform::tempBaseFolder().string()));
    readPageDefaults();
    chk_DirectClick();
}

void Tfrm_Options::btn_OKClick()
{
    // Without a number the dialog stays open and nothing is stored.
    const std::optional<long long> copies = numberOf(txt_Copies);
    if (!copies)
        return;
    imagecopy::TwinnelSettings s;
    s.Direct = chk_Direct->isChecked();
    s.Read = cb_Read->currentIndex();
    s.BurnProof = chk_BurnProof->isChecked();
    s.Eject = chk_Eject->isChecked();
    s.OPC = chk_OPC->isChecked();
    s.TempPath = txt_Temp->text();
    s.read = readPageValues();
    if (!saveKeys([&](shell::IniDocument& ini) { imagecopy::writeTwinnelSettings(ini, s); }))
        return;
    main_->Direct = s.Direct;
    main_->int_Read = s.Read;
    main_->BurnProof = s.BurnProof;
    main_->Eject = s.Eject;
    // A number outside 1 to 99 leaves the earlier one in place: after "0" a window set to 3 copies
    // still makes 3, while the other settings take effect.
    if (ud_Copies->value() > 0 && *copies >= 1 && *copies <= 99)
        main_->int_Copies = int(*copies);
    main_->OPC = s.OPC;
    // A folder that does not exist stays for this run; it is not stored.
    main_->TempFolder = s.TempPath;
    main_->Read = s.read;
    accept();
}

} // namespace pyrovane::twinnel
