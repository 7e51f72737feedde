/*
 * Builds and shows the dialog that explains a failed start-up. The failure text travels in the
 * window title: showEvent reads it there on the first show, probes the device folder for optical
 * drives, and hands both to buildInitFixReport, which returns the caption, the bold message and
 * the coloured lines. showEvent then replaces the title with the caption and sends the lines one
 * by one through AddToLog. The probe and the report builder touch no widgets, so they work without
 * the dialog.
 */
#include "shell/frm_initfix.h"

#include "shell/frm_init.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>

#include <unistd.h>

namespace pyrovane::shell {

// Access is all or nothing: one node that refuses reading or writing clears canAccessDrives for
// the whole result, so a usable sr0 beside a refused sr1 gives hasOpticalDrive true and
// canAccessDrives false. A folder that is missing or has no matching node gives false for both.
OpticalAccess probeOpticalAccess(const QString& devFolder)
{
    OpticalAccess result;
    result.canAccessDrives = true;
    // Device nodes are not regular files, so QDir lists them only under the System filter; Files
    // lets ordinary files in a plain folder match as well.
    const QStringList nodes =
        QDir(devFolder).entryList({QStringLiteral("sr[0-9]*")}, QDir::System | QDir::Files);
    for (const QString& node : nodes) {
        result.hasOpticalDrive = true;
        const QByteArray path = QDir(devFolder).filePath(node).toLocal8Bit();
        // access() asks about permissions without opening the node, so a drive with no disc in it
        // still counts as accessible.
        if (::access(path.constData(), R_OK | W_OK) != 0)
            result.canAccessDrives = false;
    }
    // The flag started as true for the loop, so it has to be taken back when there was nothing to
    // loop over.
    if (!result.hasOpticalDrive)
        result.canAccessDrives = false;
    return result;
}

InitFixReport buildInitFixReport(const QString& failureText, const OpticalAccess& access)
{
    const auto tr = [](const char* section, const char* key, const char* def) {
        return Translate(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromUtf8(def));
    };
    InitFixReport r;
    const QString error = tr("v6.4", "Error", "Error");
    // Any text but noRecorderText is shown word for word, and this branch returns before the drive
    // findings in access are looked at.
    if (failureText != noRecorderText) {
        r.caption = error;
        r.message = failureText;
        r.lines = {{failureText, clLogRed},
                   {QString(), clLogNormal},
                   {tr("Trial", "NotFound", "The application DLL could not be found."), clLogNormal},
                   {QString(), clLogNormal},
                   {tr("v3.0", "Reinstall", "Try to re-install the software."), clLogGreen}};
        return r;
    }
    r.caption = error + QStringLiteral(" 452");
    r.message = tr("v15.5", "InitFailed", "Initialization failed");
    r.lines.append({r.message + QStringLiteral(" 452"), clLogRed});
    if (access.hasOpticalDrive) {
        r.lines.append({tr("v15.5", "NoAccess", "Optical drive found, but cannot be accessed"), clLogRed});
        r.lines.append({QString(), clLogNormal});
        r.lines.append({tr("v15.5", "Security",
                           "Check system security settings and allow access to optical drive."),
                        clReportNavy});
    } else {
        r.lines.append({tr("v15.5", "NoDrive", "Optical drive cannot be detected"), clLogRed});
        r.lines.append({QString(), clLogNormal});
        r.lines.append({tr("v15.5", "Connected",
                           "Make sure that optical device is connected to the computer."),
                        clReportNavy});
    }
    r.lines.append({QString(), clLogNormal});
    // On Linux a drive is used through its device node; without read and
    // write access to it no recorder can be listed.
    if (access.hasOpticalDrive && !access.canAccessDrives)
        r.lines.append({tr("v15.5", "DeviceAccess",
                           "Ask for read and write access to the optical drive's device node "
                           "(usually membership of the group \"cdrom\"), then log in again."),
                        clLogGreen});
    // Without any drive the suite still runs on virtual recorders.
    if (!access.hasOpticalDrive)
        r.lines.append({tr("v15.5", "VirtualRecorders",
                           "No drive? Set PYROVANE_VIRTUAL_RECORDERS to a folder of virtual recorders "
                           "(README: \"Trying it with a virtual recorder\")."),
                        clLogGreen});
    return r;
}

Tfrm_InitFix::Tfrm_InitFix(ToolMainWindow* main, QString devFolder)
    : QDialog(main), main_(main), devFolder_(std::move(devFolder))
{
    setObjectName(QStringLiteral("frm_InitFix"));
    setWindowTitle(QStringLiteral("Error"));
    setFixedSize(385, 247);

    auto* grid = new QGridLayout(this);
    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    Image1->setAlignment(Qt::AlignTop);
    grid->addWidget(Image1, 0, 0);
    lbl_Message = new QLabel(Translate(QStringLiteral("v15.5"), QStringLiteral("InitFailed"),
                                       QStringLiteral("Initialization failed")),
                             this);
    lbl_Message->setObjectName(QStringLiteral("lbl_Message"));
    QFont bold = lbl_Message->font();
    bold.setBold(true);
    lbl_Message->setFont(bold);
    lbl_Message->setWordWrap(true);
    grid->addWidget(lbl_Message, 0, 1);
    mem_MainLog = new QTextEdit(this);
    mem_MainLog->setObjectName(QStringLiteral("mem_MainLog"));
    mem_MainLog->setReadOnly(true);
    mem_MainLog->setFrameShape(QFrame::NoFrame);
    mem_MainLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(mem_MainLog, 1, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(this);
    btn_Close = buttons->addButton(
        Translate(QStringLiteral("Buttons"), QStringLiteral("Close"), QStringLiteral("Close")),
        QDialogButtonBox::RejectRole);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
}

void Tfrm_InitFix::AddToLog(const QString& Line, TColor Color)
{
    const bool dark = main_ != nullptr && main_->bool_DarkStyle;
    QTextCharFormat format;
    format.setForeground(logLineColor(Color, dark, btn_Close->palette().color(QPalette::ButtonText)));
    QTextCursor cursor(mem_MainLog->document());
    cursor.movePosition(QTextCursor::End);
    // A new document already holds one empty block, so the first line goes into it and later lines
    // open their own. Counting the calls, rather than testing for an empty document, keeps a blank
    // first line as a line.
    if (linesAdded_++ > 0)
        cursor.insertBlock();
    cursor.insertText(Line, format);
    mem_MainLog->verticalScrollBar()->setValue(mem_MainLog->verticalScrollBar()->maximum());
}

void Tfrm_InitFix::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done on each show, before the check below, so the dialog is centred again if the main window
    // has moved.
    if (parentWidget() != nullptr)
        move(parentWidget()->window()->frameGeometry().center() - rect().center());
    // The title is input on the first show and output afterwards. A second pass would take the
    // caption, such as "Error 452", for a failure text and append a wrong report to the log.
    if (filled_)
        return;
    filled_ = true;
    const InitFixReport report = buildInitFixReport(windowTitle(), probeOpticalAccess(devFolder_));
    setWindowTitle(report.caption);
    lbl_Message->setText(report.message);
    for (const ReportLine& line : report.lines)
        AddToLog(line.text, line.color);
}

} // namespace pyrovane::shell
