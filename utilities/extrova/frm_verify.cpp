/*
 * Has the engine read the selected rows back and writes the outcome to a log. Showing the dialog
 * arms a timer, whose slot collects the paths and starts a worker; the worker begins one job at a
 * time and polls the main window's TrackExtracted before going on. fileVerified and fileFailed add
 * the lines and counts meanwhile. After the last row, or after a stop, the worker turns Cancel
 * into OK and sets finished_, and until then closing the dialog only asks for a stop.
 */
#include "utilities/extrova/frm_verify.h"

#include "engine/burn_engine.h"
#include "shell/log_view.h"
#include "utilities/extrova/extrova_main.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace pyrovane::extrova {

using utilities::tr3;

Tfrm_Verify::Tfrm_Verify(Tfrm_Main* main)
    : QDialog(main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), main_(main)
{
    setObjectName(QStringLiteral("frm_Verify"));
    setModal(true);
    setFixedSize(409, 315);
    mem_MainLog = new QTextEdit(this);
    mem_MainLog->setObjectName(QStringLiteral("mem_MainLog"));
    mem_MainLog->setReadOnly(true);
    mem_MainLog->setFixedHeight(192);
    mem_MainLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lbl_Name = new QLabel(this);
    lbl_Name->setObjectName(QStringLiteral("lbl_Name"));
    lbl_Files = new QLabel(this);
    lbl_Files->setObjectName(QStringLiteral("lbl_Files"));
    lbl_Errors = new QLabel(this);
    lbl_Errors->setObjectName(QStringLiteral("lbl_Errors"));
    btn_Cancel = new QPushButton(this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_Verify::btn_CancelClick);
    auto* counts = new QHBoxLayout;
    counts->addWidget(lbl_Files);
    counts->addWidget(lbl_Errors);
    counts->addStretch();
    counts->addWidget(btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mem_MainLog);
    layout->addWidget(lbl_Name);
    layout->addLayout(counts);
    tmr_VerifyData = new QTimer(this);
    // Fires once, a millisecond after showEvent, so the event loop gets control back before the
    // rows are collected.
    tmr_VerifyData->setSingleShot(true);
    tmr_VerifyData->setInterval(1);
    connect(tmr_VerifyData, &QTimer::timeout, this, &Tfrm_Verify::VerifyData);
}

Tfrm_Verify::~Tfrm_Verify()
{
    // Set before the join so that the worker begins no further row; the thread has to be joined
    // before its object is destroyed.
    stopRequested = true;
    if (thr_verify.joinable())
        thr_verify.join();
}

void Tfrm_Verify::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event. A second run would reset the counts and assign to
    // a thread that is still joinable, which ends the program.
    if (started_)
        return;
    started_ = true;
    setWindowTitle(tr3("Strings2", "Verifying", "Verifying") + QStringLiteral("..."));
    btn_Cancel->setText(tr3("Buttons", "Cancel", "Cancel"));
    str_Error = tr3("v6.4", "Error", "Error");
    str_Files = tr3("Strings", "Files", "Files:");
    str_Errors = tr3("Strings", "Errors", "Errors:");
    int_DirFiles = 0;
    int_Errors = 0;
    lbl_Name->clear();
    lbl_Files->setText(str_Files + QStringLiteral(" 0"));
    lbl_Errors->setText(str_Errors + QStringLiteral(" 0"));
    tmr_VerifyData->start();
}

void Tfrm_Verify::AddToLog(const QString& line, std::uint32_t color)
{
    try {
        const QColor shown = shell::logLineColor(color, main_->bool_DarkStyle,
                                                 main_->btn_Burn->palette().color(QPalette::ButtonText));
        QTextCharFormat format;
        format.setForeground(shown);
        QTextCursor cursor(mem_MainLog->document());
        cursor.movePosition(QTextCursor::End);
        // A new document already holds one empty block, and the first line goes into it. Counting
        // lines instead of looking at the text also keeps an empty line as a line of its own.
        if (logLines_ > 0)
            cursor.insertBlock();
        cursor.insertText(line, format);
        ++logLines_;
        mem_MainLog->verticalScrollBar()->setValue(mem_MainLog->verticalScrollBar()->maximum());
    } catch (...) {
        // A log line never stops the verification.
    }
}

