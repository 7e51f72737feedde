#pragma once

// The disc-selection dialog of the spanning tool: one ticked item per disc
// of the arrangement; OK hands the ticked disc numbers to the caller.

#include <QDialog>
#include <QStringList>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;

namespace pyrovane::partiva {

class Tfrm_Discs : public QDialog {
    Q_OBJECT
public:
    // `selected` is the main window's lst_Discs; OK appends to it.
    Tfrm_Discs(QWidget* owner, QStringList& selected);

    void addDisc(const QString& text); // added ticked

    QLabel* lbl_Tip = nullptr;
    QListWidget* lst_Discs = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Deselect1 = nullptr;

    void btn_OKClick();
    void SelectAll1Click();
    void Deselect1Click();

private:
    void tickAll(bool ticked);
    QStringList& selected_;
};

} // namespace pyrovane::partiva
