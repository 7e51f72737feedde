/*
 * Checks the files of a compilation and prepares the disc image behind a modal window. runPrepare
 * completes the job's callbacks, shows the window and returns whether it was cancelled and how
 * many errors it met. The window's worker runs the walk and then the prepare step, unless errors,
 * a cancel or a walk-only job end it earlier. It reports through the job's log and the
 * statusChanged signal, while a timer on the GUI thread shows the file count.
 */
#include "compilation/burn/frm_prepare.h"

#include "compilation/burn/burn_texts.h"
#include "engine/burn_engine.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace pyrovane::compilation {

using shell::Translate;

namespace {

// Wraps PrepareWalk in the TreeWalk interface, so the window drives the data walk and a walk
// supplied by makeWalk in the same way. The wrapped walk is open to the window's constructor,
// which sets its translated error texts.
struct DataTreeWalk : TreeWalk {
    DataTreeWalk(ProjectTarget& target, const PrepareSettings& settings, PrepareWalk::LogLine log)
        : walk(target, settings, std::move(log))
    {
    }
    void addTree(const pugi::xml_node& root) override { walk.addTree(root); }
    int errors() const override { return walk.errors(); }
    int64_t filesVisited() const override { return walk.filesVisited(); }
    void cancel() override { walk.cancel(); }
    bool cancelled() const override { return walk.cancelled(); }
    PrepareWalk walk;
};

} // namespace

Tfrm_Prepare::Tfrm_Prepare(QWidget* owner, PrepareJob job)
    : WaitWindow(owner, QString()), job_(std::move(job))
{
    setObjectName(QStringLiteral("frm_Prepare"));
    setFixedSize(350, 108);

    str_Checking = Translate(QStringLiteral("v6.7"), QStringLiteral("CheckingFiles"),
                             QStringLiteral("Checking files"));
    str_Of = Translate(QStringLiteral("Strings"), QStringLiteral("Of"), QStringLiteral("of"));
    str_Prepare = Translate(QStringLiteral("Messages"), QStringLiteral("Prepare"),
                            QStringLiteral("Preparing compilation"));
    str_PrepareFailed = Translate(QStringLiteral("v3.0"), QStringLiteral("PrepareFailed"),
                                  QStringLiteral("Prepare process failed"));

    // The white status panel on top, the Cancel strip below it.
    QWidget* panel = pnl_Scan->parentWidget();
    // A widget takes no second layout while it has one, so the layout set up by the base must go
    // first. Deleting it does not delete the panel, which is then placed in the new column.
    delete layout();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(panel, 1);
    pnl_Bottom = new QWidget(this);
    pnl_Bottom->setObjectName(QStringLiteral("pnl_Bottom"));
    auto* strip = new QHBoxLayout(pnl_Bottom);
    strip->setContentsMargins(8, 6, 8, 6);
    strip->addStretch(1);
    btn_Cancel = new QPushButton(
        Translate(QStringLiteral("Buttons"), QStringLiteral("Cancel"), QStringLiteral("Cancel")),
        pnl_Bottom);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    strip->addWidget(btn_Cancel);
    column->addWidget(pnl_Bottom);
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_Prepare::btn_CancelClick);
    // Hiding the strip is not enough: keyPressEvent() passes Escape to the button as long as it is
    // enabled.
    if (!job_.cancellable) {
        pnl_Bottom->hide();
        btn_Cancel->setEnabled(false);
        setFixedSize(350, 64);
    }

    // The error count is brought up to date with each logged line, not just at the end of the
    // walk. walk_ is read when a line arrives and is still null while the walk is being built, so
    // a makeWalk function must not log during construction.
    const PrepareWalk::LogLine log = [this](const QString& line, shell::TColor colour) {
        errors_ = walk_->errors();
        job_.log(line, colour);
    };
    if (job_.makeWalk) {
        walk_ = job_.makeWalk(log);
    } else {
        auto walk = std::make_unique<DataTreeWalk>(*job_.target, job_.settings, log);
        walk->walk.textCannotFile = Translate(QStringLiteral("Strings"), QStringLiteral("CannotFile"),
                                              QStringLiteral("Cannot add file"));
        walk->walk.textCannotFolder = Translate(QStringLiteral("Strings"), QStringLiteral("CannotFolder"),
                                                QStringLiteral("Cannot add folder"));
        // The walk's own text serves as the default if the language file has none.
        walk->walk.textTooDeep = Translate(QStringLiteral("Messages2"), QStringLiteral("TooDeep"),
                                           walk->walk.textTooDeep);
        walk_ = std::move(walk);
    }

    // The signal is emitted on the worker, but the window lives on the GUI thread, so the text is
    // delivered there and no widget is touched from outside.
    connect(this, &Tfrm_Prepare::statusChanged, this, &WaitWindow::setStatus);

    tmr_Refresh = new QTimer(this);
    tmr_Refresh->setInterval(100);
    connect(tmr_Refresh, &QTimer::timeout, this, &Tfrm_Prepare::tmr_RefreshTimer);
    tmr_Refresh->start();
}

