/*
 * Writes a list of planned CD sessions to a disc and can read them back. burnCdPlan runs
 * checkCdPlan first, so a plan that does not suit the medium is refused before a writer is opened,
 * then opens, feeds and finishes one writer per session in plan order. verifyPlan afterwards asks
 * the same feeds for data sectors again, so a feed must be able to give them a second time. These
 * steps run in one attempt, whose outcome goes to endOfWrite with any writer left unfinished.
 */
#include "engine/jobs/cd_burn.h"

#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"
#include "engine/images/image_error.h"
#include "engine/jobs/write_ending.h"

#include <algorithm>
#include <vector>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;

bool writableCd(devices::MediumType type)
{
    return type == devices::MediumType::CdR || type == devices::MediumType::CdRw;
}

// Reads the written sessions back: data sectors compared with what was
// sent, audio sectors only read (a drive shifts audio by its read offset).
void verifyPlan(devices::Device& device, const std::vector<CdSessionPlan>& plan, const std::atomic<bool>& stop)
{
    // A device without raw reads has its audio sectors left unread.
    std::unique_ptr<devices::RawSectorSource> raw = device.openRawSectors();
    std::unique_ptr<fs::SectorSource> user = device.openSectors();
    if (!user)
        throw DeviceError(eeNotSupported, "The disc cannot be read back");
    constexpr uint32_t kPiece = 32;
    std::vector<uint8_t> sent(size_t{kPiece} * images::kRawSectorSize), read(sent.size());
    for (const CdSessionPlan& s : plan)
        for (const devices::TrackRecord& t : s.layout.tracks) {
            const bool audio = t.format == devices::TrackFormat::Audio;
            for (uint32_t done = 0; done < t.count;) {
                if (stop)
                    throw fs::FsError(fs::errCancelled, kWriteAbortedText);
                const uint32_t n = std::min(kPiece, t.count - done);
                const uint32_t lba = t.start + done;
                if (audio) {
                    if (raw && !raw->read(lba, n, false, read.data()))
                        throw DeviceError(eeWriteFailed, "Verification failed: sector " + std::to_string(lba) +
                                                             " of track " + std::to_string(t.number) + " cannot be read");
                    done += n;
                    continue;
                }
                // The feed gives full 2352-byte sectors while the disc is read as 2048 bytes of
                // user data, so only that part is compared, not the headers or error correction.
                s.feed->read(int32_t(lba), n, false, sent.data());
                for (uint32_t i = 0; i < n; ++i) {
                    const uint8_t* sector = sent.data() + size_t{i} * images::kRawSectorSize;
                    const images::SectorCheck c = images::checkSector(sector);
                    if (c.userSize != images::kUserDataSize)
                        continue; // form 2 and formless sectors hold no 2048 bytes to compare
                    uint8_t back[images::kUserDataSize];
                    if (!user->read(lba + i, 1, back))
                        throw DeviceError(eeWriteFailed, "Verification failed: sector " + std::to_string(lba + i) +
                                                             " cannot be read");
                    // User data starts at byte 16 of a Mode 1 sector and at byte 24 of a Mode 2
                    // form 1 sector, so the offset comes from the check of the sent sector.
                    if (!std::equal(back, back + images::kUserDataSize, sector + c.userOffset))
                        throw DeviceError(eeWriteFailed, "Verification failed: sector " + std::to_string(lba + i) +
                                                             " differs from what was written");
                }
                done += n;
            }
        }
}

} // namespace

uint64_t planSectors(const std::vector<CdSessionPlan>& plan)
{
    uint64_t n = 0;
    for (const CdSessionPlan& s : plan)
        n += s.layout.sectors();
    return n;
}

