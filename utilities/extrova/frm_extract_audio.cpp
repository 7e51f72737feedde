/*
 * Extracts the rows of the main window's list one after another, with a progress dialog over them.
 * advance() walks the rows and starts an engine job for a covered one, then returns to the event
 * loop; jobDone() moves to the next row and calls advance() again. The disabled Cancel button
 * doubles as the cancelled flag, jobRunning_ tells whether an engine job is pending, and complete_
 * drops to false once a row is declined, fails or is cancelled. Every ending goes through
 * finish(), which closes the dialog only when no job is running.
 */
#include "utilities/extrova/frm_extract_audio.h"

#include "engine/burn_engine.h"
#include "shell/progress_display.h"
#include "shell/task_progress.h"
#include "utilities/extrova/extrova_main.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace pyrovane::extrova {

using utilities::tr3;
namespace fsys = std::filesystem;

namespace {

// Looks at the entry itself and does not follow links, so a dangling symbolic link counts as
// existing. An entry whose status cannot be read counts as absent.
bool exists(const QString& path)
{
    std::error_code ec;
    return fsys::exists(fsys::symlink_status(path.toStdString(), ec));
}

// Whether the folder lists an item spelt exactly `name`.
bool listsExactly(const fsys::path& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return true; // cannot tell: take what the lookup found
    bool found = false;
    while (const dirent* e = ::readdir(dir))
        if (name == e->d_name) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

} // namespace

// Puts a number before the last suffix: "song.wav" gives "song(1).wav", then "song(2).wav", and
// "a.tar.gz" gives "a.tar(1).gz". The name itself is not tested, so callers check first that it is
// taken. When all 100000 candidates exist, the name comes back unchanged.
QString MakeUniqueFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString folder = info.path() + QLatin1Char('/');
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.fileName().left(info.fileName().size() - suffix.size());
    for (int n = 1; n <= 100000; ++n) {
        const QString candidate = folder + base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + suffix;
        if (!exists(candidate))
            return candidate;
    }
    return fileName;
}

// A file system that ignores case finds "readme.txt" when asked for "README.TXT", so a hit counts
// only if the folder lists that exact spelling. The folder is read only after a hit. lstat does
// not follow links, so a link to a folder is Other, not Folder.
TargetKind targetKind(const fsys::path& folder, const QString& name)
{
    const std::string local = name.toStdString();
    struct stat st {};
    if (::lstat((folder / local).c_str(), &st) != 0)
        return TargetKind::None;
    if (!listsExactly(folder, local))
        return TargetKind::None;
    return S_ISDIR(st.st_mode) ? TargetKind::Folder : TargetKind::Other;
}

