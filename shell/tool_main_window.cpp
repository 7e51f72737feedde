/*
 * Common window of the disc tools: it holds the burn engine, the shared controls and timers, the
 * log, and the start-up and closing roads. The first show loads the options and starts a short
 * timer, whose handler scans for recorders, picks the remembered drive and then calls
 * StartWithPath or StartWithoutPath. During a job, timers feed progress into the labels and the
 * task-bar button. Closing goes through FormCloseQuery, which may refuse and otherwise cleans up
 * and saves the settings. In an unattended run, job messages go to the log and stderr instead of
 * message boxes.
 */
#include "shell/tool_main_window.h"

#include "engine/burn_engine.h"
#include "platform/dbus_power.h"
#include "platform/desktop_open.h"
#include "platform/launcher_socket.h"
#include "platform/volumes.h"
#include "shell/frm_about.h"
#include "shell/frm_details.h"
#include "shell/frm_init.h"
#include "shell/frm_initfix.h"
#include "shell/frm_readdisc.h"
#include "shell/frm_options.h"
#include "shell/help.h"
#include "shell/ini_file.h"
#include "shell/progress_wheel.h"
#include "shell/task_progress.h"
#include "shell/theme.h"
#include "shell/tool_icons.h"
#include "shell/translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <filesystem>

