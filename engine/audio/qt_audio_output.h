#pragma once

// The preview's real output: a QAudioSink on the system's default audio
// output, fed in push mode from the player's thread.

#include "engine/audio/audio_output.h"

#include <QAudioDevice>

#include <chrono>
#include <cstdint>
#include <memory>

class QAudioSink;
class QIODevice;

namespace pyrovane::engine::audio {

class QtAudioOutput : public AudioOutput {
public:
    // Looks up the default output on the calling thread, where Qt keeps its
    // list of devices; the sink itself is made on the player's thread.
    QtAudioOutput();
    ~QtAudioOutput() override;

    bool start(AudioError& error) override;
    size_t write(const uint8_t* data, size_t size) override;
    void wait(std::chrono::milliseconds timeout) override;
    bool drained() override;
    bool failed(AudioError& error) override;
    void stop() override;

private:
    QAudioDevice device_;
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* io_ = nullptr;
    std::chrono::steady_clock::time_point started_;
    uint64_t written_ = 0;  // bytes
};

} // namespace pyrovane::engine::audio