Tfrm_Prepare::~Tfrm_Prepare()
{
    // The worker reads job_ and walk_, so both must stay until it has ended.
    if (thr_Prepare != nullptr)
        thr_Prepare->wait();
}

void Tfrm_Prepare::startWork()
{
    thr_Prepare = QThread::create([this] { thr_PrepareExecute(); });
    thr_Prepare->setParent(this);
    // Runs on the GUI thread after the worker's last step, when errors_ no longer changes.
    // finished_ is set before accept(), as reject() depends on it.
    connect(thr_Prepare, &QThread::finished, this, [this] {
        tmr_Refresh->stop();
        int_PrepareErrors = errors_;
        finished_ = true;
        accept();
    });
    thr_Prepare->start();
}

void Tfrm_Prepare::thr_PrepareExecute()
{
    // b_AddData is cleared for a job that only prepares; the project must then have been filled
    // beforehand.
    if (b_AddData) {
        walking_ = true;
        job_.log(shell::timedLogLine(str_Checking), shell::clLogNormal);
        emit statusChanged(QStringLiteral("%1... 0 %2 %3").arg(str_Checking, str_Of).arg(job_.totalFiles));
        walk_->addTree(job_.root);
        errors_ = walk_->errors();
        walking_ = false;
        b_AddData = false;
        // One file that could not be added is enough to skip the prepare step, so no image is
        // built from an incomplete project.
        if (errors_ == 0 && !walk_->cancelled() && !job_.walkOnly)
            prepareStep();
        return;
    }
    prepareStep();
}

void Tfrm_Prepare::prepareStep()
{
    job_.log(shell::timedLogLine(str_Prepare), shell::clLogNormal);
    emit statusChanged(str_Prepare + QStringLiteral("..."));
    // An exception leaving the thread's function would end the program. It is logged and counted
    // as an error instead, so the caller sees a failed prepare.
    try {
        const int code = job_.prepare();
        if (code != 0) {
            ++errors_;
            // With code 7 and the reason "R" the finished line reads "(Error 7) Prepare process
            // failed (R)"; without a reason the last brackets are left out.
            QString line = QStringLiteral("(Error %1) %2").arg(code).arg(str_PrepareFailed);
            // The two the design explains get its words; every other code
            // the engine's own reason.
            const QString reason = code == engine::eeNotEnoughSpace || code == engine::eeFileTooLargeForIso
                ? prepareFailureDetail(code, QString())
                : (job_.errorText ? job_.errorText() : QString());
            if (!reason.isEmpty())
                line += QStringLiteral(" (") + reason + QLatin1Char(')');
            job_.log(line, shell::clLogRed);
        }
    } catch (const std::exception& e) {
        ++errors_;
        job_.log(shell::timedLogLine(QStringLiteral("Error... ") + QString::fromUtf8(e.what())),
                 shell::clLogRed);
    }
}