namespace pyrovane::shell {

namespace {

// The timer comes back stopped and belongs to the parent; it ticks only after some method starts
// it.
QTimer* makeTimer(QObject* parent, int interval, bool singleShot)
{
    auto* timer = new QTimer(parent);
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace

ToolMainWindow::ToolMainWindow(QWidget* parent)
    : QMainWindow(parent), tempFolder_(std::make_unique<platform::ProcessTempFolder>())
{
    GetTranslation();

    prg_Win7 = std::make_unique<TWin7TaskProgressBar>(QCoreApplication::applicationName());
    prg_Win7->setVisible(false);

    sdk_Burner = new engine::TBurnEngine(this);
    // The engine reports the end of an erase through this callback; sdk_BurnerEraseDone keeps the
    // error text and passes it on as the eraseDone signal.
    sdk_Burner->OnEraseDone = [this](engine::TBurnEngine*, const QString& error) {
        sdk_BurnerEraseDone(error);
    };

    // Children of a hidden parent stay hidden, so the shared controls can be read and written from
    // the start without appearing. To show one, it has to be given another parent, for instance by
    // putting it into a visible window's layout.
    kitHolder_ = new QWidget(this);
    kitHolder_->hide();
    cb_Drive = new QComboBox(kitHolder_);
    cb_Drive->setObjectName(QStringLiteral("cb_Drive"));
    mem_MainLog = new QTextEdit(kitHolder_);
    mem_MainLog->setObjectName(QStringLiteral("mem_MainLog"));
    mem_MainLog->setReadOnly(true);
    mem_MainLog->setFrameShape(QFrame::NoFrame);
    mem_MainLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    prg_Buffer = new QProgressBar(kitHolder_);
    prg_Buffer->setRange(0, 100);
    prg_Buffer->setValue(0);
    lbl_UsageValue = new QLabel(kitHolder_);
    prg_Disc = new QProgressBar(kitHolder_);
    prg_Disc->setRange(0, 100);
    prg_Disc->setValue(0);
    pnl_Action = new QLabel(kitHolder_);
    lbl_Written = new QLabel(kitHolder_);
    lbl_TimeRemainingValue = new QLabel(kitHolder_);
    lbl_TimeElapsedValue = new QLabel(kitHolder_);
    lbl_TimeElapsedValue->setObjectName(QStringLiteral("lbl_TimeElapsedValue"));
    btn_Cancel = new QPushButton(Translate(QStringLiteral("Buttons"), QStringLiteral("Cancel"),
                                           QStringLiteral("Cancel")), kitHolder_);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    // The enabled state doubles as a condition: requestJobStop asks a job to stop only while this
    // button is enabled.
    btn_Cancel->setEnabled(false);
    cb_WriteSpeed = new QComboBox(kitHolder_);
    cb_WriteSpeed->setObjectName(QStringLiteral("cb_WriteSpeed"));
    btn_Burn = new QPushButton(kitHolder_);
    btn_Burn->setObjectName(QStringLiteral("btn_Burn"));

    // Intervals are in milliseconds. tmr_Main and tmr_Elapsed tick once a second and tmr_Progress
    // ten times a second, while tmr_Start and tmr_100 fire once for each start.
    tmr_Start = makeTimer(this, 10, true);
    tmr_Main = makeTimer(this, 1000, false);
    tmr_Progress = makeTimer(this, 100, false);
    tmr_100 = makeTimer(this, 100, true);
    tmr_Elapsed = makeTimer(this, 1000, false);
    connect(tmr_Start, &QTimer::timeout, this, &ToolMainWindow::tmr_StartTimer);
    connect(tmr_Main, &QTimer::timeout, this, &ToolMainWindow::tmr_MainTimer);
    connect(tmr_Progress, &QTimer::timeout, this, &ToolMainWindow::UpdateProgress);
    connect(tmr_100, &QTimer::timeout, this, &ToolMainWindow::tmr_100Timer);
    connect(tmr_Elapsed, &QTimer::timeout, this, &ToolMainWindow::tmr_ElapsedTimer);
    // The activated signal comes only from a choice by the user. Code that sets the index itself
    // has to call cb_WriteSpeedChange for the engine to learn the new speed.
    connect(cb_WriteSpeed, &QComboBox::activated, this, [this] { cb_WriteSpeedChange(); });
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { btn_CancelClick(); });
    // Carries log lines from other threads into the window's own thread: AddToLog emits the signal
    // there, and the queued connection runs appendLogLine here, where touching the widgets is
    // allowed.
    connect(this, &ToolMainWindow::logLineQueued, this,
            [this](const QString& line, quint32 color, bool bold) { appendLogLine(line, color, bold); },
            Qt::QueuedConnection);
}

ToolMainWindow::~ToolMainWindow() = default;

QString ToolMainWindow::programFolderPath() const
{
    return QString::fromStdString(platform::programFolder().string());
}

OptionsProfile ToolMainWindow::optionsProfile() const
{
    return {};
}

void ToolMainWindow::FormCreate()
{
    LoadWindowSettings();
}

void ToolMainWindow::ReadCommandLine(const QStringList& arguments)
{
    // Replaces the whole CommandLine part of the window, so a second call does not merge with the
    // arguments of the first.
    static_cast<CommandLine&>(*this) = CommandLine::parse(arguments);
}

// --- start-up road ---------------------------------------------------------

void ToolMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Hiding and showing the window again brings another show event, but the options and the
    // start-up road must run only once.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    LoadOptions();
    FormShowTool();
    // The scan is left to the timer so that this event handler returns first; InitializeRecorders
    // opens modal windows, which would otherwise run inside the show event.
    tmr_Start->start();
}

void ToolMainWindow::tmr_StartTimer()
{
    tmr_Start->stop();
    // The start-up road runs modal windows (the scan, the disc read, an
    // image's loading) in their own event loops; a window closed meanwhile
    // (a termination signal) is freed only once the road has returned, not
    // under it.
    const bool freeOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    InitializeRecorders();
    // A window that did not have the attribute is not freed by its close, so it is left to its
    // owner.
    if (!freeOnClose)
        return;
    // Still open: the attribute is put back for a later close. Already closed: that close ran with
    // the attribute off and freed nothing, so the window is freed here, once control is back in
    // the event loop.
    if (isVisible())
        setAttribute(Qt::WA_DeleteOnClose, true);
    else
        deleteLater();
}

void ToolMainWindow::runRecorderScan()
{
    Tfrm_Init scan(this);
    scan.exec();
}

void ToolMainWindow::showStartupFailure()
{
    Tfrm_InitFix report(this);
    report.setWindowTitle(str_InitMessage);
    report.exec();
}

QString ToolMainWindow::startupFailureText() const
{
    // Empty report lines are left out and the rest joined with blanks, so "A", "" and "B" become
    // "A B", a single line fit for the log.
    const InitFixReport report = buildInitFixReport(str_InitMessage, probeOpticalAccess());
    QStringList lines;
    for (const ReportLine& line : report.lines)
        if (!line.text.isEmpty())
            lines << line.text;
    return lines.join(QLatin1Char(' '));
}

void ToolMainWindow::InitializeRecorders()
{
    // Emptied first, so that any text found after the scan belongs to this scan and means that it
    // failed.
    str_InitMessage.clear();
    runRecorderScan();
    // Lets a close that is still waiting in the event queue take effect before visibility is
    // tested.
    QCoreApplication::processEvents();
    // Closed during the scan: the road ends here.
    if (!isVisible())
        return;
    if (!str_InitMessage.isEmpty()) {
        // The report waits for its Close button; nobody presses it in an
        // unattended run.
        if (unattendedRun()) {
            ReportJobMessage(startupFailureText(), JobMessageRole::Failure);
            SaveLogFile();
        } else {
            showStartupFailure();
        }
        // Set before close(), because FormCloseQuery then skips the question about saving a
        // compilation.
        startupFailed_ = true;
        close();
        return;
    }
    bool_SkipDriveRefresh = true;
    // A remembered drive may be gone. With two drives, 3 becomes 0, and so does -1; with an empty
    // list the index is 0 here, but -1, no selection, is what gets set.
    int index = std::max(0, int_RememberedDevice);
    if (index > cb_Drive->count() - 1)
        index = 0;
    cb_Drive->setCurrentIndex(cb_Drive->count() > 0 ? index : -1);
    if (ParamPath.isEmpty()) {
        StartWithoutPath();
        return;
    }
    StartWithPath();
}

void ToolMainWindow::StartWithoutPath()
{
    cb_DriveChange();
    NewCompilation();
}

bool ToolMainWindow::selectDriveByArgument(const QString& argument)
{
    // The first matching entry wins; when none matches, the selection stays as it was and the
    // caller gets false.
    for (int i = 0; i < cb_Drive->count(); ++i)
        if (driveArgumentMatches(cb_Drive->itemText(i), argument)) {
            cb_Drive->setCurrentIndex(i);
            return true;
        }
    return false;
}

QStringList ToolMainWindow::LoadTempList()
{
    const QString path = QString::fromStdString((platform::settingsFolder() / "templist.tmp").string());
    QStringList paths;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return paths;
    const QString text = decodeUtf8Text(file.readAll());
    file.close();
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Splitting at the line feed leaves the carriage return of a CRLF ending on the line,
        // where it would become part of the path. Other blanks at the ends are kept, since a file
        // name may contain them.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A blank line names nothing; taken as a path it would add the
        // current folder.
        if (!line.trimmed().isEmpty())
            paths << line;
    }
    // The list is consumed by reading it: once the file is removed, a later call returns an empty
    // list unless a new file has been written.
    QFile::remove(path);
    return paths;
}

