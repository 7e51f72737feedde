/*
 * Builds the shared part of the options dialogs and gives derived dialogs the helpers their OK
 * handler needs. loadReadPage and readPageValues carry a ReadCorrection into and out of the retry
 * controls, with list positions used unchanged. OK and Default lead to the derived class's
 * overrides, while Cancel rejects the dialog directly. numberOf and saveKeys report a failure
 * through showError and then return an empty or false result, on which the derived OK handler must
 * stop without accepting.
 */
#include "imagecopy/common/frm_copy_options.h"

#include "imagecopy/common/copy_rules.h"
#include "shell/frm_options.h"
#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/translation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pyrovane::imagecopy {

namespace {

// Position p shows p + 1, the same step engineReadParams takes. Changing the order or number of
// entries would break that and the 0 to 4 range the settings reader accepts.
QComboBox* countList(QWidget* parent, const char* name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    for (int i = 1; i <= 5; ++i)
        list->addItem(QString::number(i));
    return list;
}

} // namespace

CopyOptionsFrame::CopyOptionsFrame(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_Options"));
    setWindowTitle(tr3("v2.3.3", "Options", "Options"));
    setFixedSize(516, 381);
    auto* all = new QVBoxLayout(this);
    pc_Main = new QTabWidget(this);
    pc_Main->setObjectName(QStringLiteral("pc_Main"));
    all->addWidget(pc_Main, 1);

    // The page is created without a parent and is not put into pc_Main here, so the derived dialog
    // chooses its place among the tabs; addTab then takes ownership.
    tab_Read = new QWidget;
    tab_Read->setObjectName(QStringLiteral("tab_Read"));
    readRows = new QVBoxLayout(tab_Read);
    // One wrapper widget keeps the whole retry group a single item of readRows, so a tool can
    // insert rows above or below it by index.
    auto* retry = new QWidget(tab_Read);
    auto* grid = new QGridLayout(retry);
    grid->setContentsMargins(0, 0, 0, 0);
    chk_Retry = new QCheckBox(tr3("v4.6", "Retry", "Retry to read bad sector"), retry);
    chk_Retry->setObjectName(QStringLiteral("chk_Retry"));
    chk_Blank = new QCheckBox(tr3("v4.6", "Blank", "Replace bad sectors with blank sectors"), retry);
    chk_Blank->setObjectName(QStringLiteral("chk_Blank"));
    lbl_Hardware = new QLabel(tr3("v18.0", "Hardware", "Hardware retry count:"), retry);
    cb_Hardware = countList(retry, "cb_Hardware");
    lbl_Software = new QLabel(tr3("v18.0", "Software", "Software retry count:"), retry);
    cb_Software = countList(retry, "cb_Software");
    grid->addWidget(chk_Retry, 0, 0, 1, 3);
    grid->addWidget(lbl_Hardware, 1, 0);
    grid->addWidget(cb_Hardware, 1, 1);
    grid->addWidget(lbl_Software, 2, 0);
    grid->addWidget(cb_Software, 2, 1);
    grid->addWidget(chk_Blank, 3, 0, 1, 3);
    // The third column holds nothing of its own and takes the spare width, which keeps the lists
    // beside their labels.
    grid->setColumnStretch(2, 1);
    readRows->addWidget(retry);
    // The stretch stays last to hold the rows at the top. A row meant to follow the retry group
    // goes in at index 1, since one appended would land below the stretch.
    readRows->addStretch(1);
    connect(chk_Retry, &QCheckBox::clicked, this, &CopyOptionsFrame::chk_RetryClick);

    auto* buttons = new QHBoxLayout;
    btn_Default = new QPushButton(tr3("v2.3.3", "Default", "Default"), this);
    btn_Default->setObjectName(QStringLiteral("btn_Default"));
    btn_OK = new QPushButton(tr3("Buttons", "OK", "OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(tr3("Buttons", "Cancel", "Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    buttons->addWidget(btn_Default);
    buttons->addStretch(1);
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    all->addLayout(buttons);
    // The virtual handler is looked up at the click, when the derived dialog is fully built. OK is
    // not tied to accept(), so the override has to call it.
    connect(btn_OK, &QPushButton::clicked, this, [this] { btn_OKClick(); });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Default, &QPushButton::clicked, this, [this] { btn_DefaultClick(); });
}

void CopyOptionsFrame::loadReadPage(const ReadCorrection& r)
{
    chk_Retry->setChecked(r.Retry);
    chk_Blank->setChecked(r.Blank);
    cb_Hardware->setCurrentIndex(r.HardwareRetry);
    cb_Software->setCurrentIndex(r.SoftwareRetry);
    // setChecked does not emit clicked, so the enabled state has to be brought into line by hand.
    chk_RetryClick();
}

ReadCorrection CopyOptionsFrame::readPageValues() const
{
    ReadCorrection r;
    r.Retry = chk_Retry->isChecked();
    r.Blank = chk_Blank->isChecked();
    // The counts are read even while Retry is off and the lists are disabled, so the user's choice
    // is kept for when it is turned on again.
    r.HardwareRetry = cb_Hardware->currentIndex();
    r.SoftwareRetry = cb_Software->currentIndex();
    return r;
}

void CopyOptionsFrame::readPageDefaults()
{
    // The values follow the field order of ReadCorrection; swapping its two flags there would
    // still compile but set the wrong boxes. Nothing is saved until OK.
    loadReadPage(ReadCorrection{true, false, 1, 1});
}

void CopyOptionsFrame::chk_RetryClick()
{
    const bool on = chk_Retry->isChecked();
    // The casts give the braced list one element type, without which the range-for could not
    // deduce it.
    for (QWidget* w : {static_cast<QWidget*>(cb_Hardware), static_cast<QWidget*>(cb_Software),
                       static_cast<QWidget*>(lbl_Hardware), static_cast<QWidget*>(lbl_Software)})
        w->setEnabled(on);
}

std::optional<long long> CopyOptionsFrame::numberOf(QLineEdit* field)
{
    const std::optional<long long> value = shell::parseDigitField(field->text());
    // The box is modal, so the empty result comes back only after the user has closed it. Callers
    // must test for a value, not for zero, since 0 is a valid entry.
    if (!value)
        showError(QStringLiteral("'%1' is not a valid integer value").arg(field->text()), field);
    return value;
}

bool CopyOptionsFrame::saveKeys(const std::function<void(shell::IniDocument&)>& change)
{
    shell::IniFile file(shell::settingsFilePath());
    if (file.update(change))
        return true;
    // No single field is to blame here. btn_OK lies on no page, so the current tab stays in front
    // and OK gets the focus.
    showError(QStringLiteral("Cannot write %1").arg(file.error()), btn_OK);
    return false;
}

void CopyOptionsFrame::showError(const QString& text, QWidget* field)
{
    // Looks for the page that holds the field, however deeply nested, and brings it forward first
    // so that the field is in view when the message opens.
    for (int i = 0; i < pc_Main->count(); ++i)
        if (pc_Main->widget(i)->isAncestorOf(field))
            pc_Main->setCurrentIndex(i);
    field->setFocus();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("OptionsError"));
    box.exec();
}

} // namespace pyrovane::imagecopy
