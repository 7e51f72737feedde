/*
 * Plays one file at a time on a thread of its own. play() makes the output on the caller's thread,
 * hands it to the new thread and blocks until run() reports through a promise whether the first
 * piece decoded and the output started. From then on run() alone moves samples from decoder to
 * output, sharing with its callers just two atomic flags and the error behind its mutex. thread_
 * has no lock, so play() and stop() must not overlap.
 */
#include "engine/audio/audio_preview.h"

#include "engine/audio/cd_audio_decoder.h"
#include "engine/audio/qt_audio_output.h"

#include <QThread>

#include <future>
#include <span>

namespace pyrovane::engine::audio {

namespace {

// How long the player sleeps while the output is full or still playing: short
// enough that stop() returns at once, long enough to cost nothing.
constexpr std::chrono::milliseconds kOutputPoll{10};

} // namespace

AudioPreview::AudioPreview(AudioOutputFactory factory) : factory_(std::move(factory)) {}

AudioPreview::~AudioPreview()
{
    stop();
}

bool AudioPreview::play(const std::filesystem::path& file)
{
    stop();
    setError({});
    std::unique_ptr<AudioOutput> output = factory_ ? factory_() : std::make_unique<QtAudioOutput>();
    if (!output) {
        setError({AudioFailure::noOutputDevice, "No audio output device"});
        return false;
    }

    auto started = std::make_shared<std::promise<AudioError>>();
    std::future<AudioError> startup = started->get_future();
    // Captures are const inside this lambda, so a unique_ptr captured directly could not be moved
    // out; the shared holder can be emptied.
    auto handedOver = std::make_shared<std::unique_ptr<AudioOutput>>(std::move(output));
    // Set before the thread starts: a very short file may end, and run() clear the flag, before
    // play() returns.
    playing_ = true;
    thread_.reset(QThread::create([this, handedOver, started, file] {
        std::unique_ptr<AudioOutput> out = std::move(*handedOver);
        run(std::move(out), file, *started);
    }));
    thread_->start();

    AudioError error = startup.get();
    if (error.failed()) {
        thread_->wait();
        thread_.reset();
        playing_ = false;
        setError(error);
        return false;
    }
    return true;
}

void AudioPreview::run(std::unique_ptr<AudioOutput> output, const std::filesystem::path& file,
                       std::promise<AudioError>& started)
{
    // The first piece is decoded before the output starts, so that a file
    // that does not decode fails play() instead of playing nothing.
    CdAudioDecoder decoder;
    std::span<const uint8_t> piece;
    AudioError error;
    if (!decoder.open(file)) {
        error = decoder.error();
    } else {
        piece = decoder.next();
        if (piece.empty())
            error = decoder.error().failed()
                        ? decoder.error()
                        : AudioError{AudioFailure::undecodable, "\"" + file.string() + "\" holds no audio samples"};
    }
    if (!error.failed())
        output->start(error);
    if (error.failed()) {
        // The output is destroyed before play() wakes up and returns false.
        output.reset();
        started.set_value(error);
        return;
    }
    started.set_value({});

    while (!stopRequested_) {
        if (piece.empty()) {
            piece = decoder.next();
            if (piece.empty())
                break;
        }
        size_t taken = output->write(piece.data(), piece.size());
        // A nearly full output may take part of a piece: of 4096 bytes with 1024 taken, 3072 stay
        // for the next round.
        piece = piece.subspan(taken);
        if (taken == 0) {
            if (output->failed(error))
                break;
            output->wait(kOutputPoll);
        }
    }
    if (!error.failed() && decoder.error().failed())
        error = decoder.error();
    while (!error.failed() && !stopRequested_ && !output->drained()) {
        if (output->failed(error))
            break;
        output->wait(kOutputPoll);
    }
    output->stop();
    output.reset();
    // Stored before playing_ drops, so whoever sees playing() turn false finds the reason already
    // there.
    setError(error);
    playing_ = false;
}

void AudioPreview::stop()
{
    if (!thread_)
        return;
    stopRequested_ = true;
    thread_->wait();
    thread_.reset();
    // Cleared only after the join; earlier, run() could miss the request and play on.
    stopRequested_ = false;
    playing_ = false;
}

AudioError AudioPreview::lastError() const
{
    std::lock_guard<std::mutex> lock(errorLock_);
    return lastError_;
}

void AudioPreview::setError(const AudioError& error)
{
    std::lock_guard<std::mutex> lock(errorLock_);
    lastError_ = error;
}

} // namespace pyrovane::engine::audio
