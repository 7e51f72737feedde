/*
 * Lets the user choose which discs of a spanned set to burn. The caller creates the dialog, adds
 * the discs one by one and runs it; the ticks are read once, when OK is clicked. An item's row
 * serves as its disc number, so the discs must be added in disc order. Cancel leaves the caller's
 * list as it was.
 */
#include "span_iso/partiva/frm_discs.h"

#include "shell/dialog_buttons.h"
#include "shell/translation.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace pyrovane::partiva {

using shell::Translate;

// The dialog keeps a reference to the caller's list, not a copy, so the list must outlive the
// dialog.
Tfrm_Discs::Tfrm_Discs(QWidget* owner, QStringList& selected) : QDialog(owner), selected_(selected)
{
    setObjectName(QStringLiteral("frm_Discs"));
    setWindowTitle(Translate(QStringLiteral("v9.5"), QStringLiteral("Discs"), QStringLiteral("Discs")));
    setFixedSize(294, 255);
    auto* column = new QVBoxLayout(this);
    lbl_Tip = new QLabel(Translate(QStringLiteral("v9.5"), QStringLiteral("SelectDiscs"),
                                   QStringLiteral("Select discs you want to burn:")),
                         this);
    column->addWidget(lbl_Tip);
    lst_Discs = new QListWidget(this);
    lst_Discs->setObjectName(QStringLiteral("lst_Discs"));
    // With this policy the list's own actions form its context menu, so the two added below need
    // no separate menu object.
    lst_Discs->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(lst_Discs, 1);
    SelectAll1 = new QAction(QStringLiteral("Select All"), lst_Discs);
    SelectAll1->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    Deselect1 = new QAction(QStringLiteral("Deselect All"), lst_Discs);
    Deselect1->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    lst_Discs->addAction(SelectAll1);
    lst_Discs->addAction(Deselect1);
    connect(SelectAll1, &QAction::triggered, this, &Tfrm_Discs::SelectAll1Click);
    connect(Deselect1, &QAction::triggered, this, &Tfrm_Discs::Deselect1Click);

    const shell::OkCancelRow row = shell::makeOkCancelRow(this);
    btn_OK = row.ok;
    btn_Cancel = row.cancel;
    column->addLayout(row.layout);
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_Discs::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfrm_Discs::addDisc(const QString& text)
{
    // Passing the list as parent appends the item at once: the first call gets row 0, the second
    // row 1.
    auto* item = new QListWidgetItem(text, lst_Discs);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
}

void Tfrm_Discs::tickAll(bool ticked)
{
    for (int i = 0; i < lst_Discs->count(); ++i)
        lst_Discs->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void Tfrm_Discs::SelectAll1Click() { tickAll(true); }
void Tfrm_Discs::Deselect1Click() { tickAll(false); }

void Tfrm_Discs::btn_OKClick()
{
    // With rows 0 and 2 ticked this appends "0" and "2". Entries already in the list stay, so the
    // caller must clear it before a new choice. With no ticks nothing is added, yet the dialog is
    // still accepted.
    for (int i = 0; i < lst_Discs->count(); ++i)
        if (lst_Discs->item(i)->checkState() == Qt::Checked)
            selected_ << QString::number(i);
    accept();
}

} // namespace pyrovane::partiva
