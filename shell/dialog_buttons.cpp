/*
 * Makes a right-aligned row of OK and Cancel buttons that belong to the dialog; connecting their
 * clicks is left to the caller.
 */
#include "shell/dialog_buttons.h"

#include "shell/translation.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace pyrovane::shell {

OkCancelRow makeOkCancelRow(QDialog* dialog)
{
    OkCancelRow row;
    row.ok = new QPushButton(Translate(QStringLiteral("Buttons"), QStringLiteral("OK"), QStringLiteral("OK")), dialog);
    row.ok->setObjectName(QStringLiteral("btn_OK"));
    row.ok->setDefault(true);
    row.cancel = new QPushButton(
        Translate(QStringLiteral("Buttons"), QStringLiteral("Cancel"), QStringLiteral("Cancel")), dialog);
    row.cancel->setObjectName(QStringLiteral("btn_Cancel"));
    // Created without a parent: the caller has to add it to the dialog's layout, which then owns
    // it.
    row.layout = new QHBoxLayout;
    row.layout->addStretch(1);
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    return row;
}

} // namespace pyrovane::shell
