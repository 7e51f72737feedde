#pragma once

// The five formats the audio tool's benchmarks use, as the ffmpeg program
// makes them.

#include "bench/bench_audio.h"

#include <vector>

namespace pyrovane::bench {

inline const std::vector<Format> kToolFormats = {
    {"wav", ".wav", {"-c:a", "pcm_s16le"}},
    {"flac", ".flac", {"-c:a", "flac"}},
    {"mp3", ".mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
    {"ogg", ".ogg", {"-c:a", "libvorbis"}},
    {"m4a", ".m4a", {"-c:a", "aac"}},
};

} // namespace pyrovane::bench
