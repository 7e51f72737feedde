#pragma once

// The conversion window: converts the compilation's videos one after the
// other into DVD MPEG-2 files (dvd1.mpg, dvd2.mpg, ...) of the work folder,
// shows the progress and times, writes its lines into the main window's
// log, then authors the converted files into a VIDEO_TS folder with
// dvdauthor on its worker thread and closes when that has ended.
//
// Every source that cannot be converted (missing, refused, failed) gets a
// red line naming it and sets the conversion error; the queue goes on. Cancel
// (also Escape and the close box) stops the running conversion or dvdauthor
// and waits for it before the window closes.

#include "media/video/video_converter.h"

#include <QDialog>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace pyrovane::shell {
class ToolMainWindow;
}

namespace pyrovane::vidorra {

// "hh:nn:ss" of a number of seconds (0 below 0).
QString clockText(qint64 seconds);
// The output size as lbl_FPS shows it: up to 1 MiB in KB ("1,024 KB"),
// above in MB with two decimals ("1.00 MB").
QString convertedSizeText(qint64 bytes, const QString& mb, const QLocale& locale = QLocale());
// The remaining time after `fileSeconds` of the current file: nothing in
// its first five seconds, "N/A" while no duration was reported, else the
// estimate from the share converted so far.
std::optional<QString> remainingTimeText(int fileSeconds, qint64 currentDuration, qint64 totalDuration);

class Tfrm_Video : public QDialog {
    Q_OBJECT
public:
    // `workFolder` receives the converted files, dvd.xml and VIDEO_TS.
    Tfrm_Video(shell::ToolMainWindow& main, const QStringList& sources, int intPal, const QString& workFolder);
    ~Tfrm_Video() override;

    // Set when a source was not converted or the job was cancelled.
    bool bool_ConvertErr = false;
    // The converted files, in conversion order (the authoring's titles).
    QStringList Memo1;

    QLabel* lbl_File = nullptr;
    QProgressBar* prg_Process = nullptr;
    QLabel* lbl_Percent = nullptr;
    QLabel* lbl_FPS = nullptr;
    QLabel* lbl_TimeElapsed = nullptr;
    QLabel* lbl_ElapsedValue = nullptr;
    QLabel* lbl_TimeRemaining = nullptr;
    QLabel* lbl_RemainingValue = nullptr;
    QPushButton* btn_Close = nullptr;
    QTimer* tmr_Start = nullptr;
    QTimer* tmr_Elapsed = nullptr;
    QTimer* tmr_Process = nullptr;
    VideoConverter* FFEncoder = nullptr;

    // The index of the source converted now (the number of sources once
    // the authoring runs).
    int sourceIndex() const { return index_; }
    bool authoring() const { return thr_DVD != nullptr; }

    void btn_CloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void tmr_StartTimer();
    void ConvertNext(int i);
    void ConvertFile(const QString& source, const QString& output);
    void FFEncoderProgress(qint64 bytes, qint64 current, qint64 total);
    void conversionEnded();
    void sourceFailed(const QString& source, const QString& reason);
    void tmr_ProcessTimer();
    void tmr_ElapsedTimer();
    void thr_DVDExecute(QStringList titles);
    void setCaptionFor(int i);

    shell::ToolMainWindow& main_;
    QStringList sources_;
    int intPal_ = 0;
    QString workFolder_;
    int index_ = 0;
    int fileSeconds_ = 0;
    int shownSeconds_ = 0;
    qint64 totalDuration_ = 0;
    qint64 currentDuration_ = 0;
    QString currentOutput_;
    QString currentSource_;
    QString str_Converting, str_MB, str_Calculation;
    bool started_ = false;
    bool closing_ = false;
    QThread* thr_DVD = nullptr;
    std::atomic<bool> stopRequested_{false};
};

} // namespace pyrovane::vidorra
