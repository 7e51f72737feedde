/*
 * Burns an audio CD in two stages. prepare() checks the request against lengths estimated from the
 * playing times, before any decoding; run() then decodes every track, rebuilds the layout from the
 * exact lengths and burns it. Both go through layout() and settings(), so the plan that was
 * checked and the plan that is burned follow the same rules. run() repeats only the upper limit of
 * the index points, which makes it depend on prepare() for the other checks.
 */
#include "engine/jobs/audio_burn_job.h"

#include "engine/audio/cd_sectors.h"
#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"
#include "engine/images/image_error.h"
#include "engine/images/subchannel.h"
#include "engine/jobs/decoded_audio.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;

std::string trackName(size_t index) { return "Track " + std::to_string(index + 1); }

// The decoded tracks at their places on the disc, silence in the pauses
// and after the last sample of each track.
class PcmFeed : public SectorFeed {
public:
    // Both lists run in parallel: pcm[k] holds the samples of layout.tracks[k], so they must have
    // the same length. The table is built once here for generating the subchannel.
    PcmFeed(devices::CdLayout layout, std::vector<std::shared_ptr<images::ByteSource>> pcm)
        : layout_(std::move(layout)), pcm_(std::move(pcm))
    {
        table_.mcn = layout_.mcn;
        table_.sessions.push_back(devices::sessionOf(layout_));
    }

    void read(int32_t lba, uint32_t count, bool subchannel, uint8_t* out) override
    {
        const size_t step = images::kRawSectorSize + (subchannel ? images::kSubchannelSize : 0);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t at = lba + int32_t(i);
            uint8_t* s = out + size_t{i} * step;
            // Zeros are silence, so a sector that no track claims, and the tail of a partly filled
            // last sector, need no further handling.
            std::memset(s, 0, images::kRawSectorSize);
            for (size_t k = 0; k < layout_.tracks.size(); ++k) {
                const devices::TrackRecord& t = layout_.tracks[k];
                // The casts keep the comparison signed: as unsigned numbers, the negative
                // addresses of the first pregap would look like very high ones.
                if (at < int32_t(t.start) || at >= int32_t(t.start + t.count))
                    continue;
                images::ByteSource& source = *pcm_[k];
                const uint64_t offset = uint64_t(at - int32_t(t.start)) * images::kRawSectorSize;
                // A track can be longer than its samples, for example one without samples that
                // still takes one sector. Reading past the source is avoided and the rest stays
                // silent.
                if (offset < source.size())
                    source.readAt(offset, s, size_t(std::min<uint64_t>(images::kRawSectorSize, source.size() - offset)));
                break;
            }
            if (subchannel)
                images::SubchannelGenerator(table_).interleaved(at, s + images::kRawSectorSize);
        }
    }

private:
    devices::CdLayout layout_;
    std::vector<std::shared_ptr<images::ByteSource>> pcm_;
    images::Disc table_;
};

} // namespace

// Drops hyphens and spaces and raises ASCII letters, so "de-a12-34-56789" becomes "DEA123456789".
// Other characters pass through for the validity check to refuse.
std::string normalizedIsrc(const std::string& isrc)
{
    std::string out;
    for (char c : isrc)
        if (c != '-' && c != ' ')
            out.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
    return out;
}

AudioBurnJob::AudioBurnJob(devices::Device& device, AudioDisc disc, AudioBurnOptions options)
    : device_(device), disc_(std::move(disc)), options_(std::move(options))
{
}

AudioBurnJob::~AudioBurnJob() = default;

// Lengths before decoding, at least one sector each because a track cannot be empty. Decoding may
// give other counts, so these serve only for the early checks.
std::vector<uint32_t> AudioBurnJob::estimatedSectors() const
{
    std::vector<uint32_t> out;
    for (const AudioTrack& t : disc_.tracks)
        out.push_back(uint32_t(std::max<uint64_t>(1, audio::cdSectorsForMicroseconds(t.playMicroseconds))));
    return out;
}

// Places the tracks one after another; sectors[k] is the length of track k. Outside track at once,
// pauses of 4 s and 2 s with a first track of 1000 sectors give pregaps of 300 and 150: track 1
// starts at 150 and ends at 1150, and track 2 starts at 1300.
devices::CdLayout AudioBurnJob::layout(const std::vector<uint32_t>& sectors) const
{
    devices::CdLayout l;
    const bool tao = options_.write.mode == devices::WriteMode::Tao;
    uint32_t at = 0; // where the next track's pregap begins, counted from LBA 0
    for (size_t k = 0; k < disc_.tracks.size(); ++k) {
        const AudioTrack& t = disc_.tracks[k];
        // Track at once leaves 2 s between tracks whatever the pauses; the
        // first track's pregap holds at least those 2 s.
        uint32_t pregap = tao ? 150 : t.pauseSeconds * audio::kCdSectorsPerSecond;
        if (k == 0)
            pregap = std::max<uint32_t>(pregap, 150);
        // LBA 0 lies after the first 150 pregap sectors, so only what the first pregap has beyond
        // them moves the start.
        const uint32_t start = k == 0 ? pregap - 150 : at + pregap;
        devices::TrackRecord r = devices::trackRecord(int(k) + 1, 1, start, sectors[k], devices::TrackFormat::Audio);
        r.pregap = pregap;
        // Index points are given relative to the track's start and become disc addresses here.
        for (uint32_t i : t.indexes)
            r.indexes.push_back(start + i);
        r.isrc = normalizedIsrc(t.isrc);
        l.tracks.push_back(r);
        at = start + sectors[k];
    }
    l.mcn = disc_.mcn;
    images::CdText text;
    text.disc = disc_.text;
    // The codes are dropped before the emptiness tests, so neither those tests nor the encoder
    // sees them.
    text.disc.code.clear();
    for (size_t k = 0; k < disc_.tracks.size(); ++k) {
        images::CdTextEntry e = disc_.tracks[k].text;
        e.code.clear();
        if (!e.empty())
            text.tracks[int(k) + 1] = e;
    }
    if (!text.empty() && !disc_.tracks.empty())
        l.cdText = images::encodeCdText(text, {1, int(disc_.tracks.size()), disc_.unicodeText});
    l.subchannel = options_.write.mode == devices::WriteMode::Raw;
    return l;
}