// --- closing -----------------------------------------------------------------

void ToolMainWindow::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

bool ToolMainWindow::FormCloseQuery()
{
    // While a job needs the window (it writes, reads the disc back or has
    // its completion still to run), closing never frees the window under it:
    // a burn or a read-back is asked to stop (once), and the window stays.
    if (jobBusy()) {
        // The stop is only requested here and the close is refused at once, so whoever wants the
        // window gone has to close it again after the job has ended.
        requestJobStop();
        return false;
    }
    // The question comes only when all four conditions hold, so a failed start, the -X argument,
    // the Confirm option switched off or an empty compilation closes without asking.
    if (!startupFailed_ && ParamExit != QStringLiteral("-X") && Confirm && hasCompilationRows()) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Pyrovane"),
                        Translate(QStringLiteral("v9.4"), QStringLiteral("Confirm"),
                                  QStringLiteral("Do you want to save your compilation?")),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        // Escape, or closing the box itself, counts as Cancel and keeps the window.
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        if (answer == QMessageBox::Cancel)
            return false;
        // A save dialog cancelled after Yes keeps the window and the compilation.
        if (answer == QMessageBox::Yes && !SaveFileList1Click())
            return false;
    }
    // Nothing can refuse the close from here on, so the clean-up belongs below the checks.
    // Destroying prg_Win7 clears the bar on the task-bar button and leaves a null pointer, which
    // is why ShowTaskBarStage and taskBarProgress test it.
    tempFolder_->remove();
    prg_Win7.reset();
    SaveSettings();
    return true;
}

