#pragma once

// Quick looks at an audio file that never decode it whole: whether it can be
// burnt (the container opens, it has an audio stream and its first audio
// packets decode) and how long it plays by its container.

#include "engine/audio/audio_error.h"

#include <cstdint>
#include <filesystem>

namespace pyrovane::engine::audio {

// Accepted when error.failed() is false. Reads the stream information and
// decodes only the first audio packets (a few more when a decoder needs them
// before it gives samples).
struct ProbeResult {
    AudioError error;

    bool accepted() const { return !error.failed(); }
};
ProbeResult probeAudioFile(const std::filesystem::path& file);

// Length from the container: the stream's or the file's duration from its
// header; where FFmpeg could only estimate it from the bit rate, the
// packets' own times (read, not decoded). A file that cannot be opened gives
// 0 and the reason.
struct PlayTime {
    uint32_t seconds = 0;      // whole seconds, rounded up
    int64_t microseconds = 0;  // rounded up
    AudioError error;
};
PlayTime audioPlayTime(const std::filesystem::path& file);

} // namespace pyrovane::engine::audio
