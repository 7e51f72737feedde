#pragma once

// Where the preview's sound goes. The player talks to this interface only,
// so a test gives it an output of its own; the real one is QtAudioOutput.

#include "engine/audio/audio_error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace pyrovane::engine::audio {

// One playback of CD audio (44.1 kHz, 16-bit little-endian, stereo). The
// object is made on the thread that asks for the playback; every call below,
// and its destruction, happen on the player's own thread.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Gets the output ready; false with the reason (no device, the device
    // refuses the format).
    virtual bool start(AudioError& error) = 0;
    // Takes what it can of `data` now, in whole sample frames; 0 when full.
    virtual size_t write(const uint8_t* data, size_t size) = 0;
    // Waits up to `timeout` for room or for played samples.
    virtual void wait(std::chrono::milliseconds timeout) = 0;
    // True once everything written has been played.
    virtual bool drained() = 0;
    // The output broke while playing (device gone): true with the reason.
    virtual bool failed(AudioError& error) = 0;
    // Ends the playback at once; what is not played yet is dropped.
    virtual void stop() = 0;
};

// Makes the output for one playback; may return null when there is none.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

} // namespace pyrovane::engine::audio
