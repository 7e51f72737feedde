/*
 * Reads a disc into an image file along one of two routes. ISO images and the BIN of a DVD or BD
 * share readUserData, which plans the data sessions, asks a callback for a writer once the sector
 * count is known, then copies and finishes. A CD's BIN instead starts from a table of its tracks,
 * and writeCdBinImage pulls raw sectors through a callback. Failures travel as exceptions up to
 * run, which turns them into an Outcome. Each writer is owned by the method that supplies the
 * callback, because readUserData only borrows it by reference.
 */
#include "engine/jobs/disc_image_job.h"

#include "engine/devices/image_device.h"
#include "engine/devices/stored_copy.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/replacing_file.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/disc_image.h"
#include "engine/jobs/bin_image.h"
#include "engine/jobs/data_sessions.h"
#include "engine/jobs/raw_reading.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;

// Shared by the exception that ends the copy loop and by run's outcome, so a stop reads the same
// whichever route noticed it.
const char* const kAbortedText = "Reading the disc was aborted by the user";

// Sectors handed to the image file at a time: reads of `sectorBuffer`
// sectors are gathered into one write, or the sectors go from the file that
// stores them to the image inside the kernel when nothing in them needs
// reading.
constexpr uint32_t kWriteSectors = 2048;

// The BIN of a DVD or BD: a file of the group that names it with its sheet.
class GroupFileWriter : public devices::SessionWriter {
public:
    explicit GroupFileWriter(fs::ReplacingFile& file) : file_(file) {}
    void write(const uint8_t* data, uint32_t count) override { file_.write(data, size_t{count} * fs::kSectorSize); }
    // Returning false makes copyUserData read the same sectors into its buffer and pass them to
    // write instead.
    bool writeStored(const devices::StoredSectors& from, uint32_t count) override
    {
        return devices::copyStored(from, file_.fd(), -1, uint64_t{count} * fs::kSectorSize);
    }
    // copyUserData only appends in ascending order and does not call this.
    void writeAt(uint32_t, const uint8_t*, uint32_t) override
    {
        throw fs::FsError(fs::errWriteFailed, "an image file has no earlier session to update");
    }
    // Completing the BIN alone must not give it its final name; readBin commits the whole group
    // once the sheet has joined it.
    void finish() override {}
    void abandon() noexcept override {}

private:
    fs::ReplacingFile& file_;
};

// The user data of a medium's data sessions by `plan` into `writer`.
void copyUserData(PlannedReader& reader, const DataPlan& plan, devices::SessionWriter& writer, uint32_t sectorBuffer,
                  const std::atomic<bool>& stop, const JobEvents& events)
{
    // A step of 0 would keep the inner read loop from ever advancing.
    const uint32_t step = std::max<uint32_t>(1, sectorBuffer);
    std::vector<uint8_t> buffer(size_t{kWriteSectors} * fs::kSectorSize);
    ProgressPacer pacer;
    auto report = [&](uint32_t done) {
        // The product is widened to 64 bits because done * 100 overflows 32 bits from 42,949,673
        // sectors on. With 2048 of 8192 sectors done this gives 25; an empty plan counts as 100.
        const int percent = plan.end ? static_cast<int>(uint64_t{done} * 100 / plan.end) : 100;
        if (events.progress && pacer.due(percent))
            events.progress({percent, double(done), double(plan.end), 0, 0});
    };
    report(0);
    for (uint32_t lba = 0; lba < plan.end;) {
        // Checked once per chunk, so a stop takes effect only after the current chunk of up to
        // 2048 sectors is written.
        if (stop)
            throw fs::FsError(fs::errCancelled, kAbortedText);
        // A plan of 5000 sectors goes out as chunks of 2048, 2048 and 904; with a step of 8 the
        // last one takes 113 reads.
        const uint32_t n = std::min(kWriteSectors, plan.end - lba);
        const std::optional<devices::StoredSectors> stored = reader.stored(lba, n);
        if (!stored || !writer.writeStored(*stored, n)) {
            for (uint32_t at = 0; at < n; at += step)
                reader.read(lba + at, std::min(step, n - at), buffer.data() + size_t{at} * fs::kSectorSize);
            writer.write(buffer.data(), n);
        }
        lba += n;
        report(lba);
    }
}

} // namespace

DiscImageJob::DiscImageJob(devices::Device& source, DiscImageOptions options)
    : source_(source), options_(std::move(options))
{
}

Outcome DiscImageJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    if (options_.image.empty())
        return {eeNoImagePath, "No image file was given"};
    Outcome outcome = attempt(
        [&] {
            if (options_.format == ImageFormat::Bin)
                readBin(stop, events);
            else
                readIso(stop, events);
        },
        eeWriteFailed);
    // Cancellation arrives as a file-system code and is translated here, so callers see the job's
    // own abort code.
    if (outcome.code == fs::errCancelled)
        outcome = {eeAborted, kAbortedText};
    return outcome;
}

