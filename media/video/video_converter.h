#pragma once

// Converts one video at a time into a DVD MPEG-2 program stream with
// FFmpeg's libraries (libavformat, libavcodec, libswscale, libswresample,
// libavfilter), on a worker thread of the lowest priority.
//
// Every start ends with exactly one of finished, failed or cancelled; the
// signals are queued to the thread the converter lives on, and the worker
// has ended when they arrive, so a handler may start the next source at
// once. progress comes at most twice a second before that. The output is
// written under a temporary name and renamed when complete: a failed or
// cancelled conversion leaves no file at the output path.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace pyrovane::vidorra {

class VideoConverter : public QObject {
    Q_OBJECT
public:
    explicit VideoConverter(QObject* parent = nullptr);
    // Stops a running conversion and waits for its worker.
    ~VideoConverter() override;

    // Empty when the encoders the DVD options need (mpeg2video, ac3) and
    // the "dvd" muxer are there; otherwise the reason, for the log.
    static QString loadFailure();

    // The output file of the n-th source (1-based) in the work folder:
    // folder + "/dvd" + n + ".mpg".
    static QString outputPath(const QString& workFolder, int number);

    // Starts converting `source` into `output` with an option string of
    // dvdEncoderOptions. False (and no signal) while a conversion runs.
    bool start(const QString& source, const QString& output, const QString& options);
    // Starts the n-th source of a DVD mode into its file of the work folder.
    bool start(const QString& source, const QString& workFolder, int number, int intPal);

    // Asks the running conversion to stop; it ends with cancelled.
    void cancel();
    bool isRunning() const { return running_; }
    // Waits until the worker has ended (the end signal is still delivered
    // by the event loop).
    void wait();

signals:
    // Bytes written so far; the current and total duration in microseconds
    // (the total is 0 when the source does not tell it).
    void progress(qint64 outputBytes, qint64 currentDuration, qint64 totalDuration);
    void finished(const QString& output);
    void failed(const QString& text);
    void cancelled();

private:
    struct Job;
    void jobEnded(int outcome, const QString& text);

    std::unique_ptr<QThread> thread_;
    std::shared_ptr<Job> job_;
    bool running_ = false;
};

} // namespace pyrovane::vidorra
