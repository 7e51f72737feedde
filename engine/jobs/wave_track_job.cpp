/*
 * Copies one audio track of a disc into a WAVE file. run() calls save() and turns its failures
 * into an outcome; save() checks the track, opens the raw reads and then streams the header and
 * the sectors through a TargetFolder writer. The header goes out first, so the data size is worked
 * out from the track's length before any sector is read.
 */
#include "engine/jobs/wave_track_job.h"

#include "engine/fs/fs_error.h"
#include "engine/jobs/target_folder.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;
using devices::RawSectorSource;

const char* const kAbortedText = "Saving the track was aborted by the user";
constexpr uint32_t kRunSectors = 27; // 63,504 bytes a read

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Stores the low byte first whatever the host's byte order, as RIFF needs: 44100 is 0xAC44 and
// becomes 44 AC 00 00.
void put32(uint8_t* p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

} // namespace

WaveTrackJob::WaveTrackJob(devices::Device& device, WaveTrackOptions options)
    : device_(device), options_(std::move(options))
{
}

std::array<uint8_t, 44> WaveTrackJob::header(uint32_t dataBytes)
{
    std::array<uint8_t, 44> h{};
    uint8_t* p = h.data();
    std::copy_n("RIFF", 4, p);
    // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 - 8 = 36, plus the
    // data.
    put32(p + 4, 36 + dataBytes);
    std::copy_n("WAVEfmt ", 8, p + 8);
    put32(p + 16, 16);
    put16(p + 20, 1);          // PCM
    put16(p + 22, 2);          // stereo
    put32(p + 24, 44100);
    put32(p + 28, 44100 * 4);  // bytes a second
    put16(p + 32, 4);          // bytes a frame
    put16(p + 34, 16);         // bits a sample
    std::copy_n("data", 4, p + 36);
    put32(p + 40, dataBytes);
    return h;
}

Outcome WaveTrackJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    Outcome outcome = attempt([&] { save(stop, events); }, eeWriteFailed);
    // save() reports a stop by throwing errCancelled; callers are promised eeAborted, so the code
    // is changed here.
    if (outcome.code == fs::errCancelled)
        outcome = {eeAborted, kAbortedText};
    return outcome;
}

void WaveTrackJob::save(const std::atomic<bool>& stop, const JobEvents& events)
{
    const devices::MediumState m = devices::presentMedium(device_);
    const devices::TrackRecord* t = m.track(options_.track);
    if (!t)
        throw DeviceError(eeNoSession, "The disc has no track " + std::to_string(options_.track));
    if (t->format != devices::TrackFormat::Audio)
        throw DeviceError(eeInvalidArgument, "Track " + std::to_string(options_.track) + " is not an audio track");
    std::unique_ptr<RawSectorSource> raw = device_.openRawSectors();
    if (!raw)
        throw DeviceError(eeNotSupported, "The drive cannot read audio sectors");
    const uint32_t sectors = m.trackLength(*t);
    // One second of CD audio is 75 sectors, and 75 * 2352 = 176,400 bytes, the byte rate in the
    // header.
    const uint32_t dataBytes = sectors * RawSectorSource::kRawSectorBytes;
    devices::PolicyReader reader(
        [&](uint64_t lba, uint32_t count, uint8_t* out) { return raw->read(lba, count, false, out); },
        RawSectorSource::kRawSectorBytes, options_.policy);

    // A bare file name has an empty parent path, which stands for the current folder.
    const std::filesystem::path folder = options_.file.has_parent_path() ? options_.file.parent_path() : ".";
    TargetFolder target(folder);
    fs::FileTime now;
    now.seconds = std::time(nullptr);
    ProgressPacer pacer;
    std::vector<uint8_t> buffer(size_t{kRunSectors} * RawSectorSource::kRawSectorBytes);
    target.writeFile(options_.file.filename().string(), now, [&](const TargetFolder::Writer& write) {
        const auto h = header(dataBytes);
        write(h.data(), h.size());
        for (uint32_t done = 0; done < sectors;) {
            // Leaving by an exception keeps a partly written file from being completed under its
            // final name.
            if (stop)
                throw fs::FsError(fs::errCancelled, kAbortedText);
            // The last run takes what is left: 100 sectors are read as 27, 27, 27 and 19.
            const uint32_t n = std::min(kRunSectors, sectors - done);
            reader.read(uint64_t{t->start} + done, n, buffer.data());
            write(buffer.data(), size_t{n} * RawSectorSource::kRawSectorBytes);
            done += n;
            const int percent = static_cast<int>(uint64_t{done} * 100 / sectors);
            if (events.progress && pacer.due(percent))
                events.progress({percent, double(done) * RawSectorSource::kRawSectorBytes, double(dataBytes), 0, 0});
        }
        // A track without sectors never enters the loop, so its completion is reported here; the
        // file is then just the header.
        if (sectors == 0 && events.progress)
            events.progress({100, 0, 0, 0, 0});
    });
}

} // namespace pyrovane::engine::jobs
