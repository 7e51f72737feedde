#pragma once

#include "shell/log_view.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

namespace pyrovane::shell {

class ToolMainWindow;

// Colours of the report beside the main log's four: hints in navy.
inline constexpr TColor clReportNavy = 0x800000;

// What the machine offers for the hints of the report. Optical drives are
// the kernel's "sr" block devices; we may use one when we can read and write
// its device node.
struct OpticalAccess {
    bool hasOpticalDrive = false;   // at least one node exists
    bool canAccessDrives = false;   // every node is readable and writable by us
};
// Looks at the sr* nodes of devFolder ("/dev" outside tests).
OpticalAccess probeOpticalAccess(const QString& devFolder = QStringLiteral("/dev"));

struct ReportLine {
    QString text;
    TColor color = clLogNormal;
    bool operator==(const ReportLine&) const = default;
};

struct InitFixReport {
    QString caption;
    QString message; // the bold text beside the icon
    QList<ReportLine> lines;
};

// The report for a failure text of the scan: the engine's failure (with the
// reinstall hints) or "452", no device (with the drive and access hints).
InitFixReport buildInitFixReport(const QString& failureText, const OpticalAccess& access);

// The start-up failure report. The caller sets the failure text as the window
// title before showing it; the report is filled when it is shown.
class Tfrm_InitFix : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_InitFix(ToolMainWindow* main, QString devFolder = QStringLiteral("/dev"));

    // One line in a colour (mapped to the dark colours under a dark style).
    void AddToLog(const QString& Line, TColor Color);

    QLabel* Image1 = nullptr;
    QLabel* lbl_Message = nullptr;
    QTextEdit* mem_MainLog = nullptr;
    QPushButton* btn_Close = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolMainWindow* main_;
    QString devFolder_;
    bool filled_ = false;
    int linesAdded_ = 0;
};

} // namespace pyrovane::shell