void ToolMainWindow::requestJobStop()
{
    if ((bool_Burning || bool_Verifying) && btn_Cancel->isEnabled())
        btn_CancelClick();
}

// --- settings ------------------------------------------------------------------

void ToolMainWindow::LoadOptions()
{
    // The variant taking an error code does not throw, so a folder that cannot be created does not
    // break off loading; the code itself is not looked at.
    std::error_code ec;
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    std::filesystem::create_directories(platform::tempBaseFolder(), ec);
    sdk_Burner->SetTempPath(QString::fromStdString(platform::settingsFolder().string()));
    readOptions(readSettingsFile(), optionsProfile(), QDateTime::currentDateTime(), programFolderPath(), *this);
    PrepareDiscLabel();
}

void ToolMainWindow::LoadWindowSettings()
{
    std::error_code ec;
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    const WindowSettings w = readWindowSettings(readSettingsFile(), windowSection());
    applyWindowGeometry(w, 4);
    int_RememberedDevice = w.device;
    bool_LowSpeed = w.lowSpeed;
    if (cb_FS != nullptr && optionsProfile().storesFileSystem) {
        // An index past the end becomes 0 at once. A negative one passes this test and leaves
        // nothing selected, which the next step turns into 0. With three entries, 5 and -1 both
        // end at the first.
        cb_FS->setCurrentIndex(w.fs < cb_FS->count() ? w.fs : 0);
        if (cb_FS->currentIndex() < 0 && cb_FS->count() > 0)
            cb_FS->setCurrentIndex(0);
    }
    DiscColor = w.discColor;
    ApplyDiscColor();
    Theme = w.theme;
    if (!Theme.isEmpty())
        ApplyTheme(Theme);
    Icons = w.icons;
    ApplyIconSet(Icons);
}

void ToolMainWindow::ApplyIconSet(int set)
{
    // The set also decides the size: on a screen of 96 dots per inch each set gives 24 pixels,
    // while at 192 the classic set gives 32 and the others 48.
    shell::applyIconSet(this, set, shell::toolbarIconEdge(set, logicalDpiX()));
}

