#pragma once

// Burning images: a plain image file as one data track (BurnISO), and the
// track table of a disc image, from a CUE sheet (cue projects) or from the
// entries placed by address in an image's own map (raw projects). Audio and
// whole-sector tracks go to CDs only; a table of 2048-byte data tracks goes
// to DVD and BD media too.

#include "engine/devices/device.h"
#include "engine/images/disc_image.h"
#include "engine/jobs/cd_burn.h"
#include "engine/jobs/job.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pyrovane::engine::jobs {

struct ImageBurnOptions {
    // Mode, speed, calibration, underrun protection, simulation, cache and
    // whether the disc is closed (closeMedium); start and size are the job's.
    devices::WriteRequest write;
    bool verify = false;
    bool ejectAfter = false;
};

// A plain image file's 2048-byte sectors (the last one padded) as one data
// track: mode 1 on a CD.
class IsoBurnJob {
public:
    IsoBurnJob(devices::Device& device, std::filesystem::path image, ImageBurnOptions options);

    // Checks and writes: the file must be there, the medium writable and
    // large enough (145 before anything is written). The outcome names what
    // failed.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    devices::Device& device_;
    std::filesystem::path image_;
    ImageBurnOptions options_;
};

// The track table of a disc image written to a medium: every session at the
// address the table gives it.
class DiscBurnJob {
public:
    // `open` opens the image the sectors come from when the burn starts (a
    // sheet's WAVE and MP3 files are decoded then); `table` is the disc as it
    // is to be written, at the image's own addresses.
    using ImageOpener = std::function<std::shared_ptr<images::DiscImage>(const std::filesystem::path& workFolder)>;
    DiscBurnJob(devices::Device& device, images::Disc table, ImageOpener open, ImageBurnOptions options,
                bool doubleByteText);

    devices::Device& device() const { return device_; }
    // Where decoded audio goes while run() runs.
    void setWorkFolder(std::filesystem::path folder) { workFolder_ = std::move(folder); }

    // Throws DeviceError before anything is written: audio or whole-sector
    // tracks on a medium that is no CD, a session that would not land where
    // the table puts it, a layout the device cannot write, no room (145).
    void prepare();
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    // Whether the table goes to a DVD or BD as 2048-byte sectors.
    bool userDataOnly() const;
    std::vector<CdSessionPlan> plan(std::shared_ptr<images::DiscImage> image) const;
    CdBurnSettings settings() const;
    Outcome writeUserData(images::DiscImage& image, const std::atomic<bool>& stop, const JobEvents& events);

    devices::Device& device_;
    images::Disc table_;
    ImageOpener open_;
    ImageBurnOptions options_;
    bool doubleByteText_;
    std::filesystem::path workFolder_;
};

// An entry of a raw project: sectors [start, start + length) of the image's
// own map as index 0 (the pregap) or index 1 (the body) of a track.
enum class RawFormat { Mode1, Mode1Raw, Mode2Raw, Audio };
struct RawEntry {
    int number = 0;
    int index = 1;
    RawFormat format = RawFormat::Mode1;
    int64_t start = 0;
    int64_t length = 0;
};

// Throws DeviceError(eeInvalidSheet) naming the fault when `entry` cannot
// follow `before` (the entries added so far): out of the image, backward,
// overlapping or leaving sectors out, a track number or index out of turn.
void checkRawEntry(const images::DiscImage& image, const std::vector<RawEntry>& before, const RawEntry& entry);

// The disc the entries describe at the image's addresses: a pregap entry
// across the image's gap between two sessions starts the next session (it
// must span exactly the standard gap). Throws DeviceError(eeInvalidSheet).
images::Disc rawTrackTable(const images::DiscImage& image, const std::vector<RawEntry>& entries);

} // namespace pyrovane::engine::jobs
