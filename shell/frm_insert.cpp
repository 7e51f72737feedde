/*
 * Asks the user to insert a disc and opens the drive's tray shortly after the prompt appears.
 * Showing the dialog starts a 10 ms single-shot timer, whose handler opens the tray and then
 * enables Cancel; hiding the dialog stops the timer. The enabled state of Cancel doubles as the
 * record that the tray was opened: reject() and the timer handler both test it. The answer is left
 * in the main window's ModalOK.
 */
#include "shell/frm_insert.h"

#include "engine/burn_engine.h"
#include "shell/dialog_buttons.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace pyrovane::shell {

Tfrm_Insert::Tfrm_Insert(ToolMainWindow* main)
    : QDialog(main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), main_(main)
{
    setObjectName(QStringLiteral("frm_Insert"));
    setFixedSize(384, 185);
    setWindowTitle(Translate(QStringLiteral("Captions"), QStringLiteral("Insert"),
                             QStringLiteral("Waiting for disc"))
                   + QStringLiteral(" [") + main_->selectedDriveName() + QStringLiteral(":]"));

    auto* top = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setPixmap(QIcon::fromTheme(QStringLiteral("media-optical"),
                                       style()->standardIcon(QStyle::SP_DriveCDIcon))
                          .pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop);
    Image1->setFixedSize(32, 32);
    top->addWidget(Image1, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    lbl_Message = new QLabel(this);
    lbl_Message->setObjectName(QStringLiteral("lbl_Message"));
    QFont bold = lbl_Message->font();
    bold.setBold(true);
    lbl_Message->setFont(bold);
    lbl_Message->setWordWrap(true);
    lbl_Message->setMinimumHeight(32);
    lbl_Message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_Media = new QLabel(this);
    lbl_Media->setObjectName(QStringLiteral("lbl_Media"));
    lbl_Media->setWordWrap(true);
    lbl_Media->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(lbl_Message);
    texts->addWidget(lbl_Media, 1);
    top->addLayout(texts, 1);

    const OkCancelRow row = makeOkCancelRow(this);
    btn_OK = row.ok;
    btn_Cancel = row.cancel;
    // Cancel stays disabled until tmr_StartTimer has called openTray; enabling it earlier would
    // make that handler return without opening the tray.
    btn_Cancel->setEnabled(false);
    auto* buttons = row.layout;

    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addLayout(buttons);

    connect(btn_OK, &QPushButton::clicked, this, [this] {
        // ModalOK is set before the dialog closes, so a caller that resumes after the prompt
        // already finds the answer there.
        main_->ModalOK = true;
        accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] {
        main_->ModalOK = false;
        // The base class is named on purpose: the overridden reject() clicks Cancel, which would
        // lead back here without end.
        QDialog::reject();
    });

    tmr_Start = new QTimer(this);
    tmr_Start->setSingleShot(true);
    tmr_Start->setInterval(10);
    connect(tmr_Start, &QTimer::timeout, this, &Tfrm_Insert::tmr_StartTimer);
}

void Tfrm_Insert::setTexts(const QString& message, const QString& media)
{
    const auto shown = [](QString text) {
        // The pair has to go first: "a\r\nb" becomes "a\nb", while replacing the single '\r' first
        // would give "a\n\nb" with an empty line between.
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    };
    lbl_Message->setText(shown(message));
    lbl_Media->setText(shown(media));
}

void Tfrm_Insert::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(main_->frameGeometry().center() - rect().center());
    tmr_Start->start();
}

void Tfrm_Insert::hideEvent(QHideEvent* event)
{
    // OK may come before the start timer has run (its timeout can be due in
    // the same pass of the event loop as the click); opening the tray then
    // would take out the disc that was just inserted.
    tmr_Start->stop();
    QDialog::hideEvent(event);
}

void Tfrm_Insert::reject()
{
    // Escape and the window's close act as Cancel, and only once Cancel is
    // offered: until the tray has been told to open the prompt stays.
    if (btn_Cancel->isEnabled())
        btn_Cancel->click();
}

void Tfrm_Insert::openTray()
{
    // The engine's device numbers here start at 1 and the combo box at 0, so the first entry is
    // device 1.
    const int device = main_->cb_Drive->currentIndex() + 1;
    main_->sdk_Burner->UnlockDevice(device);
    main_->sdk_Burner->EjectDevice(device);
}

void Tfrm_Insert::tmr_StartTimer()
{
    tmr_Start->stop();
    // A prompt shown a second time has Cancel enabled already and leaves the tray alone.
    if (btn_Cancel->isEnabled())
        return;
    openTray();
    btn_Cancel->setEnabled(true);
}

} // namespace pyrovane::shell