void ToolMainWindow::applyWindowGeometry(const WindowSettings& w, int columns)
{
    // Three limits hold at once: the caller's column count, the four stored widths and the
    // sections the header really has. A column without a stored width keeps its present one.
    if (lw_Files != nullptr)
        for (int i = 0; i < columns && i < 4 && i < lw_Files->header()->count(); ++i)
            if (w.columns[size_t(i)])
                lw_Files->header()->resizeSection(i, *w.columns[size_t(i)]);
    // Height and width are optional independently of each other, so each is set alone and the
    // other dimension is passed through unchanged.
    if (w.height)
        resize(width(), *w.height);
    if (w.width)
        resize(*w.width, height());
    // Adds the maximized flag to the present state instead of replacing the other flags.
    if (w.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

IniDocument ToolMainWindow::readSettingsFile()
{
    const IniFile file(settingsFilePath());
    IniDocument doc = file.read();
    // Said once: the defaults stand in for the keys, and no save of this
    // program will replace the file.
    if (file.readFailed() && !settingsUnreadableReported_) {
        // LoadWindowSettings and LoadOptions both read through here. The flag is set before the
        // notice goes out, since writing to the log processes events and could lead back to this
        // method.
        settingsUnreadableReported_ = true;
        settingsUnreadable(Translate(QStringLiteral("Messages2"), QStringLiteral("SettingsUnreadable"),
                                     QStringLiteral("The settings file cannot be read; the defaults are used and it is not written:"))
                           + QLatin1Char(' ') + file.error());
    }
    return doc;
}

void ToolMainWindow::settingsUnreadable(const QString& text)
{
    // The Notice role leaves the exit status alone, so an unreadable settings file does not by
    // itself make an unattended run count as failed.
    ReportJobMessage(text, JobMessageRole::Notice);
}

WindowSettings ToolMainWindow::windowGeometry(int columns) const
{
    WindowSettings w;
    w.maximized = isMaximized();
    w.height = height();
    w.width = width();
    // Mirror of applyWindowGeometry: at most four section widths are taken, and a window without a
    // file list stores none.
    if (lw_Files != nullptr)
        for (int i = 0; i < 4 && i < columns && i < lw_Files->header()->count(); ++i)
            w.columns[size_t(i)] = lw_Files->header()->sectionSize(i);
    return w;
}

void ToolMainWindow::SaveSettings()
{
    const int columns = lw_Files != nullptr ? lw_Files->header()->count() : 0;
    WindowSettings w = windowGeometry(columns);
    // Stored as a position in the list, not as a drive name; InitializeRecorders checks it against
    // the drives found at the next start.
    w.device = cb_Drive->currentIndex();
    w.fs = cb_FS != nullptr ? cb_FS->currentIndex() : 0;
    w.discColor = DiscColor;
    const OptionsProfile profile = optionsProfile();
    // Same condition as in LoadWindowSettings, so the file system choice is written only by a
    // window that also reads it back.
    const bool storesFs = cb_FS != nullptr && profile.storesFileSystem;
    IniFile file(settingsFilePath());
    // The values are put into the document inside the callback, as part of the file's own update.
    // A failure is only printed to stderr: the method returns nothing, so FormCloseQuery lets the
    // window close all the same.
    if (!file.update([&](IniDocument& doc) {
            writeWindowSettings(doc, windowSection(), w, columns, storesFs);
            // The DVD mode chosen last is kept with the window, as the
            // mode dialog sets it outside the options dialog.
            if (profile.hasVideoPage)
                doc.writeInteger(kMainSection, QStringLiteral("PAL"), int_Pal);
        }))
        std::fprintf(stderr, "Pyrovane: settings not saved: %s\n", file.error().toLocal8Bit().constData());
}

void ToolMainWindow::GetTranslation()
{
    // The shell:: prefix is needed, because the member of the same name hides the free function.
    const LanguageFile language =
        shell::GetTranslation(QString::fromStdString(platform::programFolder().string()));
    str_LangFile = language.path;
    int_CodePage = language.codePage;
}

bool ToolMainWindow::ApplyTheme(const QString& name)
{
    // An empty name is no theme here: the tools keep the plain look then.
    if (name.isEmpty())
        return false;
    const auto info = shell::ApplyTheme(programFolderPath(), name);
    if (!info)
        return false;
    // Reached only after the theme was applied. A refused theme leaves these members as they were,
    // in step with the style sheet still in force.
    bool_DarkStyle = info->dark;
    themeButtonText_ = info->buttonText;
    themeWindow_ = info->window;
    appliedTheme_ = *info;
    return true;
}

// --- log -------------------------------------------------------------------

void ToolMainWindow::AddToLog(const QString& Line, TColor Color, bool Bold)
{
    // Widgets may be touched only in their own thread. A caller in another thread returns at once,
    // and its line appears when the window's event loop gets to it.
    if (QThread::currentThread() != thread()) {
        emit logLineQueued(Line, Color, Bold);
        return;
    }
    try {
        appendLogLine(Line, Color, Bold);
        // Keeps the window responsive during long work that writes to the log. Other handlers can
        // therefore run before AddToLog returns, and the caller must not rely on window state
        // staying the same across the call.
        QCoreApplication::processEvents();
    } catch (...) {
        // The log never fails its caller.
    }
}

void ToolMainWindow::appendLogLine(const QString& line, TColor color, bool bold)
{
    // Normal lines under a dark style take the Burn button's text colour,
    // which the theme's header names (the button may not be polished yet).
    const QColor darkNormal = themeButtonText_.isValid()
        ? themeButtonText_ : btn_Burn->palette().color(QPalette::ButtonText);
    QTextCharFormat format = mem_MainLog->currentCharFormat();
    format.setForeground(logLineColor(color, bool_DarkStyle, darkNormal));
    // A caller may also have switched the log's style to bold around the call.
    if (bold)
        format.setFontWeight(QFont::Bold);
    QTextCursor cursor(mem_MainLog->document());
    cursor.movePosition(QTextCursor::End);
    // A new document already holds one empty block, which the first line fills; a block is
    // inserted from the second line on, so the log has no blank line at its top.
    if (logLines_ > 0)
        cursor.insertBlock();
    cursor.insertText(line, format);
    if (bold) {
        // The log's own cursor follows the end: the lines after this one
        // must not inherit its weight.
        QTextCharFormat normal = mem_MainLog->currentCharFormat();
        normal.setFontWeight(QFont::Normal);
        mem_MainLog->setCurrentCharFormat(normal);
    }
    ++logLines_;
    mem_MainLog->verticalScrollBar()->setValue(mem_MainLog->verticalScrollBar()->maximum());
}

void ToolMainWindow::ClearLog()
{
    mem_MainLog->clear();
    // Has to go together with clearing the text: with an old count the next line would insert a
    // block and leave an empty line at the top.
    logLines_ = 0;
}

bool ToolMainWindow::SaveLogFile()
{
    std::error_code ec;
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    // QSaveFile writes to a temporary file and replaces log.txt only on commit, so a failed save
    // keeps the previous log.
    QSaveFile file(QString::fromStdString((platform::settingsFolder() / "log.txt").string()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text = mem_MainLog->toPlainText();
    // The plain text has line feeds only between its lines, so the last one gets its own here: two
    // lines become "a\nb\n". An empty log gives an empty file.
    if (logLines_ > 0)
        text += QLatin1Char('\n');
    file.write(text.toUtf8());
    // The result of write needs no check of its own, since commit fails after an earlier write
    // error.
    return file.commit();
}

// --- progress ----------------------------------------------------------------

void ToolMainWindow::UpdateProgress()
{
    // The view fills in only what should change, and a part left empty keeps what is on the
    // screen.
    const ProgressView view = renderProgress(*this, prg_Disc->value());
    if (view.buffer) {
        prg_Buffer->setValue(*view.buffer);
        lbl_UsageValue->setText(QString::number(*view.buffer) + QLatin1Char('%'));
    }
    if (view.disc) {
        prg_Disc->setValue(*view.disc);
        // The action text is read without a test, so renderProgress must supply it whenever it
        // supplies a disc value.
        pnl_Action->setText(*view.action);
        taskBarProgress(*view.disc);
    }
    if (view.caption && *view.caption != windowTitle())
        setWindowTitle(*view.caption);
    if (view.written && *view.written != lbl_Written->text())
        lbl_Written->setText(*view.written);
}

void ToolMainWindow::StartElapsedTime()
{
    int_ElapsedSeconds = 0;
    // Shown at once, because the first tick comes a full second after the start.
    lbl_TimeElapsedValue->setText(formatClock(0));
    tmr_Elapsed->start();
}

void ToolMainWindow::tmr_ElapsedTimer()
{
    ++int_ElapsedSeconds;
    lbl_TimeElapsedValue->setText(formatClock(int_ElapsedSeconds));
}

// Maps the stages of a job to the task-bar button. Writing makes the bar visible in the normal
// style, even after an earlier failure. Done fills it and keeps the style, and Failed fills it and
// then switches to the error style, which the launcher sink shows as urgent.
void ToolMainWindow::ShowTaskBarStage(TaskBarStage stage)
{
    if (!prg_Win7)
        return;
    switch (stage) {
    case TaskBarStage::Reset:
        prg_Win7->setProgress(0);
        prg_Win7->setVisible(false);
        break;
    case TaskBarStage::Writing:
        prg_Win7->setVisible(true);
        break;
    case TaskBarStage::Done:
        prg_Win7->setProgress(100);
        break;
    case TaskBarStage::Failed:
        prg_Win7->setProgress(100);
        prg_Win7->setStyle(TTaskBarProgressStyle::tbpsError);
        break;
    }
}

void ToolMainWindow::ReportJobFailed()
{
    if (!unattendedRun())
        return;
    // The status reaches the system when the program ends its message loop; with an application
    // object of another class nothing is recorded.
    if (auto* app = qobject_cast<ToolApplication*>(QCoreApplication::instance()))
        app->setExitStatus(1);
}

void ToolMainWindow::ReportJobMessage(const QString& text, JobMessageRole role, QMessageBox::Icon icon,
                                      const QString& boxName)
{
    // Picks one of two ways. An attended run with an icon shows a box and stops there, with no log
    // line. Otherwise the text goes to the log in red, and EchoUnattended and ReportJobFailed take
    // effect only when the run is unattended.
    const bool unattended = unattendedRun();
    if (!unattended && icon != QMessageBox::NoIcon) {
        QMessageBox box(icon, QStringLiteral("Pyrovane"), text, QMessageBox::Ok, this);
        if (!boxName.isEmpty())
            box.setObjectName(boxName);
        box.exec();
        return;
    }
    // A box text may hold line breaks (the design joins lines with a
    // carriage return); a log or stderr line holds one line.
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Also collapses the runs of blanks that the replacements leave: "Failed.\r\r Try again" ends
    // as "Failed. Try again".
    line = line.simplified();
    AddToLog(timedLogLine(line), clLogRed);
    EchoUnattended(line);
    if (role == JobMessageRole::Failure)
        ReportJobFailed();
}

void ToolMainWindow::EchoUnattended(const QString& line)
{
    if (!unattendedRun())
        return;
    std::fprintf(stderr, "Pyrovane: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ToolMainWindow::EndUnattendedRun()
{
    if (!unattendedRun())
        return;
    // Queued: the caller's handler unwinds first, so nothing of the window
    // is used after the close has begun.
    QTimer::singleShot(0, this, [this] {
        // Saved while the log widget still exists. The window is the timer's context, so the call
        // is dropped if the window is destroyed first.
        SaveLogFile();
        close();
    });
}

void ToolMainWindow::tmr_MainTimer()
{
    const SpeedView view = speedTick(*this);
    // When the tick yields no estimate, the previous remaining time stays on the label.
    if (view.remaining)
        lbl_TimeRemainingValue->setText(*view.remaining);
}

void ToolMainWindow::tmr_100Timer()
{
    tmr_100->stop();
    setWindowTitle(QStringLiteral("100% ") + str_Title);
}

void ToolMainWindow::ResetAfterCancel()
{
    // The timers stop first, so that no tick handled by processEvents below overwrites the values
    // set here.
    tmr_Main->stop();
    tmr_Progress->stop();
    btn_Cancel->setEnabled(false);
    lbl_TimeRemainingValue->setText(QStringLiteral("..."));
    prg_Disc->setValue(100);
    lbl_Written->clear();
    // Read back from the bar, which was just set to 100, so the text ends in "100%".
    pnl_Action->setText(str_Writing + QLatin1Char(' ') + QString::number(prg_Disc->value())
                        + QLatin1Char('%'));
    QCoreApplication::processEvents();
}

void ToolMainWindow::taskBarProgress(int percent)
{
    if (prg_Win7)
        prg_Win7->setProgress(percent);
}

void ToolMainWindow::cb_WriteSpeedChange()
{
    QStringList items;
    for (int i = 0; i < cb_WriteSpeed->count(); ++i)
        items << cb_WriteSpeed->itemText(i);
    // The helper gets the whole list together with the chosen index. An empty result means there
    // is no speed to request, and the engine keeps the one it has.
    const auto speed = burnSpeedRequest(bool_LowSpeed, items, cb_WriteSpeed->currentIndex(),
                                        WriteSpeedUnit);
    if (speed)
        applyBurnSpeed(*speed);
}

void ToolMainWindow::applyBurnSpeed(int speed)
{
    sdk_Burner->SetBurnSpeed(speed);
}

void ToolMainWindow::thr_BurnExecute()
{
    // The outcome arrives as the engine's burn-done event.
    sdk_Burner->Burn();
}

QString ToolMainWindow::DiscType() const
{
    const engine::TMediumInfo& info = sdk_Burner->MediumInformation();
    // Two medium codes of the engine share the one name DVD-RW; for the rest the engine's own type
    // text is returned.
    if (info.MediumTypeCode == engine::mtcDVD_RW_RO || info.MediumTypeCode == engine::mtcDVD_RW_SR)
        return QStringLiteral("DVD-RW");
    return info.MediumType;
}

// --- menu services -------------------------------------------------------------

void ToolMainWindow::Options1Click()
{
    {
        // The inner block destroys the dialog before the burn options are applied.
        Tfrm_Options dialog(*this);
        dialog.exec();
    }
    // The engine options are applied however the dialog was closed.
    ApplyBurnOptions();
}

void ToolMainWindow::About1Click()
{
    Tfrm_About about(this);
    about.exec();
}

void ToolMainWindow::Help2Click()
{
    ShowHelp(this, programFolderPath());
}

void ToolMainWindow::ReturntoWelcomeScreen1Click()
{
    // A running launcher is asked to show itself; only when that fails is the program file started
    // from the program folder.
    if (!platform::sendToLauncher(QStringLiteral("show"))) {
        const QString folder = programFolderPath();
        const QString launcher =
            folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("pyrovane"));
        const QFileInfo info(launcher);
        // An empty program folder leaves an empty path, which is no file, so it ends in the
        // warning as well. In each case this window then tries to close, and FormCloseQuery may
        // still refuse.
        if (!(info.isFile() && info.isExecutable() && QProcess::startDetached(launcher, {}))) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                            Translate(QStringLiteral("Messages"), QStringLiteral("Welcome"),
                                      QStringLiteral("Unable to launch the Welcome Screen.")),
                            QMessageBox::Ok, this);
            box.exec();
        }
    }
    QCoreApplication::processEvents();
    close();
}

void ToolMainWindow::EjectSelectedDisc()
{
    // The list counts from 0 and the engine's devices from 1, so the first entry is device 1.
    const int device = cb_Drive->currentIndex() + 1;
    // Unlocking comes first, since a drive whose door is locked refuses to eject.
    sdk_Burner->UnlockDevice(device);
    sdk_Burner->EjectDevice(device);
    cb_DriveChange();
    QCoreApplication::processEvents();
}

void ToolMainWindow::btn_InfoClick()
{
    {
        // The block closes and destroys the reading window before the details window opens.
        Tfrm_ReadDisc read(this);
        read.exec();
    }
    Tfrm_Surveon details(this);
    details.exec();
}

void ToolMainWindow::prg_DataClick()
{
    if (prg_Data != nullptr && pickWheelColor(prg_Data, this)) {
        const QColor c = prg_Data->ColorDoneMax();
        // Packed with red in the lowest byte, then green, then blue: 16, 32 and 48 give 16 + 8192
        // + 3145728 = 3153936, or 0x302010.
        DiscColor = TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
    }
}

void ToolMainWindow::sdk_BurnerEraseDone(const QString& Error)
{
    // Stored before the signal, so a directly connected handler already finds the text in
    // EraseError.
    EraseError = Error;
    emit eraseDone(Error);
}

QString ToolMainWindow::selectedDriveName() const
{
    // With no drive selected the name is empty, which DismountVolume answers with false.
    if (cb_Drive->currentIndex() < 0)
        return {};
    return driveNameOfItem(cb_Drive->currentText());
}

bool ToolMainWindow::DismountVolume(bool lockAndEject)
{
    return DismountVolume(selectedDriveName(), cb_Drive->currentIndex() + 1, lockAndEject);
}

bool ToolMainWindow::DismountVolume(const QString& name, int device, bool lockAndEject)
{
    if (name.isEmpty())
        return false;
    std::error_code ec;
    // Using the error code keeps a failed lookup from throwing; it then counts as a missing device
    // node.
    if (!std::filesystem::exists(platform::deviceNodeOf(name.toStdString()), ec)) {
        // A virtual recorder: nothing of it is mounted; the engine ejects it.
        return !lockAndEject || sdk_Burner->EjectDevice(device);
    }
    return platform::dismountVolume(name.toStdString(), lockAndEject).ok;
}

bool ToolMainWindow::ShutDownComputer()
{
    const platform::PowerOffResult result = platform::requestPowerOff();
    // A refusal is logged and returned, not shown in a box, so the caller decides how to go on.
    if (!result.ok)
        AddToLog(timedLogLine(Translate(QStringLiteral("Messages"), QStringLiteral("ShutdownRefused"),
                                        QStringLiteral("The computer could not be switched off:"))
                              + QLatin1Char(' ') + result.error),
                 clLogRed);
    return result.ok;
}

void ToolMainWindow::ShowSortArrow(QHeaderView* header, int column, bool descending)
{
    if (header == nullptr)
        return;
    header->setSortIndicatorShown(true);
    // The header draws its "ascending" order as an arrow pointing down; the
    // list wants the arrow up for ascending and down for descending.
    header->setSortIndicator(column, descending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

} // namespace pyrovane::shell
