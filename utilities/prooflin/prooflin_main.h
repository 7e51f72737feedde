#pragma once

// The disc verifier's main window: a drive, Verify, and the list of the
// files of the disc that could not be read to their end.

#include "utilities/common/utility_window.h"

#include <QTreeWidgetItem>

class QLabel;
class QPushButton;
class QTreeWidget;
class QWidget;

namespace pyrovane::prooflin {

// One result row: columns Name, Path, Error. Rows compare by the text of
// the sort column, upper-cased and ignoring case.
class VerifyRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override;
};

class Tfrm_Main : public utilities::UtilityWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);

    QWidget* pnl_Top = nullptr;
    QLabel* lbl_Drive = nullptr;
    QPushButton* btn_Verify = nullptr;
    QTreeWidget* lw_Files = nullptr;
    QLabel* lbl_Status = nullptr;

    int int_Files = 0; // files met by the last verification
    QString str_Checked;
    QString str_Errors;
    QString textUnableRead;
    QString textUnableReadFolder;

    // Window keys: [Verify] Height, Width, Maximized, Column1 to Column3,
    // and [Pyrovane] Theme (read only).
    void LoadWindowSettings() override;
    void SaveSettings() override;

    void cb_DriveChange() override;
    void btn_VerifyClick();
    void lw_FilesColumnClick(int column);
    void FormShowTool() override;

    // The rows the walk adds (used by the progress window).
    enum class RowIcon { Error, FileType };
    void addRow(const QString& name, const QString& folder, const QString& error, RowIcon icon);

    int sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return descending_; }

    // The progress window of the running verification; closing the main
    // window stops it.
    class Tfrm_Verify* verifyWindow = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void TranslateMain();

    int sortColumn_ = 0;
    bool closing_ = false;
    bool descending_ = true; // the list starts in the order found, the arrow up on Name
};

} // namespace pyrovane::prooflin
