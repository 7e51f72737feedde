/*
 * Converts a list of videos one at a time and then authors the results as a DVD, driven by timers
 * and signals rather than one long call. Showing the window starts tmr_Start, which leads to
 * ConvertNext; each finished or failed conversion starts tmr_Process, which advances index_ and
 * calls ConvertNext again. Past the last source, a worker thread runs the authoring on a copy of
 * Memo1. closing_ turns away late signals on the window's side, while stopRequested_ tells the
 * worker to stop.
 */
#include "media/forms/frm_video.h"

#include "compilation/model/disc_capacity.h"
#include "media/video/dvd_authoring.h"
#include "media/video/dvd_encoder_options.h"
#include "shell/log_view.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pyrovane::vidorra {

namespace {

QString tr3(const char* section, const char* key, const char* def)
{
    return shell::Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}

constexpr qint64 MiB = 1048576;

QString wholeMiB(qint64 bytes, const QString& mb)
{
    return compilation::formatWholeUnits(bytes, MiB, QLocale()) + QLatin1Char(' ') + mb;
}

} // namespace

// Each part is padded to at least two digits and hours do not wrap: 3725 gives "01:02:05", 360000
// gives "100:00:00".
QString clockText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString convertedSizeText(qint64 bytes, const QString& mb, const QLocale& locale)
{
    // Exactly 1 MiB still counts as KB; 1572864 bytes is above it and gives 1.50 in MB.
    if (bytes <= MiB)
        return compilation::formatWholeUnits(bytes, 1024, locale) + QStringLiteral(" KB");
    return locale.toString(double(bytes) / double(MiB), 'f', 2) + QLatin1Char(' ') + mb;
}

// The estimate scales the time spent by total/current and takes off the time spent. With 10
// seconds gone and 25 of 100 converted, 100 / 25 * 10 - 10 leaves 30, shown as "00:00:30".
std::optional<QString> remainingTimeText(int fileSeconds, qint64 current, qint64 total)
{
    if (fileSeconds <= 5)
        return std::nullopt;
    // Also keeps the division below from dividing by zero.
    if (current < 1)
        return QStringLiteral("N/A");
    const double n = fileSeconds;
    return clockText(std::llround(double(total) / double(current) * n - n));
}