void Tfrm_Verify::onGui(const std::function<void()>& f)
{
    // The receiver is this dialog, which lives on the GUI thread, so only the worker may call
    // this: from the GUI thread it would wait for itself.
    QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

void Tfrm_Verify::VerifyData()
{
    // The rows are read here, on the GUI thread, before the walk begins.
    QStringList paths;
    // The ".." row stands for no item and its path is empty, so it is passed over even when
    // selected. Column 5 is the path inside the image.
    for (int i = 0; i < main_->rowCount(); ++i)
        if (!main_->row(i).isParent() && main_->isRowSelected(i))
            paths << main_->row(i).sub[5];
    thr_verify = std::thread([this, paths] { thr_verifyExecute(paths); });
}

void Tfrm_Verify::thr_verifyExecute(const QStringList& paths)
{
    engine::TBurnEngine& sdk = *main_->sdk_Burner;
    for (const QString& path : paths) {
        if (stopRequested)
            break;
        // Cleared before the job is started: done afterwards, it could wipe out the end of a very
        // short job and the loop below would wait on.
        main_->TrackExtracted = false;
        onGui([&] { lbl_Name->setText(path); });
        if (!sdk.VerifyFile(path)) {
            const QString line = lastName(path) + QStringLiteral("... ") + str_Error;
            onGui([&] { AddToLog(line, shell::clLogRed); });
        }
        // stopRequested is not looked at here, only between rows. A stop in the middle of a job
        // therefore depends on Abort bringing that job to its end.
        while (!main_->TrackExtracted)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Runs after a stop as well as after the last row, so "Done." appears in both cases. The
    // button is enabled again because Cancel had disabled it.
    onGui([this] {
        const QString done = tr3("Captions4", "Done", "Done") + QLatin1Char('.');
        AddToLog(QString(), shell::clLogBlue);
        AddToLog(done, shell::clLogBlue);
        lbl_Name->setText(done);
        btn_Cancel->setEnabled(true);
        btn_Cancel->setText(tr3("Buttons", "OK", "OK"));
        btn_Cancel->setFocus();
        finished_ = true;
    });
}

void Tfrm_Verify::fileVerified(const QString& fileName)
{
    // Keeps the folder with its closing backslash and drops the leading one: "\docs\a.txt" gives
    // "docs\", and "\a.txt" in the root gives an empty text.
    const QString folder = fileName.left(fileName.lastIndexOf(QLatin1Char('\\')) + 1).mid(1);
    // A folder heading is written only when the folder changes, with an empty line before it
    // unless the log is still empty.
    if (folder != main_->str_CurrentFolder) {
        if (logLines_ > 0)
            AddToLog(QString(), shell::clLogGreen);
        main_->str_CurrentFolder = folder;
        AddToLog(folder, shell::clLogNormal);
    }
    ++int_DirFiles;
    AddToLog(lastName(fileName) + QStringLiteral("... OK"), shell::clLogGreen);
    lbl_Files->setText(str_Files + QLatin1Char(' ') + QString::number(int_DirFiles));
}

void Tfrm_Verify::fileFailed(const QString& fileName, const QString& error)
{
    ++int_Errors;
    // An error line carries the whole path without its leading backslash, as it is not placed
    // under a folder heading.
    AddToLog(fileName.mid(1) + QStringLiteral("... ") + error, shell::clLogRed);
    lbl_Errors->setText(str_Errors + QLatin1Char(' ') + QString::number(int_Errors));
}

void Tfrm_Verify::btn_CancelClick()
{
    if (finished_) {
        accept();
        return;
    }
    // After the first Cancel the button stays disabled until the worker ends, so the repeated
    // calls from closeEvent send no second Abort.
    if (!btn_Cancel->isEnabled())
        return;
    btn_Cancel->setEnabled(false);
    // The flag comes before Abort: once the aborted job ends, the worker must already find it set,
    // or it would begin the next row.
    stopRequested = true;
    main_->sdk_Burner->Abort();
}

void Tfrm_Verify::reject()
{
    // Escape arrives here and acts as the button does: a stop request during the walk, a plain
    // close after it.
    btn_CancelClick();
}

void Tfrm_Verify::closeEvent(QCloseEvent* event)
{
    if (!finished_) {
        event->ignore();
        btn_CancelClick();
        // Closed from outside: the dialog goes as soon as the walk has ended.
        QTimer::singleShot(20, this, [this] { close(); });
        return;
    }
    QDialog::closeEvent(event);
    accept();
}

} // namespace pyrovane::extrova
