/*
 * Builds a small dialog with a prompt, an edit line and an OK and Cancel row. Both buttons map
 * straight to accept and reject, so the entered text is not checked here and the caller has to
 * judge it after exec().
 */
#include "compilation/frm_input.h"

#include "shell/dialog_buttons.h"
#include "shell/translation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pyrovane::compilation {

using shell::Translate;

Tfrm_Input::Tfrm_Input(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_Input"));
    // Removes just the context help button and leaves the other window flags as they are.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    Label1 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    const shell::OkCancelRow row = shell::makeOkCancelRow(this);
    btn_OK = row.ok;
    btn_Cancel = row.cancel;
    connect(btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = row.layout;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    setMinimumWidth(340);
}

} // namespace pyrovane::compilation
