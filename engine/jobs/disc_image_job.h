#pragma once

// A medium read into an image file. An ISO image holds the user data of
// the medium's data sessions (see data_sessions.h). The image is written
// under a temporary name beside its target and renamed when complete, so a
// failed or stopped read leaves nothing under the target's name and an
// existing file there unchanged.
//
// A BIN image of a CD holds the raw sectors of its tracks as bin_image.h
// lays them out, with its CUE sheet, the CD-Text packs and the subchannel
// when asked; a BIN of a DVD or BD holds what the ISO image would, as one
// MODE1/2048 track. BIN, sheet, packs and subchannel are written under
// temporary names and named together when all are complete.

#include "engine/devices/device.h"
#include "engine/devices/sector_reading.h"
#include "engine/jobs/job.h"

#include <atomic>
#include <filesystem>
#include <functional>

namespace pyrovane::engine::jobs {

enum class ImageFormat { Iso, Bin };

struct DiscImageOptions {
    std::filesystem::path image;
    ImageFormat format = ImageFormat::Iso;
    bool fullCapacity = false;
    uint32_t sectorBuffer = 8; // sectors a read asks for before the read policy narrows to single ones
    devices::ReadPolicy policy;
    // BIN images: the sheet beside the image (its path with ".cue"), and the
    // subchannel (96 bytes a sector) into this file; empty for none. A DVD
    // or BD has no subchannel.
    bool sheet = true;
    std::filesystem::path subchannel;
};

class DiscImageJob {
public:
    DiscImageJob(devices::Device& source, DiscImageOptions options);

    // Progress counts sectors (bytesDone and bytesTotal are sectors).
    // Setting `stop` ends the job as aborted.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    void readIso(const std::atomic<bool>& stop, const JobEvents& events);
    void readBin(const std::atomic<bool>& stop, const JobEvents& events);
    void readCdBin(const devices::MediumState& medium, const std::atomic<bool>& stop, const JobEvents& events);
    // The user data of the data sessions, as an ISO image holds them, into
    // the writer `writerFor` makes for that many sectors.
    using WriterFor = std::function<devices::SessionWriter&(uint32_t sectors)>;
    void readUserData(const devices::MediumState& medium, const WriterFor& writerFor, const std::atomic<bool>& stop,
                      const JobEvents& events);

    devices::Device& source_;
    DiscImageOptions options_;
};

} // namespace pyrovane::engine::jobs