Tfrm_ExtractAudio::Tfrm_ExtractAudio(Tfrm_Main* main, const QString& path, bool extractAll)
    : QDialog(main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Path(path),
      bool_ExtractAll(extractAll), main_(main)
{
    setObjectName(QStringLiteral("frm_ExtractAudio"));
    setModal(true);
    setFixedSize(409, 199);
    lbl_Extract = new QLabel(QStringLiteral("Extracting..."), this);
    lbl_Extract->setObjectName(QStringLiteral("lbl_Extract"));
    lbl_Percent = new QLabel(QStringLiteral("0%"), this);
    lbl_Percent->setObjectName(QStringLiteral("lbl_Percent"));
    lbl_Percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prg_Extract = new QProgressBar(this);
    prg_Extract->setObjectName(QStringLiteral("prg_Extract"));
    prg_Extract->setRange(0, 100);
    prg_Extract->setValue(0);
    prg_Extract->setTextVisible(false);
    lbl_Total = new QLabel(this);
    lbl_Of = new QLabel(this);
    lbl_Of->setObjectName(QStringLiteral("lbl_Of"));
    lbl_Of->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prg_Total = new QProgressBar(this);
    prg_Total->setObjectName(QStringLiteral("prg_Total"));
    prg_Total->setTextVisible(false);
    prg_Total->setValue(0);
    lbl_Elapsed = new QLabel(this);
    lbl_Elapsed->setObjectName(QStringLiteral("lbl_Elapsed"));
    btn_Cancel = new QPushButton(this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_ExtractAudio::btn_CancelClick);

    auto* grid = new QGridLayout(this);
    grid->addWidget(lbl_Extract, 0, 0);
    grid->addWidget(lbl_Percent, 0, 1);
    grid->addWidget(prg_Extract, 1, 0, 1, 2);
    grid->addWidget(lbl_Total, 2, 0);
    grid->addWidget(lbl_Of, 2, 1);
    grid->addWidget(prg_Total, 3, 0, 1, 2);
    grid->addWidget(lbl_Elapsed, 4, 0);
    grid->addWidget(btn_Cancel, 4, 1, Qt::AlignRight);

    tmr_ExtractData = new QTimer(this);
    tmr_ExtractData->setSingleShot(true);
    // The short delay lets showEvent return before the first row starts, as extraction may open
    // message boxes.
    tmr_ExtractData->setInterval(10);
    tmr_Elapsed = new QTimer(this);
    tmr_Elapsed->setInterval(1000);
    tmr_Done = new QTimer(this);
    tmr_Done->setInterval(100);
    connect(tmr_ExtractData, &QTimer::timeout, this, [this] {
        setWindowTitle(tr3("v3.0", "SaveDataCaption", "Saving data..."));
        StartExtraction();
    });
    connect(tmr_Elapsed, &QTimer::timeout, this, [this] {
        ++time_elapsed;
        lbl_Elapsed->setText(str_Elapsed + QStringLiteral("  ") + shell::formatClock(time_elapsed));
    });
    connect(tmr_Done, &QTimer::timeout, this, &Tfrm_ExtractAudio::tmr_DoneTimer);
}

Tfrm_ExtractAudio::~Tfrm_ExtractAudio() = default;

void Tfrm_ExtractAudio::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for example after being hidden; only the first show
    // starts the extraction.
    if (started_)
        return;
    started_ = true;
    time_elapsed = 0;
    str_Of = tr3("Strings", "Of", "of");
    lbl_Total->setText(tr3("v11.0", "Total", "Total:"));
    btn_Cancel->setText(tr3("Buttons", "Cancel", "Cancel"));
    str_Elapsed = tr3("Strings", "Elapsed", "Time elapsed:");
    lbl_Elapsed->setText(str_Elapsed + QStringLiteral(" 00:00:00"));
    if (main_->prg_Win7) {
        main_->prg_Win7->setStyle(shell::TTaskBarProgressStyle::tbpsNormal);
        main_->prg_Win7->setVisible(true);
    }
    textFileExists = tr3("Messages2", "FileExists", "File with following name already exists:");
    textFolderExists = tr3("Messages2", "FolderExists", "Folder with following name already exists.");
    textOverwrite = tr3("v8.0", "Overwrite", "Overwrite?");
    tmr_Elapsed->start();
    tmr_ExtractData->start();
}

bool Tfrm_ExtractAudio::covered(int i) const { return bool_ExtractAll || main_->isRowSelected(i); }

void Tfrm_ExtractAudio::StartExtraction()
{
    total_ = bool_ExtractAll ? main_->rowCount() : main_->selectedRowCount();
    // A range of 0 to 0 would turn the bar into a busy indicator, hence the minimum of 1. Each row
    // is worth 100 units, so its percentage can be added directly.
    prg_Total->setRange(0, std::max(1, total_ * 100));
    if (main_->prg_Win7)
        main_->prg_Win7->setMax(total_ * 100);
    // IX is the zero-based index of the row in progress and int_aX its one-based number for
    // display; countRow raises both before use.
    IX = -1;
    int_aX = 0;
    int_CurrentFile = 0;
    advance();
}

// Rows that are passed over are handled in this loop, not by recursion, so a long list with few
// selected rows does not deepen the stack. The method returns once a job has started, and
// jobDone() calls it again for the next row.
void Tfrm_ExtractAudio::advance()
{
    while (!finished_) {
        if (!btn_Cancel->isEnabled() || int_CurrentFile >= main_->rowCount()) {
            finish();
            return;
        }
        const RowStep step = main_->IsSonarel ? ExtractAudioTrack(int_CurrentFile) : ExtractDataItem(int_CurrentFile);
        if (step == RowStep::Started) {
            // From here on progress() and jobDone() accept the engine's events; both ignore them
            // while no job is marked as running.
            jobRunning_ = true;
            tmr_Done->start();
            return;
        }
        if (step == RowStep::End) {
            finish();
            return;
        }
        ++int_CurrentFile;
    }
}