void checkCdPlan(devices::Device& device, const std::vector<CdSessionPlan>& plan, const CdBurnSettings& settings)
{
    if (plan.empty())
        throw DeviceError(eeInvalidArgument, "The project holds no track");
    const devices::MediumState m = devices::presentMedium(device);
    if (!writableCd(m.type) || (settings.blankOnly && !m.blank()))
        throw DeviceError(eeMediumNotWritable, settings.needs);
    if (m.closed)
        throw DeviceError(eeMediumNotWritable, "The disc is closed; no session can be added");
    // The next address, the session count and the next track number start from what the disc holds
    // and advance with each planned session, so the same checks serve a blank disc and one being
    // extended.
    uint32_t expected = m.nextWritable();
    int sessions = int(m.sessions.size());
    int nextTrack = 1;
    // Sessions without tracks are passed over, so the number comes from the last one that has
    // some. If its last track is 5, the plan must start with track 6.
    for (const devices::SessionRecord& s : m.sessions)
        if (!s.tracks.empty())
            nextTrack = s.tracks.back().number + 1;
    for (const CdSessionPlan& s : plan) {
        devices::validateLayout(s.layout);
        if (s.layout.start() != expected)
            throw DeviceError(eeInvalidSheet, "Session " + std::to_string(sessions + 1) + " would have to start at sector " +
                                                  std::to_string(expected) + ", not at " + std::to_string(s.layout.start()));
        if (s.layout.tracks.front().number != nextTrack)
            throw DeviceError(eeInvalidSheet, "The disc's next track is track " + std::to_string(nextTrack));
        device.checkLayout(s.layout, settings.write.mode);
        ++sessions;
        nextTrack = s.layout.tracks.back().number + 1;
        // Added in 64 bits so that the sum cannot wrap. The end is exclusive: a session from
        // sector 0 with 1000 sectors ends at 1000 and fits a capacity of exactly 1000.
        const uint64_t end = uint64_t{s.layout.start()} + s.layout.sectors();
        if (end > m.capacity)
            throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
        // The gap depends on how many sessions the disc then has, so the count must be raised
        // before this line.
        expected = uint32_t(end + uint64_t(images::sessionGap(sessions)));
    }
}

Outcome burnCdPlan(devices::Device& device, const std::vector<CdSessionPlan>& plan, const CdBurnSettings& settings,
                   const std::atomic<bool>& stop, const JobEvents& events)
{
    // Declared outside the attempt so that after an exception endOfWrite still gets the writer of
    // the interrupted session. It is empty again once the last session is finished, so also when
    // the read-back fails.
    std::unique_ptr<devices::SessionWriter> writer;
    Outcome outcome = attempt(
        [&] {
            checkCdPlan(device, plan, settings);
            const double total = double(planSectors(plan)) * images::kRawSectorSize;
            uint64_t before = 0;
            ProgressPacer pacer;
            // Here done counts over the whole plan. With sessions of 1000 and 3000 sectors, 500
            // sectors into the second make 1500 of 4000, given as 37 percent since the fraction is
            // cut off.
            auto progress = [&](uint64_t done) {
                const int percent = total > 0 ? int(double(done) * images::kRawSectorSize * 100 / total) : 100;
                if (!events.progress || !pacer.due(percent))
                    return;
                events.progress({percent, double(done) * images::kRawSectorSize, total,
                                 writer ? writer->deviceBuffer() : 0.f, writer ? writer->cache() : 0.f});
            };
            progress(0);
            for (size_t i = 0; i < plan.size(); ++i) {
                const CdSessionPlan& s = plan[i];
                const bool last = i + 1 == plan.size();
                devices::WriteRequest request = settings.write;
                request.cd = s.layout;
                request.start = s.layout.start();
                request.sectors = s.layout.sectors();
                // Closing the disc with an earlier session would keep the next one from being
                // added.
                request.closeMedium = last && settings.closeMedium;
                writer = device.beginWrite(request);
                // The callback's count restarts at 0 with each session, so the sectors of the
                // finished ones are added to it.
                writeCdSectors(*writer, request, *s.feed, &stop,
                               [&](uint32_t written) { progress(before + written); });
                if (last && events.finalizing)
                    events.finalizing();
                writer->finish();
                // Without this reset the old writer would still exist while beginWrite opens the
                // next one, because the assignment destroys it only afterwards, and also during
                // the read-back.
                writer.reset();
                before += request.sectors;
            }
            // A test write leaves nothing on the disc to compare.
            if (settings.verify && !settings.write.testWrite)
                verifyPlan(device, plan, stop);
            if (settings.ejectAfter)
                ejectAfterWrite(device);
        },
        eeWriteFailed);
    return endOfWrite(outcome, writer);
}

} // namespace pyrovane::engine::jobs