void Tfrm_Prepare::tmr_RefreshTimer()
{
    // Once the walk is over the timer leaves the status alone, or it would overwrite the text of
    // the prepare step. During the walk, 12 files out of 40 show as "Checking files... 12 of 40".
    if (walking_)
        setStatus(QStringLiteral("%1... %2 %3 %4")
                      .arg(str_Checking)
                      .arg(walk_->filesVisited())
                      .arg(str_Of)
                      .arg(job_.totalFiles));
}

void Tfrm_Prepare::btn_CancelClick()
{
    // The walk is only asked to stop, and the window stays open until the worker ends. The flag is
    // kept apart from the walk's own state, so a press during the prepare step is still reported
    // as a cancel, even if that step succeeds.
    walk_->cancel();
    bool_CancelPrepare = true;
    btn_Cancel->setEnabled(false);
}

void Tfrm_Prepare::keyPressEvent(QKeyEvent* event)
{
    // QDialog would answer Escape with reject(). Here it acts as a click on Cancel, and it is
    // swallowed even when the button is disabled.
    if (event->key() == Qt::Key_Escape) {
        if (btn_Cancel->isEnabled())
            btn_Cancel->click();
        event->accept();
        return;
    }
    WaitWindow::keyPressEvent(event);
}

// The window closes only when its worker has ended.
void Tfrm_Prepare::reject()
{
    if (finished_)
        QDialog::reject();
}

// The two explained codes return their sentence without a number and ignore engineText. Any other
// code is put before the engine's words, so 7 and "R" give "7 R".
QString prepareFailureDetail(int code, const QString& engineText)
{
    if (code == engine::eeFileTooLargeForIso)
        return burnText("v17.7", "BigSize",
                        "ISO file system cannot handle any file with size more than 2GB. Switch to UDF "
                        "only (without ISO9660).");
    if (code == engine::eeNotEnoughSpace)
        return burnText("Messages", "NotEnough", "There is not enough space on the disc");
    return QString::number(code) + QLatin1Char(' ') + engineText;
}

PrepareSettings prepareSettingsOf(const shell::ToolOptions& options, int maxChars)
{
    // sessionImported is not among the values set here; a caller that continues a session sets it
    // afterwards, as StartBurn does.
    PrepareSettings settings;
    settings.maxChars = maxChars;
    settings.dates = options.int_Date;
    settings.compilationTime = options.date_Compilation;
    settings.customCreated = options.date_CustomCreated;
    settings.customModified = options.date_CustomModified;
    settings.customAccessed = options.date_CustomAccessed;
    // Taken once for the whole run, so entries dated by the start time do not drift apart during a
    // long walk.
    settings.startTime = QDateTime::currentDateTime();
    return settings;
}

PrepareOutcome runPrepare(shell::ToolMainWindow& owner, engine::TBurnEngine& sdk, PrepareJob job)
{
    // Callbacks that the job already carries are kept, so a tool can bring its own prepare step,
    // error text or log. The defaults capture the engine and the window by reference, which holds
    // because exec() below keeps this function waiting until they are no longer needed.
    if (!job.prepare) {
        job.prepare = [&sdk] {
            sdk.Prepare();
            return sdk.LastError();
        };
    }
    if (!job.errorText)
        job.errorText = [&sdk] { return sdk.GetLastErrorText(); };
    if (!job.log)
        job.log = [&owner](const QString& line, shell::TColor colour) {
            owner.AddToLog(line, colour);
            // The walk's errors are the reasons of the failure that follows.
            if (colour == shell::clLogRed)
                owner.EchoUnattended(line);
        };
    // Read before the next line moves job away; its members must not be relied on after that.
    const bool walk = !job.prepareOnly;
    Tfrm_Prepare prepare(&owner, std::move(job));
    prepare.b_AddData = walk;
    prepare.exec();
    // Both values are final here: reject() does nothing before the worker has ended, and the error
    // count is stored just before accept() closes the window.
    return PrepareOutcome{prepare.bool_CancelPrepare, prepare.int_PrepareErrors};
}

} // namespace pyrovane::compilation