Tfrm_Video::Tfrm_Video(shell::ToolMainWindow& main, const QStringList& sources, int intPal,
                       const QString& workFolder)
    : QDialog(&main), main_(main), sources_(sources), intPal_(intPal), workFolder_(workFolder)
{
    setObjectName(QStringLiteral("frm_Video"));
    setWindowTitle(QStringLiteral("Saving..."));
    setFixedSize(420, 170);
    lbl_File = new QLabel(QStringLiteral("Saving video..."), this);
    lbl_File->setObjectName(QStringLiteral("lbl_File"));
    prg_Process = new QProgressBar(this);
    prg_Process->setRange(0, 100);
    prg_Process->setTextVisible(false);
    lbl_Percent = new QLabel(QStringLiteral("0%"), this);
    lbl_FPS = new QLabel(this);
    lbl_FPS->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_TimeElapsed = new QLabel(this);
    lbl_ElapsedValue = new QLabel(QStringLiteral("00:00:00"), this);
    lbl_TimeRemaining = new QLabel(this);
    lbl_RemainingValue = new QLabel(this);
    lbl_RemainingValue->setObjectName(QStringLiteral("lbl_RemainingValue"));
    btn_Close = new QPushButton(this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_File);
    auto* bar = new QHBoxLayout;
    bar->addWidget(prg_Process, 1);
    bar->addWidget(lbl_Percent);
    layout->addLayout(bar);
    auto* times = new QGridLayout;
    times->addWidget(lbl_TimeElapsed, 0, 0);
    times->addWidget(lbl_ElapsedValue, 0, 1);
    times->addWidget(lbl_FPS, 0, 2);
    times->addWidget(lbl_TimeRemaining, 1, 0);
    times->addWidget(lbl_RemainingValue, 1, 1);
    times->setColumnStretch(2, 1);
    layout->addLayout(times);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Close);
    layout->addLayout(buttons);

    // The converter reports back through signals. Both end handlers log their result and then call
    // conversionEnded, so the queue moves on after a failure just as after a success.
    FFEncoder = new VideoConverter(this);
    connect(FFEncoder, &VideoConverter::progress, this, &Tfrm_Video::FFEncoderProgress);
    connect(FFEncoder, &VideoConverter::finished, this, [this](const QString& output) {
        // btn_CloseClick processes events after cancelling, so a result can still arrive then; it
        // must not restart the queue.
        if (closing_)
            return;
        prg_Process->setValue(100);
        lbl_Percent->setText(QStringLiteral("100%"));
        lbl_RemainingValue->setText(QStringLiteral("00:00:00"));
        main_.AddToLog(QFileInfo(output).fileName() + QStringLiteral("... OK (")
                           + wholeMiB(QFileInfo(output).size(), str_MB) + QLatin1Char(')'),
                       shell::clLogGreen);
        conversionEnded();
    });
    connect(FFEncoder, &VideoConverter::failed, this, [this](const QString& text) {
        if (closing_)
            return;
        sourceFailed(currentSource_, text);
        conversionEnded();
    });

    // tmr_Start and tmr_Process fire once per start, each handing over to the next step after 100
    // ms; tmr_Elapsed ticks every second until the conversions end or the window closes.
    tmr_Start = new QTimer(this);
    tmr_Start->setSingleShot(true);
    tmr_Start->setInterval(100);
    tmr_Elapsed = new QTimer(this);
    tmr_Elapsed->setInterval(1000);
    tmr_Process = new QTimer(this);
    tmr_Process->setSingleShot(true);
    tmr_Process->setInterval(100);
    connect(tmr_Start, &QTimer::timeout, this, &Tfrm_Video::tmr_StartTimer);
    connect(tmr_Elapsed, &QTimer::timeout, this, &Tfrm_Video::tmr_ElapsedTimer);
    connect(tmr_Process, &QTimer::timeout, this, &Tfrm_Video::tmr_ProcessTimer);
    connect(btn_Close, &QPushButton::clicked, this, &Tfrm_Video::btn_CloseClick);
}

// The encoder and the authoring thread both work with this object, so they are stopped and waited
// for before its members go. Destroying a QThread that is still running would abort the program.
Tfrm_Video::~Tfrm_Video()
{
    stopRequested_ = true;
    FFEncoder->cancel();
    FFEncoder->wait();
    if (thr_DVD != nullptr)
        thr_DVD->wait();
}

void Tfrm_Video::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; the flag keeps the job from starting twice.
    if (started_)
        return;
    started_ = true;
    // The texts are looked up before setCaptionFor and the log lines use them.
    str_Converting = tr3("v11.0", "Converting", "Converting");
    str_MB = tr3("Strings2", "MB", "MB");
    str_Calculation = tr3("v3.0", "Calculation", "calculation") + QStringLiteral("...");
    setCaptionFor(0);
    lbl_RemainingValue->setText(str_Calculation);
    lbl_TimeElapsed->setText(tr3("Strings", "Elapsed", "Time elapsed:"));
    lbl_TimeRemaining->setText(tr3("v3.0", "Remaining", "Time remaining:"));
    btn_Close->setText(tr3("Buttons", "Cancel", "Cancel"));
    QCoreApplication::processEvents();
    fileSeconds_ = shownSeconds_ = 0;
    QDir().mkpath(workFolder_);
    tmr_Elapsed->start();
    // The delay lets the window appear before the first conversion starts.
    tmr_Start->start();
}

// The index counts from 0, the caption from 1: index 0 of three sources shows [1/3].
void Tfrm_Video::setCaptionFor(int i)
{
    setWindowTitle(QStringLiteral("%1... [%2/%3]").arg(str_Converting).arg(i + 1).arg(sources_.size()));
}

