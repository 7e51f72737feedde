/*
 * Plays CD audio through a QAudioSink in push mode: start() opens the sink on the device picked at
 * construction, write() hands it as many whole sample frames as it has room for, and wait() lets
 * Qt's events run between writes. The byte count and the start time tell drained() when the sound
 * can have been heard in full. The QIODevice belongs to the sink, so both are set and dropped
 * together, and write() takes nothing while there is none. stop() may come at any time, also
 * twice.
 */
#include "engine/audio/qt_audio_output.h"

#include "engine/audio/cd_sectors.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>

namespace pyrovane::engine::audio {

namespace {

QAudioFormat cdAudioFormat()
{
    QAudioFormat format;
    format.setSampleRate(kCdSampleRate);
    format.setChannelCount(kCdChannels);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

std::string sinkErrorText(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return "the device cannot be opened";
    case QAudio::IOError:
        return "the device stopped taking data";
    case QAudio::FatalError:
        return "the device is not available";
    default:
        return "unknown error";
    }
}

// Errors after which the sink plays no more. An underrun is not among them: a sink that ran short
// of data goes on with the next write.
bool brokenSink(QAudio::Error error)
{
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

} // namespace

QtAudioOutput::QtAudioOutput() : device_(QMediaDevices::defaultAudioOutput()) {}

QtAudioOutput::~QtAudioOutput()
{
    stop();
}

bool QtAudioOutput::start(AudioError& error)
{
    if (device_.isNull()) {
        error = {AudioFailure::noOutputDevice, "No audio output device"};
        return false;
    }
    QAudioFormat format = cdAudioFormat();
    if (!device_.isFormatSupported(format)) {
        error = {AudioFailure::outputFailed,
                 "The audio output \"" + device_.description().toStdString() + "\" does not play CD audio"};
        return false;
    }
    sink_ = std::make_unique<QAudioSink>(device_, format);
    io_ = sink_->start();
    // The sink can hand out a device and still have failed to open, so its error counts too. The
    // text is built before the reset because it asks the sink for that error.
    if (!io_ || brokenSink(sink_->error())) {
        error = {AudioFailure::outputFailed, "The audio output \"" + device_.description().toStdString() +
                                                 "\" cannot start: " + sinkErrorText(sink_->error())};
        sink_.reset();
        io_ = nullptr;
        return false;
    }
    started_ = std::chrono::steady_clock::now();
    written_ = 0;
    return true;
}

size_t QtAudioOutput::write(const uint8_t* data, size_t size)
{
    if (!io_)
        return 0;
    qsizetype room = sink_->bytesFree();
    size_t n = std::min(size, static_cast<size_t>(std::max<qsizetype>(room, 0)));
    // A sample frame is never split between two writes: with room for 1,027 bytes, 1,024 are
    // written.
    n -= n % kCdFrameBytes;
    if (n == 0)
        return 0;
    qint64 written = io_->write(reinterpret_cast<const char*>(data), static_cast<qint64>(n));
    if (written <= 0)
        return 0;
    written_ += static_cast<uint64_t>(written);
    return static_cast<size_t>(written);
}

void QtAudioOutput::wait(std::chrono::milliseconds timeout)
{
    // The sink's timers and state changes are events of this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(timeout.count()));
    // processEvents() returns as soon as nothing is pending, so the sleep makes the actual pause.
    // With many events the call can take up to about twice the timeout.
    QThread::msleep(static_cast<unsigned long>(timeout.count()));
}

bool QtAudioOutput::drained()
{
    if (!sink_ || written_ == 0)
        return true;
    // The sink's state follows the sound server with a delay (it can still
    // say idle right after the first write), so the clock decides first:
    // nothing is played sooner than its own length after the start.
    auto playedFor = std::chrono::steady_clock::now() - started_;
    // 44,100 frames of 4 bytes are 176,400 bytes a second: 352,800 bytes written last 2,000,000
    // microseconds.
    auto length = std::chrono::microseconds(written_ * 1'000'000 / (kCdSampleRate * kCdFrameBytes));
    if (playedFor < length)
        return false;
    // A sink that never reports idle does not keep the player forever.
    auto buffered = std::chrono::microseconds(static_cast<uint64_t>(std::max<qsizetype>(sink_->bufferSize(), 0)) *
                                              1'000'000 / (kCdSampleRate * kCdFrameBytes));
    return sink_->state() != QAudio::ActiveState || playedFor > length + buffered + std::chrono::seconds(3);
}

bool QtAudioOutput::failed(AudioError& error)
{
    if (!sink_ || !brokenSink(sink_->error()))
        return false;
    error = {AudioFailure::outputFailed,
             "The audio output \"" + device_.description().toStdString() + "\" failed: " + sinkErrorText(sink_->error())};
    return true;
}

void QtAudioOutput::stop()
{
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    io_ = nullptr;
}

} // namespace pyrovane::engine::audio