void DiscImageJob::readUserData(const devices::MediumState& medium, const WriterFor& writerFor,
                                const std::atomic<bool>& stop, const JobEvents& events)
{
    std::unique_ptr<fs::SectorSource> source = source_.openSectors();
    if (!source)
        throw DeviceError(eeNoMedium, "The disc cannot be read");
    const DataPlan plan = planDataSessions(medium, *source, options_.fullCapacity);
    PlannedReader reader(*source, plan, options_.policy);
    // The writer is requested only after planning has succeeded, since plan.end is the size it is
    // made for.
    devices::SessionWriter& writer = writerFor(plan.end);
    copyUserData(reader, plan, writer, options_.sectorBuffer, stop, events);
    // Reached only when every sector was copied; an exception skips it and leaves the writer
    // unfinished.
    writer.finish();
}

void DiscImageJob::readIso(const std::atomic<bool>& stop, const JobEvents& events)
{
    devices::ImageDevice target;
    target.setTarget(options_.image);
    // Lives outside the callback because the reference returned there is used until readUserData
    // ends.
    std::unique_ptr<devices::SessionWriter> writer;
    readUserData(
        devices::presentMedium(source_),
        [&](uint32_t sectors) -> devices::SessionWriter& {
            devices::WriteRequest request;
            request.sectors = sectors;
            writer = target.beginWrite(request);
            return *writer;
        },
        stop, events);
}

void DiscImageJob::readBin(const std::atomic<bool>& stop, const JobEvents& events)
{
    const devices::MediumState m = devices::presentMedium(source_);
    if (m.blank())
        throw DeviceError(eeNoSession, "The disc is blank");
    // CDs leave here, so the subchannel and sheet path checks below apply to other media only.
    if (devices::mediumClass(m.type) == devices::MediumClass::Cd)
        return readCdBin(m, stop, events);
    if (!options_.subchannel.empty())
        throw DeviceError(eeInvalidArgument, devices::mediumTypeText(m.type) + " has no subchannel to read");
    const std::filesystem::path sheetPath = sheetPathOf(options_.image);
    // An image path already ending in ".cue" would make both files claim one name.
    if (options_.sheet && sheetPath == options_.image)
        throw DeviceError(eeInvalidArgument, "The image " + options_.image.string() + " cannot also be its CUE sheet");

    // What the ISO image holds, as one track of 2048-byte sectors.
    FileGroup group;
    // Empty until the callback supplies the file, and declared after the group so that it is
    // destroyed before the file it refers to.
    std::optional<GroupFileWriter> writer;
    std::string sheet;
    readUserData(
        m,
        [&](uint32_t sectors) -> devices::SessionWriter& {
            // The sheet states the track's length, which is known only once the sessions are
            // planned; its text waits in `sheet` until the BIN is complete.
            if (options_.sheet) {
                images::CueWriteOptions how;
                how.binName = options_.image.filename().string();
                how.rawSectors = false;
                sheet = images::writeCueSheet(images::singleTrackDisc(images::TrackFormat::Mode1, 2048, int32_t(sectors)), how);
            }
            return writer.emplace(group.add(options_.image));
        },
        stop, events);
    if (options_.sheet)
        group.addText(sheetPath, sheet);
    // Must stay last: an exception anywhere above skips it, so no file of the group gets its final
    // name.
    group.commit();
}

void DiscImageJob::readCdBin(const devices::MediumState& m, const std::atomic<bool>& stop, const JobEvents& events)
{
    // The lead-in's CD-Text is asked for before the sector source holds the
    // drive.
    const images::Disc disc = cdTableOf(source_, m);
    std::unique_ptr<devices::RawSectorSource> raw = source_.openRawSectors();
    if (!raw)
        throw DeviceError(eeNotSupported, "The drive cannot read the raw sectors of this disc");
    // A subchannel path is itself the request for subchannel data, so the reader is told here and
    // the same path goes to the image files below.
    const bool subchannel = !options_.subchannel.empty();
    CdSectorReader reader(raw.get(), nullptr, disc, options_.policy, subchannel);

    BinImageFiles files;
    files.bin = options_.image;
    files.subchannel = options_.subchannel;
    files.sheet = options_.sheet;
    files.cdTextFile = true;
    files.readSectors = std::max<uint32_t>(1, options_.sectorBuffer);
    ProgressPacer pacer;
    writeCdBinImage(
        disc, [&](int32_t lba, uint32_t count, bool, uint8_t* out) { reader.read(lba, count, out); }, files, &stop,
        [&](uint64_t done, uint64_t total) {
            // Both counts are already 64 bits wide, so no cast is needed before multiplying; a
            // total of 0 reports 100 rather than dividing by zero.
            const int percent = total ? static_cast<int>(done * 100 / total) : 100;
            if (events.progress && pacer.due(percent))
                events.progress({percent, double(done), double(total), 0, 0});
        });
}

} // namespace pyrovane::engine::jobs
