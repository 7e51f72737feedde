#pragma once

// Listening to a track before it is burnt: the file is decoded to CD audio on
// a thread of the player's own and written to an audio output, by default
// the system's default output through Qt Multimedia.

#include "engine/audio/audio_error.h"
#include "engine/audio/audio_output.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>

class QThread;

namespace pyrovane::engine::audio {

class AudioPreview {
public:
    // Plays into the outputs `factory` makes; the default makes QtAudioOutput.
    explicit AudioPreview(AudioOutputFactory factory = {});
    // Stops a playback under way and waits for its thread.
    ~AudioPreview();
    AudioPreview(const AudioPreview&) = delete;
    AudioPreview& operator=(const AudioPreview&) = delete;

    // Stops a playback under way, then plays `file` from its start. Returns
    // once the playback runs: true, or false with lastError() when the file
    // does not decode or no output takes it.
    bool play(const std::filesystem::path& file);

    // Stops the playback and returns once its thread has ended.
    void stop();

    // True from a successful play() until the file has been played to its
    // end, stop() was called or the playback failed.
    bool playing() const { return playing_.load(); }

    // Why the last play() failed or the last playback ended early; none after
    // a playback that ran to its end or was stopped.
    AudioError lastError() const;

private:
    void run(std::unique_ptr<AudioOutput> output, const std::filesystem::path& file,
             std::promise<AudioError>& started);
    void setError(const AudioError& error);

    AudioOutputFactory factory_;
    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> playing_{false};
    mutable std::mutex errorLock_;
    AudioError lastError_;
};

} // namespace pyrovane::engine::audio