CdBurnSettings AudioBurnJob::settings() const
{
    CdBurnSettings s;
    s.write = options_.write;
    s.closeMedium = true;
    s.verify = options_.verify;
    s.ejectAfter = options_.ejectAfter;
    s.blankOnly = true;
    s.needs = "An audio CD needs a blank CD-R or CD-RW";
    return s;
}

void AudioBurnJob::prepare()
{
    if (disc_.tracks.empty())
        throw DeviceError(eeInvalidArgument, "The audio CD holds no track");
    if (disc_.tracks.size() > 99)
        throw DeviceError(eeInvalidArgument, "An audio CD holds at most 99 tracks");
    if (!disc_.mcn.empty() && !images::isValidMcn(disc_.mcn))
        throw DeviceError(eeInvalidArgument, "The MCN \"" + disc_.mcn + "\" is not 13 digits");
    // The index points are held against the estimate here so that a plain mistake shows before the
    // long decoding.
    const std::vector<uint32_t> sectors = estimatedSectors();
    for (size_t k = 0; k < disc_.tracks.size(); ++k) {
        const AudioTrack& t = disc_.tracks[k];
        const std::string isrc = normalizedIsrc(t.isrc);
        if (!isrc.empty() && !images::isValidIsrc(isrc))
            throw DeviceError(eeInvalidArgument, trackName(k) + ": the ISRC \"" + t.isrc +
                                                     "\" is not 2 letters, 3 letters or digits and 7 digits");
        // Starting at 0 refuses an index point at sector 0, which would coincide with the track's
        // start.
        uint32_t previous = 0;
        for (uint32_t at : t.indexes) {
            if (at <= previous || at >= sectors[k])
                throw DeviceError(eeInvalidArgument, trackName(k) + ": the index point at sector " + std::to_string(at) +
                                                         " lies outside the track or out of order");
            previous = at;
        }
    }
    devices::CdLayout estimate;
    // Encoding the CD-Text can fail on the given texts, so the image error is turned into the
    // device error used for bad arguments.
    try {
        estimate = layout(sectors);
    } catch (const images::ImageError& e) {
        throw DeviceError(eeInvalidArgument, "There is " + std::string(e.what()));
    }
    if (!estimate.cdText.empty() && options_.write.mode == devices::WriteMode::Tao)
        throw DeviceError(eeInvalidArgument, "CD-Text is written only disc at once, not track at once");
    // Only the layout matters for this check, so the session has no sector feed yet.
    checkCdPlan(device_, {{estimate, nullptr}}, settings());
}

Outcome AudioBurnJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    // Every track's exact length, by decoding it into the cache.
    const size_t n = disc_.tracks.size();
    std::vector<std::shared_ptr<images::ByteSource>> pcm(n);
    std::vector<std::string> errors(n);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        // The atomic counter gives each track to one thread, which alone writes that track's slots
        // in pcm and errors, so no lock is needed. After a failure or a stop no new track is
        // begun, but tracks already under way finish or fail on their own.
        for (size_t k; !failed && !stop && (k = next++) < n;) {
            try {
                pcm[k] = decodeAudioFile(disc_.tracks[k].source, options_.workFolder, &stop);
            } catch (const std::exception& e) {
                errors[k] = e.what();
                failed = true;
            }
        }
    };
    unsigned threads = options_.decodeThreads;
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // The calling thread decodes as well, so 3 tracks with 4 threads allowed make 3 workers, of
    // which 2 are started. hardware_concurrency() may return 0, which the clamp raises to 1.
    threads = unsigned(std::min<size_t>(threads, n));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    // Tested before the errors, because a decoder interrupted by the stop may have left one, and
    // the user's abort should not be reported as a bad file.
    if (stop)
        return {eeAborted, "The write was aborted by the user"};
    // With several failures the lowest track number is reported, whichever thread failed first.
    for (size_t k = 0; k < n; ++k)
        if (!errors[k].empty())
            return {eeAudioFile, trackName(k) + ": " + errors[k]};

    std::vector<uint32_t> sectors;
    for (size_t k = 0; k < n; ++k) {
        sectors.push_back(uint32_t(std::max<uint64_t>(1, audio::cdSectorsFor(pcm[k]->size()))));
        // An index point that fitted the estimate can lie past the end once the exact length is
        // known.
        for (uint32_t at : disc_.tracks[k].indexes)
            if (at >= sectors.back())
                return {eeInvalidArgument, trackName(k) + ": the index point at sector " + std::to_string(at) +
                                               " lies beyond the track's end"};
    }
    devices::CdLayout exact = layout(sectors);
    // The feed gets the same exact layout as the plan, so the sectors it serves match the
    // addresses being written.
    CdSessionPlan session{exact, std::make_shared<PcmFeed>(exact, pcm)};
    return burnCdPlan(device_, {session}, settings(), stop, events);
}

} // namespace pyrovane::engine::jobs