// Counts a row as begun and resets the display for it. The counters advance even when the repaint
// is skipped, so the next row shown has the right number.
void Tfrm_ExtractAudio::countRow(const QString& name)
{
    ++IX;
    ++int_aX;
    // Rows of small files end within microseconds: the dialog shows the
    // first and the last row and one every few dozen milliseconds between
    // them, instead of painting itself anew for every row.
    if (int_aX > 1 && int_aX < total_ && shown_.isValid() && shown_.elapsed() < kShowEveryMs)
        return;
    shown_.start();
    lbl_Of->setText(QString::number(int_aX) + QLatin1Char(' ') + str_Of + QLatin1Char(' ') + QString::number(total_));
    lbl_Extract->setText(name);
    prg_Extract->setValue(0);
    lbl_Percent->setText(QStringLiteral("0%"));
    // Rows before this one count in full: the third row has IX 2 and starts the total bar at 200.
    prg_Total->setValue(std::min(prg_Total->maximum(), std::max(0, IX) * 100));
}

void Tfrm_ExtractAudio::failed(const QString& text)
{
    complete_ = false;
    if (main_->prg_Win7)
        main_->prg_Win7->setStyle(shell::TTaskBarProgressStyle::tbpsError);
    main_->showBox(this, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

// Starts the import of one file or folder, asking first when the target name is taken. Passed
// leads to the next row, Started waits for the engine, End stops the whole extraction.
// TrackExtracted goes to false here and must return to true on each way out that starts no job.
Tfrm_ExtractAudio::RowStep Tfrm_ExtractAudio::ExtractDataItem(int i)
{
    const ImageItemRow& r = main_->row(i);
    if (r.isParent() || !covered(i))
        return RowStep::Passed;
    main_->TrackExtracted = false;
    const QString name = lastName(r.sub[5]);
    const QString source = r.sub[5];
    // Counted before the question, so a declined row still takes its place in the "n of total"
    // display.
    countRow(name);
    // The check and the question use the engine's local form of the name, which may differ from
    // the name in the image.
    const QString local = engine::TBurnEngine::LocalFileName(name);
    const TargetKind kind = targetKind(Path.toStdString(), local);
    if (kind != TargetKind::None) {
        const QString text = (kind == TargetKind::Folder ? textFolderExists : textFileExists) + QStringLiteral("\n\n\"")
            + local + QStringLiteral("\"\n\n") + textOverwrite;
        // An unattended run gets No as its answer, so existing items are kept and the extraction
        // counts as incomplete.
        QMessageBox::StandardButton answer = static_cast<QMessageBox::StandardButton>(main_->showBox(
            this, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No));
        if (answer == QMessageBox::No) {
            // The existing item stays as it was: this row is not extracted.
            complete_ = false;
            main_->TrackExtracted = true;
            return RowStep::Passed;
        }
        if (answer != QMessageBox::Yes) {
            complete_ = false;
            main_->TrackExtracted = true;
            // Disabling the button marks the run as cancelled without an Abort, since no job has
            // been started for this row.
            btn_Cancel->setEnabled(false);
            return RowStep::End;
        }
    }
    engine::TBurnEngine& sdk = *main_->sdk_Burner;
    if (!sdk.ImportFile(source, Path)) {
        // The code is taken right after the failed call, before the message box can run an event
        // loop.
        const int code = sdk.LastError();
        main_->TrackExtracted = true;
        failed(tr3("v3.0", "NoSaveData", qPrintable(QStringLiteral("Unable to save data (error %1).").arg(code)))
               + (main_->unattended() ? QStringLiteral(" ") + sdk.LastErrorText() : QString()));
        return RowStep::End;
    }
    return RowStep::Started;
}

// Starts saving one track as a WAVE file. Unlike data items, a taken name raises no question: the
// track is written under a numbered name beside the existing file.
Tfrm_ExtractAudio::RowStep Tfrm_ExtractAudio::ExtractAudioTrack(int i)
{
    const ImageItemRow& r = main_->row(i);
    if (!covered(i))
        return RowStep::Passed;
    main_->TrackExtracted = false;
    QString target = Path;
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    target += r.caption;
    if (exists(target))
        target = MakeUniqueFileName(target);
    // Shows the name actually used, which may carry the added number.
    countRow(QFileInfo(target).fileName());
    engine::TBurnEngine& sdk = *main_->sdk_Burner;
    if (!sdk.SaveTrackToFile(sdk.ReadDevice(), r.track, target, engine::ffWave)) {
        const int code = sdk.LastError();
        main_->TrackExtracted = true;
        failed(tr3("v3.0", "NoSaveTrack", qPrintable(QStringLiteral("Unable to save track (error %1).").arg(code)))
               + (main_->unattended() ? QStringLiteral(" ") + sdk.LastErrorText() : QString()));
        return RowStep::End;
    }
    return RowStep::Started;
}

// Shows the running row's percentage and adds it to the rows before it: 40 percent of the third
// row puts the total at 40 + 2 * 100 = 240. Updates closer together than kShowEveryMs are dropped,
// on the same clock that countRow uses.
void Tfrm_ExtractAudio::progress(float percent)
{
    if (!jobRunning_)
        return;
    // The cast drops the fraction, so 99.9 shows as 99; the clamp keeps the value within the bar's
    // range.
    const int position = std::clamp(static_cast<int>(percent), 0, 100);
    if (shown_.isValid() && shown_.elapsed() < kShowEveryMs)
        return;
    shown_.start();
    prg_Extract->setValue(position);
    lbl_Percent->setText(QString::number(position) + QLatin1Char('%'));
    prg_Total->setValue(std::min(prg_Total->maximum(), position + IX * 100));
    if (main_->prg_Win7)
        main_->prg_Win7->setProgress(prg_Total->value());
}

void Tfrm_ExtractAudio::jobDone()
{
    if (!jobRunning_)
        return;
    // Cleared before anything below, because finish() would otherwise take the job as still
    // running and ask for a cancel instead of closing.
    jobRunning_ = false;
    tmr_Done->stop();
    const engine::TBurnEngine& sdk = *main_->sdk_Burner;
    // A job that ends in a failure is one: the row was not extracted, and
    // no further row follows.
    if (sdk.LastError() != 0 && btn_Cancel->isEnabled()) {
        const int code = sdk.LastError();
        const QString text = main_->IsSonarel
            ? tr3("v3.0", "NoSaveTrack", qPrintable(QStringLiteral("Unable to save track (error %1).").arg(code)))
            : tr3("v3.0", "NoSaveData", qPrintable(QStringLiteral("Unable to save data (error %1).").arg(code)));
        failed(text + (main_->unattended() ? QStringLiteral(" ") + sdk.LastErrorText() : QString()));
        finish();
        return;
    }
    // Reached with an error only after Cancel: no box is shown, and advance() then sees the
    // disabled button and finishes.
    if (sdk.LastError() != 0)
        complete_ = false;
    ++int_CurrentFile;
    // The next row starts at once: the engine's job-done event is its last
    // word on the job, so its handler may start the next one.
    advance();
}

void Tfrm_ExtractAudio::tmr_DoneTimer()
{
    // The job-done event moves on to the next row; this only notices a
    // Cancel whose job has already ended.
    if (!btn_Cancel->isEnabled() && main_->TrackExtracted) {
        tmr_Done->stop();
        finish();
    }
}

void Tfrm_ExtractAudio::btn_CancelClick()
{
    if (!btn_Cancel->isEnabled())
        return;
    complete_ = false;
    // Disabled before Abort, so that a job-done event arriving from here on is treated as a cancel
    // and not as a failure. It also turns a second press into a no-op.
    btn_Cancel->setEnabled(false);
    main_->sdk_Burner->Abort();
    QCoreApplication::processEvents();
}

void Tfrm_ExtractAudio::finish()
{
    if (finished_)
        return;
    // A job still running ends first: its temporary file goes with it.
    if (jobRunning_) {
        btn_CancelClick();
        return;
    }
    // Set before accept(), since closeEvent() ignores a close while this is false.
    finished_ = true;
    tmr_Done->stop();
    tmr_Elapsed->stop();
    if (main_->prg_Win7) {
        main_->prg_Win7->setProgress(0);
        main_->prg_Win7->setVisible(false);
    }
    // A cancelled or failed run is accepted too, so the dialog's result does not tell success;
    // complete_ does.
    accept();
}

void Tfrm_ExtractAudio::reject()
{
    // Escape presses Cancel; the dialog closes when the job has ended.
    btn_CancelClick();
    // Tested after the cancel, whose event processing may already have ended the job. If that
    // closed the dialog, finish() returns at once.
    if (!jobRunning_)
        finish();
}

void Tfrm_ExtractAudio::closeEvent(QCloseEvent* event)
{
    // A close request before the end acts as Cancel, and the window stays open until finish()
    // closes it.
    if (!finished_) {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace pyrovane::extrova
