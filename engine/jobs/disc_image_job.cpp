#include "engine/jobs/disc_image_job.h"

#include "engine/devices/image_device.h"
#include "engine/fs/fs_error.h"
#include "engine/jobs/data_sessions.h"

#include <algorithm>
#include <vector>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;

const char* const kAbortedText = "Reading the disc was aborted by the user";

// Sectors handed to the image file at a time: reads of `sectorBuffer`
// sectors are gathered into one write, or the sectors go from the file that
// stores them to the image inside the kernel when nothing in them needs
// reading.
constexpr uint32_t kWriteSectors = 2048;

} // namespace

DiscImageJob::DiscImageJob(devices::Device& source, DiscImageOptions options)
    : source_(source), options_(std::move(options))
{
}

Outcome DiscImageJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    if (options_.format != ImageFormat::Iso)
        return {eeNotSupported, "Images of raw CD sectors cannot be made yet"};
    if (options_.image.empty())
        return {eeNoImagePath, "No image file was given"};
    Outcome outcome = attempt([&] { readIso(stop, events); }, eeWriteFailed);
    if (outcome.code == fs::errCancelled)
        outcome = {eeAborted, kAbortedText};
    return outcome;
}

void DiscImageJob::readIso(const std::atomic<bool>& stop, const JobEvents& events)
{
    const devices::MediumState m = devices::presentMedium(source_);
    std::unique_ptr<fs::SectorSource> source = source_.openSectors();
    if (!source)
        throw DeviceError(eeNoMedium, "The disc cannot be read");
    const DataPlan plan = planDataSessions(m, *source, options_.fullCapacity);
    PlannedReader reader(*source, plan, options_.policy);

    devices::ImageDevice target;
    target.setTarget(options_.image);
    devices::WriteRequest request;
    request.sectors = plan.end;
    std::unique_ptr<devices::SessionWriter> writer = target.beginWrite(request);

    const uint32_t step = std::max<uint32_t>(1, options_.sectorBuffer);
    std::vector<uint8_t> buffer(size_t{kWriteSectors} * fs::kSectorSize);
    ProgressPacer pacer;
    auto report = [&](uint32_t done) {
        const int percent = plan.end ? static_cast<int>(uint64_t{done} * 100 / plan.end) : 100;
        if (events.progress && pacer.due(percent))
            events.progress({percent, double(done), double(plan.end), 0, 0});
    };
    report(0);
    for (uint32_t lba = 0; lba < plan.end;) {
        if (stop)
            throw fs::FsError(fs::errCancelled, kAbortedText);
        const uint32_t n = std::min(kWriteSectors, plan.end - lba);
        const std::optional<devices::StoredSectors> stored = reader.stored(lba, n);
        if (!stored || !writer->writeStored(*stored, n)) {
            for (uint32_t at = 0; at < n; at += step)
                reader.read(lba + at, std::min(step, n - at), buffer.data() + size_t{at} * fs::kSectorSize);
            writer->write(buffer.data(), n);
        }
        lba += n;
        report(lba);
    }
    writer->finish();
}

} // namespace pyrovane::engine::jobs