void Tfrm_Video::tmr_StartTimer()
{
    tmr_Start->stop();
    QCoreApplication::processEvents();
    // The libraries are linked in; what can be missing are the encoders
    // and the muxer this conversion needs.
    const QString missing = VideoConverter::loadFailure();
    if (!missing.isEmpty()) {
        main_.AddToLog(missing, shell::clLogRed);
        bool_ConvertErr = true;
        // Set before the window closes, so that Cancel and late signals find the job already over.
        closing_ = true;
        tmr_Elapsed->stop();
        done(QDialog::Rejected);
        return;
    }
    ConvertNext(index_);
}

// Starts the conversion of source i and returns at once; tmr_ProcessTimer calls it again for the
// next one. The loop turns only for missing sources, which need no wait. When none are left it
// starts the authoring instead.
void Tfrm_Video::ConvertNext(int i)
{
    for (;;) {
        if (closing_)
            return;
        if (i >= sources_.size()) {
            tmr_Elapsed->stop();
            main_.AddToLog(tr3("Messages", "Prepare", "Preparing DVD table of contents"));
            QCoreApplication::processEvents();
            // The worker gets its own copy of the title list, so it never reads Memo1 while the
            // window's thread may use it.
            thr_DVD = QThread::create([this, titles = Memo1] { thr_DVDExecute(titles); });
            thr_DVD->setParent(this);
            // With this window as context, the handler runs in the window's thread, where accept()
            // may be called. After a cancel btn_CloseClick closes the window itself.
            connect(thr_DVD, &QThread::finished, this, [this] {
                if (!closing_) {
                    closing_ = true;
                    accept();
                }
            });
            thr_DVD->start();
            return;
        }
        // Time and durations are counted per file; leftovers from the previous one would spoil the
        // first estimate.
        fileSeconds_ = 0;
        totalDuration_ = currentDuration_ = 0;
        lbl_RemainingValue->setText(str_Calculation);
        const QString source = sources_[i];
        if (QFileInfo(source).isFile()) {
            setCaptionFor(i);
            lbl_File->setText(QFileInfo(source).fileName());
            // Outputs are numbered by source position, not by success: if the second of three
            // sources is missing, the files are numbered 1 and 3.
            ConvertFile(source, VideoConverter::outputPath(workFolder_, i + 1));
            return;
        }
        // A source gone since it was added gives no title, and the disc
        // would lack it: the job must not end as a success.
        sourceFailed(source, tr3("v17.7", "FileMissing", "The file does not exist."));
        // index_ follows i past the missing source, because tmr_ProcessTimer later counts on from
        // index_.
        index_ = ++i;
        QCoreApplication::processEvents();
    }
}

// Marks the whole job as faulty, though the queue goes on. Nothing here clears the flag again, so
// one bad source is enough.
void Tfrm_Video::sourceFailed(const QString& source, const QString& reason)
{
    bool_ConvertErr = true;
    main_.AddToLog(QStringLiteral("Loading file... ") + QDir::toNativeSeparators(source) + QStringLiteral(" - ")
                       + reason,
                   shell::clLogRed);
}

void Tfrm_Video::ConvertFile(const QString& source, const QString& output)
{
    prg_Process->setMaximum(100);
    prg_Process->setValue(0);
    lbl_Percent->setText(QStringLiteral("0%"));
    lbl_FPS->clear();
    currentOutput_.clear();
    currentSource_ = source;
    main_.AddToLog(str_Converting + QStringLiteral("... ") + QFileInfo(source).fileName() + QStringLiteral(" (")
                   + wholeMiB(QFileInfo(source).size(), str_MB) + QLatin1Char(')'));
    // Remembered before the encoder starts, as tmr_ProcessTimer looks for this file once the
    // conversion has ended.
    currentOutput_ = output;
    QCoreApplication::processEvents();
    FFEncoder->start(source, output, dvdEncoderOptions(intPal_));
}

