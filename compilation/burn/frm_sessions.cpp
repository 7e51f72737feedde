/*
 * Shows a fixed-size list dialog and turns the picked row into a session number. The constructor
 * only builds and wires the widgets; showing the dialog starts a short timer, whose handler fills
 * the list and a parallel vector of rows. Confirming looks the current list index up in that
 * vector, so both must keep the same order. The caller reads the two result fields after the
 * dialog closes.
 */
#include "compilation/burn/frm_sessions.h"

#include "shell/dialog_buttons.h"
#include "shell/translation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace pyrovane::compilation {

using shell::Translate;

Tfrm_Multisession::Tfrm_Multisession(QWidget* owner, int firstSession, int lastSession)
    : QDialog(owner, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      first_(firstSession),
      last_(lastSession)
{
    setObjectName(QStringLiteral("frm_Multisession"));
    setWindowTitle(Translate(QStringLiteral("Captions2"), QStringLiteral("Multisession"),
                             QStringLiteral("Multisession")));
    setFixedSize(385, 275);

    auto* column = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    head->addWidget(Image1, 0, Qt::AlignTop);
    lbl_Message = new QLabel(Translate(QStringLiteral("v3.0"), QStringLiteral("MultisessionDisc"),
                                       QStringLiteral("The inserted disc contains data.")),
                             this);
    QFont bold = lbl_Message->font();
    bold.setBold(true);
    lbl_Message->setFont(bold);
    head->addWidget(lbl_Message, 1);
    column->addLayout(head);

    lb_Sessions = new QListWidget(this);
    lb_Sessions->setObjectName(QStringLiteral("lb_Sessions"));
    lb_Sessions->setFixedHeight(129);
    column->addWidget(lb_Sessions);

    lbl_Media = new QLabel(
        Translate(QStringLiteral("v3.0"), QStringLiteral("OkSession"),
                  QStringLiteral("Click OK to continue multisession disc."))
            + QLatin1Char('\n')
            + Translate(QStringLiteral("v3.0"), QStringLiteral("OkSession2"),
                        QStringLiteral("Click Cancel to start new session.")),
        this);
    column->addWidget(lbl_Media);

    const shell::OkCancelRow row = shell::makeOkCancelRow(this);
    btn_OK = row.ok;
    btn_Cancel = row.cancel;
    column->addLayout(row.layout);

    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_Multisession::btn_OKClick);
    // Goes to this class's own reject(), so the button clears the answer just as Esc does.
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_Multisession::reject);
    connect(lb_Sessions, &QListWidget::itemDoubleClicked, this, &Tfrm_Multisession::btn_OKClick);

    // Single shot, so each showing of the dialog fills the list once, about 100 ms after showEvent
    // starts the timer.
    tmr_Load = new QTimer(this);
    tmr_Load->setSingleShot(true);
    tmr_Load->setInterval(100);
    connect(tmr_Load, &QTimer::timeout, this, &Tfrm_Multisession::FillSessionList);
}

void Tfrm_Multisession::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres the dialog on the owner's top-level window. At 385 by 275, rect().center() is (192,
    // 137), so an owner centred at (960, 540) puts the corner at (768, 403).
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
    tmr_Load->start();
}

void Tfrm_Multisession::FillSessionList()
{
    // The vector is complete before the loop below handles events, so an OK pressed while the list
    // is still filling finds its row.
    rows_ = sessionRows(first_, last_,
                        Translate(QStringLiteral("v3.1.2"), QStringLiteral("Continue"),
                                  QStringLiteral("Continue multisession disc")),
                        Translate(QStringLiteral("v3.1.2"), QStringLiteral("LoadData"),
                                  QStringLiteral("Load data from session #")));
    // A dialog shown again would otherwise list its sessions twice.
    lb_Sessions->clear();
    for (const SessionRow& row : rows_) {
        QApplication::processEvents();
        lb_Sessions->addItem(row.text);
    }
    // Preselects the last session, the one to continue. When the last number is below the first
    // there are no rows, and nothing is selected.
    if (lb_Sessions->count() > 0)
        lb_Sessions->setCurrentRow(lb_Sessions->count() - 1);
}

void Tfrm_Multisession::btn_OKClick()
{
    const int row = lb_Sessions->currentRow();
    // Until the timer has filled the list there is no current row (-1); OK then leaves the dialog
    // open.
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    // The session's own number, also when the disc's first session is not 1.
    SessionToImport = rows_[static_cast<size_t>(row)].session;
    session_Yes = true;
    accept();
}

// Cancel, Esc and the close box: no continuation.
void Tfrm_Multisession::reject()
{
    // SessionToImport is left as it was, so a caller must test session_Yes before using the
    // number.
    session_Yes = false;
    QDialog::reject();
}

} // namespace pyrovane::compilation
