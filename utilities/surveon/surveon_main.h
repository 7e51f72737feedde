#pragma once

// The drive and medium details tool: the medium's facts, sessions and
// tracks, the drive's properties and media table, and all of it as a plain
// text summary to copy.

#include "utilities/common/utility_window.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace pyrovane::surveon {

class Tfrm_Main : public utilities::UtilityWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);

    QWidget* pnl_Top = nullptr;
    QLabel* lbl_Drive = nullptr;
    QLabel* lbl_Write = nullptr;
    QTabWidget* pc_Main = nullptr;
    QWidget* tab_Disc = nullptr;
    QWidget* tab_Drive = nullptr;
    QWidget* tab_Summary = nullptr;
    QTreeWidget* lw_Info = nullptr;
    QTreeWidget* tv_Disc = nullptr;
    QTreeWidget* lw_DriveInfo = nullptr;
    QTreeWidget* lw_ReadWrite = nullptr;
    QPlainTextEdit* mem_Summary = nullptr;
    QPushButton* btn_Refresh = nullptr;
    QPushButton* btn_Copy = nullptr;
    QPushButton* btn_Close = nullptr;

    double SessionBytes = 0;

    // Reads [Pyrovane] Theme; the themed wheel takes the theme's window
    // colour.
    void LoadWindowSettings() override;

    // The refresh road: medium read, speed list, disc tab, drive tab.
    void cb_DriveChange() override;
    void RefreshSurveon();
    void RefreshDriveInfo();
    void UpdateSize();
    void btn_CopyClick();
    void FormShowTool() override;

private:
    void TranslateMain();
    void setWheelColours(const QColor& window, const QColor& remain);

    double usedBytes_ = 0;
    double mediumSize_ = 0;
};

} // namespace pyrovane::surveon
