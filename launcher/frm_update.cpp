/*
 * Builds the dialog that offers a newer version and carries out the answer. The constructor lays
 * out a white message panel above a row with the check box and the two buttons; lbl_Media stays
 * blank until setVersion fills it. Both answers store the inverse of the check box in the action
 * handed in, then close the dialog. Closing by other routes passes through the same code as No, so
 * the choice is stored there too.
 */
#include "launcher/frm_update.h"

#include "platform/desktop_open.h"
#include "shell/frm_about.h"
#include "shell/translation.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pyrovane::launcher {

namespace {

QString T(const char* section, const char* key, const char* english)
{
    return shell::Translate(QLatin1String(section), QLatin1String(key), QString::fromUtf8(english));
}

} // namespace

// Without a close-button hint the title bar offers no way out besides the answers. The action
// belongs to someone else and may be null, so the handlers test it before use.
Tfrm_Update::Tfrm_Update(QWidget* owner, QAction* checkForUpdates)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      checkForUpdates_(checkForUpdates)
{
    setObjectName(QStringLiteral("frm_Update"));
    setWindowTitle(T("v2.2.3", "Update", "Update"));
    setFixedSize(444, 195);
    // The panel behind the labels is painted white, so the text colour is fixed too; a dark
    // desktop theme could otherwise give light text on white.
    setStyleSheet(QStringLiteral("QLabel, QCheckBox { color: black; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* upper = new QFrame(this);
    upper->setObjectName(QStringLiteral("pnl_Upper"));
    // The selector names the panel because QLabel is itself a QFrame; a plain QFrame rule would
    // also style the labels inside.
    upper->setStyleSheet(QStringLiteral("QFrame#pnl_Upper { background: white; }"));
    Image1 = new QLabel(upper);
    Image1->setGeometry(16, 16, 32, 32);
    Image1->setPixmap(QIcon::fromTheme(QStringLiteral("software-update-available"),
                                       style()->standardIcon(QStyle::SP_MessageBoxInformation))
                          .pixmap(32, 32));
    lbl_Message = new QLabel(T("v2.2.3", "Available", "An update is available:"), upper);
    lbl_Message->setObjectName(QStringLiteral("lbl_Message"));
    lbl_Message->move(72, 16);
    lbl_Media = new QLabel(upper);
    lbl_Media->setObjectName(QStringLiteral("lbl_Media"));
    // Plain text keeps a version string that contains markup from being rendered as rich text.
    lbl_Media->setTextFormat(Qt::PlainText);
    QFont bold = lbl_Media->font();
    bold.setBold(true);
    lbl_Media->setFont(bold);
    lbl_Media->setGeometry(72, 40, 361, 24);
    lbl_Download = new QLabel(QLatin1Char('\n') + T("v3.0", "Download", "Would you like to download new version?"), upper);
    lbl_Download->setObjectName(QStringLiteral("lbl_Download"));
    lbl_Download->setWordWrap(true);
    lbl_Download->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Download->setGeometry(72, 72, 361, 73);
    outer->addWidget(upper, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(46);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(12, 6, 12, 6);
    chk_Ask = new QCheckBox(T("v3.0", "DontCheck", "Don't check for updates"), bottom);
    chk_Ask->setObjectName(QStringLiteral("chk_Ask"));
    chk_Ask->setMinimumWidth(161);
    row->addWidget(chk_Ask);
    row->addStretch(1);
    btn_OK = new QPushButton(T("v2.2.3", "Yes", "Yes"), bottom);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(T("v2.2.3", "No", "No"), bottom);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    row->addWidget(btn_OK);
    row->addWidget(btn_Cancel);
    outer->addWidget(bottom);
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_Update::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_Update::btn_CancelClick);
}

void Tfrm_Update::setVersion(const QString& version)
{
    lbl_Media->setText(QStringLiteral("Pyrovane Premium ") + version);
}

void Tfrm_Update::btn_OKClick()
{
    platform::openWebAddress(shell::webSiteAddress());
    if (checkForUpdates_ != nullptr)
        checkForUpdates_->setChecked(!chk_Ask->isChecked());
    accept();
}

// Calls QDialog::reject by its qualified name: the override below leads back here, so a plain
// reject() would recurse without end.
void Tfrm_Update::btn_CancelClick()
{
    if (checkForUpdates_ != nullptr)
        checkForUpdates_->setChecked(!chk_Ask->isChecked());
    QDialog::reject();
}

void Tfrm_Update::reject()
{
    // Esc and the window's close answer No.
    btn_CancelClick();
}

} // namespace pyrovane::launcher