void Tfrm_Video::FFEncoderProgress(qint64 bytes, qint64 current, qint64 total)
{
    if (closing_)
        return;
    totalDuration_ = total;
    currentDuration_ = current;
    // Without a known total the bar stays where it is. At current == total it also waits, since
    // 100% is shown only by the finished handler.
    if (total > 0 && current < total) {
        // Multiplied before dividing, in 64 bits, so that the share is not cut to 0: 30 of 120
        // gives 25.
        const int percent = int(current * 100 / total);
        prg_Process->setValue(percent);
        lbl_Percent->setText(QString::number(percent) + QLatin1Char('%'));
    }
    lbl_FPS->setText(convertedSizeText(bytes, str_MB));
}

// Goes through a timer, so the converter's signal handler returns before the converter is started
// again.
void Tfrm_Video::conversionEnded()
{
    tmr_Process->start();
}

void Tfrm_Video::tmr_ProcessTimer()
{
    tmr_Process->stop();
    if (closing_)
        return;
    ++index_;
    // Only a file that exists becomes a title; a conversion that left no output is passed over.
    if (!currentOutput_.isEmpty() && QFileInfo(currentOutput_).isFile())
        Memo1 << currentOutput_;
    QCoreApplication::processEvents();
    ConvertNext(index_);
}

// Keeps two counts: fileSeconds_ restarts with each source and feeds the estimate, shownSeconds_
// runs on over all conversions. In a file's first five seconds no estimate comes back and the
// label keeps its text.
void Tfrm_Video::tmr_ElapsedTimer()
{
    ++fileSeconds_;
    ++shownSeconds_;
    lbl_ElapsedValue->setText(clockText(shownSeconds_));
    if (const auto remaining = remainingTimeText(fileSeconds_, currentDuration_, totalDuration_))
        lbl_RemainingValue->setText(*remaining);
}

// Runs on the worker thread. The description is written first because both dvdauthor runs read it.
void Tfrm_Video::thr_DVDExecute(QStringList titles)
{
    const QString description = QDir(workFolder_).filePath(QStringLiteral("dvd.xml"));
    // The error is caught here because an exception leaving the thread's function would end the
    // program.
    try {
        WriteDvdAuthorXml(description, QDir::cleanPath(workFolder_), titles);
    } catch (const DvdAuthoringError& e) {
        main_.AddToLog(shell::timedLogLine(e.text()), shell::clLogRed);
        return;
    }
    // The titles are written first, the table of contents second, since it describes titles
    // already in the folder. A failed or cancelled first run leaves out the second.
    for (const bool tableOfContents : {false, true}) {
        // The run gets the address of the atomic flag, so a cancel set by the window's thread can
        // reach it while it works.
        const DvdAuthorRun run = RunDvdAuthor(description, tableOfContents, intPal_, &stopRequested_);
        if (run.outcome == DvdAuthorRun::Cancelled)
            return;
        if (!run.ok()) {
            main_.AddToLog(shell::timedLogLine(run.error), shell::clLogRed);
            return;
        }
    }
}

void Tfrm_Video::btn_CloseClick()
{
    if (closing_)
        return;
    // Set before anything else: a second Cancel, a late signal or a timer then returns at once.
    closing_ = true;
    bool_ConvertErr = true;
    main_.AddToLog(shell::timedLogLine(tr3("Captions4", "Cancelled", "Operation cancelled by user")),
                   shell::clLogRed);
    tmr_Start->stop();
    tmr_Process->stop();
    tmr_Elapsed->stop();
    // The encoder and dvdauthor are stopped and waited for: nothing may
    // still write into the work folder once the window has gone.
    stopRequested_ = true;
    FFEncoder->cancel();
    FFEncoder->wait();
    if (thr_DVD != nullptr)
        thr_DVD->wait();
    QCoreApplication::processEvents();
    // done() is called directly because reject() is overridden to come back here, where closing_
    // would make it return without closing the window.
    done(QDialog::Rejected);
}

void Tfrm_Video::reject()
{
    // Escape and the close box are Cancel.
    btn_CloseClick();
}

} // namespace pyrovane::vidorra
