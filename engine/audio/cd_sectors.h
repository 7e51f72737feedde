#pragma once

// CD audio as the disc holds it: 44,100 sample frames a second of two
// signed 16-bit little-endian channels, 588 frames (2,352 bytes) a sector.

#include <cstdint>

namespace pyrovane::engine::audio {

constexpr int kCdSampleRate = 44100;
constexpr int kCdChannels = 2;
constexpr uint32_t kCdFrameBytes = 4;  // one sample of each channel
constexpr uint32_t kCdSectorBytes = 2352;
constexpr uint32_t kCdSectorFrames = kCdSectorBytes / kCdFrameBytes;
constexpr uint32_t kCdSectorsPerSecond = 75;

// Sectors a track of `bytes` bytes of CD audio takes, its last one padded.
constexpr uint64_t cdSectorsFor(uint64_t bytes)
{
    return (bytes + kCdSectorBytes - 1) / kCdSectorBytes;
}

// Zero bytes that complete the last sector of a track of `bytes` bytes.
constexpr uint32_t cdSectorPadding(uint64_t bytes)
{
    return static_cast<uint32_t>((kCdSectorBytes - bytes % kCdSectorBytes) % kCdSectorBytes);
}

// Sectors of a duration, rounded up: what a track of that length takes.
constexpr uint64_t cdSectorsForMicroseconds(int64_t microseconds)
{
    if (microseconds <= 0)
        return 0;
    return (static_cast<uint64_t>(microseconds) * kCdSectorsPerSecond + 999'999) / 1'000'000;
}

} // namespace pyrovane::engine::audio
