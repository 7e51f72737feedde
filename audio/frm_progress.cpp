/*
 * Runs a track scan inside a dialog and turns the dialog into an error report when files were
 * refused. Showing it starts a timer, the timer calls ScanTracks, and that hands scanTracks a set
 * of callbacks that update the labels, pass rows on and let events through. Because events run
 * during the scan, the button and the close handling can be entered while ScanTracks is still on
 * the stack; cancelled_, scanning_ and reportShown_ coordinate them. Each close request passes
 * through closeEvent, where FormCloseQuery decides between closing and showing the report.
 */
#include "audio/frm_progress.h"

#include "compilation/burn/burn_texts.h"
#include "shell/progress_display.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace pyrovane::audio {

using compilation::burnText;

namespace {

// Window heights without and with the error log, then the height of the log itself. The window is
// fixed in size, so whoever shows the log must set the heights too.
constexpr int kScanHeight = 197;
constexpr int kReportHeight = 334;
constexpr int kReportLogHeight = 118;

} // namespace

// `engine` is held by reference and must outlive the dialog, while paths and settings are copied.
// The window flags leave a title without a close button.
Tfrm_Progress::Tfrm_Progress(const QStringList& paths, AudioEngine& engine, const TrackScanSettings& settings,
                             int rowsBefore, std::function<void(const TrackRow&, int)> add, bool unattended,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), paths_(paths), engine_(engine),
      settings_(settings), rowsBefore_(rowsBefore), add_(std::move(add)), unattended_(unattended)
{
    setObjectName(QStringLiteral("frm_Progress"));
    setWindowTitle(burnText("Captions", "Progress", "Progress"));
    setFixedWidth(423);
    setFixedHeight(kScanHeight);
    // Changes only the dialog's own copy of the settings.
    settings_.cannotAdd = burnText("Strings", "Cannot", "Cannot add track");

    pnl_Log = new QWidget(this);
    auto* grid = new QGridLayout(pnl_Log);
    const auto value = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, pnl_Log);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lbl_Name = value("lbl_Name", burnText("v5.1", "Name", "Name:"));
    lbl_NameValue = value("lbl_NameValue", QStringLiteral("..."));
    lbl_Path = value("lbl_Path", burnText("v5.1", "Path", "Path:"));
    lbl_PathValue = value("lbl_PathValue", QStringLiteral("..."));
    lbl_PathValue->setWordWrap(true);
    // The fixed size with word wrap keeps a long folder name from changing the layout during the
    // scan.
    lbl_PathValue->setFixedSize(329, 41);
    lbl_PathValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Files = value("lbl_Files", burnText("Strings", "Tracks", "Tracks:"));
    lbl_FilesCount = value("lbl_FilesCount", QStringLiteral("0"));
    lbl_Errors = value("lbl_Errors", burnText("Strings", "Errors", "Errors:"));
    lbl_ErrorCount = value("lbl_ErrorCount", QStringLiteral("0"));
    grid->addWidget(lbl_Name, 0, 0);
    grid->addWidget(lbl_NameValue, 0, 1);
    grid->addWidget(lbl_Path, 1, 0, Qt::AlignTop);
    grid->addWidget(lbl_PathValue, 1, 1);
    grid->addWidget(lbl_Files, 2, 0);
    grid->addWidget(lbl_FilesCount, 2, 1);
    grid->addWidget(lbl_Errors, 3, 0);
    grid->addWidget(lbl_ErrorCount, 3, 1);
    mem_Log = new QTextEdit(pnl_Log);
    mem_Log->setObjectName(QStringLiteral("mem_Log"));
    mem_Log->setReadOnly(true);
    mem_Log->setLineWrapMode(QTextEdit::NoWrap);
    mem_Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mem_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mem_Log->setFixedHeight(22);
    mem_Log->hide();
    grid->addWidget(mem_Log, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);

    pnl_Progress = new QWidget(this);
    pnl_Progress->setFixedHeight(53);
    auto* buttons = new QHBoxLayout(pnl_Progress);
    btn_Cancel = new QPushButton(burnText("v5.1", "Abort", "Abort"), pnl_Progress);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(btn_Cancel);
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_Progress::btn_CancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnl_Log, 1);
    layout->addWidget(pnl_Progress);

    tmr_Scan = new QTimer(this);
    // Starting the scan from a timer lets showEvent return first; run directly, the scan would
    // block inside the show call.
    tmr_Scan->setSingleShot(true);
    tmr_Scan->setInterval(10);
    connect(tmr_Scan, &QTimer::timeout, this, &Tfrm_Progress::ScanTracks);
}

