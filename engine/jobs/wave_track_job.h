#pragma once

// One audio track of a CD saved as a WAVE file: the 44-byte RIFF header of
// PCM, 44,100 Hz, 16 bits, stereo, then the track's sectors from its start
// (INDEX 01) to the next track's or its session's end, 2352 bytes each, as
// the device's raw reads give them (little-endian samples). The file is
// written under a temporary name beside it and renamed when complete.

#include "engine/devices/device.h"
#include "engine/devices/sector_reading.h"
#include "engine/jobs/job.h"

#include <atomic>
#include <filesystem>

namespace pyrovane::engine::jobs {

struct WaveTrackOptions {
    int track = 1;
    std::filesystem::path file;
    devices::ReadPolicy policy;
};

class WaveTrackJob {
public:
    WaveTrackJob(devices::Device& device, WaveTrackOptions options);

    // The 44-byte header of `dataBytes` bytes of CD audio.
    static std::array<uint8_t, 44> header(uint32_t dataBytes);

    // Throws nothing: a missing track, a data track, a device without raw
    // reads and an unreadable sector are the outcome. Progress counts bytes.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    void save(const std::atomic<bool>& stop, const JobEvents& events);

    devices::Device& device_;
    WaveTrackOptions options_;
};

} // namespace pyrovane::engine::jobs
