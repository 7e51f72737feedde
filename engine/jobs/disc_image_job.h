#pragma once

// A medium read into an image file. An ISO image holds the user data of
// the medium's data sessions (see data_sessions.h). The image is written
// under a temporary name beside its target and renamed when complete, so a
// failed or stopped read leaves nothing under the target's name and an
// existing file there unchanged. Images of raw CD sectors with their CUE
// sheet come with the CD sector reads of the devices.

#include "engine/devices/device.h"
#include "engine/devices/sector_reading.h"
#include "engine/jobs/job.h"

#include <atomic>
#include <filesystem>

namespace pyrovane::engine::jobs {

enum class ImageFormat { Iso, Bin };

struct DiscImageOptions {
    std::filesystem::path image;
    ImageFormat format = ImageFormat::Iso;
    bool fullCapacity = false;
    uint32_t sectorBuffer = 8; // sectors a read asks for before the read policy narrows to single ones
    devices::ReadPolicy policy;
};

class DiscImageJob {
public:
    DiscImageJob(devices::Device& source, DiscImageOptions options);

    // Progress counts sectors (bytesDone and bytesTotal are sectors).
    // Setting `stop` ends the job as aborted.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    void readIso(const std::atomic<bool>& stop, const JobEvents& events);

    devices::Device& source_;
    DiscImageOptions options_;
};

} // namespace pyrovane::engine::jobs