void Tfrm_Progress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QApplication::processEvents();
    // Another show starts no second scan while one is running, after one that accepted tracks, or
    // after a cancel.
    if (!scanning_ && result_.accepted == 0 && !cancelled_)
        tmr_Scan->start();
}

void Tfrm_Progress::AddLog(const QString& Note)
{
    failures_ << Note;
    // isHidden() tests the log's own flag, so it does not depend on whether the dialog is on
    // screen. The window grows once, at the first refusal.
    if (mem_Log->isHidden()) {
        mem_Log->show();
        setFixedHeight(kReportHeight);
        mem_Log->setFixedHeight(kReportLogHeight);
    }
    QTextCursor cursor(mem_Log->document());
    cursor.movePosition(QTextCursor::End);
    // A new block is started only after existing text, so the log has no empty first line.
    if (!mem_Log->document()->isEmpty())
        cursor.insertBlock();
    QTextCharFormat red;
    red.setForeground(Qt::red);
    cursor.insertText(Note, red);
    // Moves the visible cursor to the end, which scrolls the newest line into view.
    mem_Log->setTextCursor(cursor);
}

void Tfrm_Progress::ScanTracks()
{
    tmr_Scan->stop();
    scanning_ = true;
    TrackScanEvents events;
    events.showPath = [this](const QString& folder, const QString& name) {
        lbl_PathValue->setText(folder);
        lbl_NameValue->setText(name);
    };
    events.failed = [this](const QString& line) { AddLog(line); };
    events.counted = [this](int accepted) {
        lbl_FilesCount->setText(shell::formatThousands(accepted));
        // The error count comes from failures_, so AddLog must have run for a refusal before this
        // callback shows it.
        lbl_ErrorCount->setText(QString::number(failures_.size()));
    };
    events.added = [this](const TrackRow& row, int pathIndex) {
        if (add_)
            add_(row, pathIndex);
    };
    // Keeps the window painted and lets an Abort click arrive, which sets cancelled_ for the
    // callback below.
    events.processEvents = [] { QApplication::processEvents(); };
    events.cancelled = [this] { return cancelled_; };
    result_ = scanTracks(paths_, engine_, settings_, rowsBefore_, events);
    scanning_ = false;
    // A report already on show (Abort pressed with refusals listed) waits
    // for its OK.
    if (!reportShown_)
        close();
}

// Turns the running dialog into the report. The button keeps its handler; its next press closes
// the dialog because reportShown_ is now set.
void Tfrm_Progress::showReport()
{
    reportShown_ = true;
    btn_Cancel->setText(burnText("Buttons", "OK", "OK"));
    mem_Log->show();
    setFixedHeight(kReportHeight);
    mem_Log->setFixedHeight(kReportLogHeight);
}

// Answers whether a close may go ahead. With refusals in an attended run, the first request shows
// the report and is turned down; the second one passes.
bool Tfrm_Progress::FormCloseQuery()
{
    if (reportShown_ || unattended_ || failures_.isEmpty())
        return true;
    showReport();
    return false;
}

void Tfrm_Progress::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Closed while the scan still runs (Abort): it stops at the next path.
    cancelled_ = true;
    event->accept();
    // done() is called directly because reject() is overridden to press the button, which would
    // call close() again. The dialog code is Rejected even after a complete scan, so callers have
    // to look at result() and failures().
    QDialog::done(QDialog::Rejected);
}

void Tfrm_Progress::btn_CancelClick()
{
    // Set before close(), because closeEvent returns early when the report has to be shown. The
    // scan then still stops while the report is open.
    cancelled_ = true;
    close();
}

void Tfrm_Progress::reject()
{
    // Escape presses the button, as Enter does.
    btn_CancelClick();
}

} // namespace pyrovane::audio
