/*
 * Copies a disc to a blank medium in another device and, on request, compares the result with the
 * source. run() wraps copy(), which checks both media and takes one of two routes: user data is
 * written here session by session, while audio and raw sectors go to copyCd() and the CD burn. On
 * both routes a RingReader thread fills a ChunkRing ahead of the writing thread, except when
 * stored sectors pass from file to file. Session addresses are checked before the first write, and
 * the reading thread is joined before verification uses the same source.
 */
#include "engine/jobs/disc_copy_job.h"

#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"
#include "engine/images/image_error.h"
#include "engine/jobs/cd_burn.h"
#include "engine/jobs/data_sessions.h"
#include "engine/jobs/raw_reading.h"
#include "engine/jobs/write_ending.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <mutex>
#include <thread>
#include <vector>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;
using devices::MediumState;

const char* const kAbortedText = "The copy was aborted by the user";
constexpr uint32_t kChunkSectors = 64;    // 128 KiB a read and a write through the ring
constexpr uint32_t kDirectSectors = 2048; // 4 MiB a copy from file to file

// One session of the copy.
struct Unit {
    // Absolute sectors, the same on the source and on the destination.
    SectorRange range;
    // Goes into the write request; set on the last session alone, and only when the source counts
    // as closed.
    bool closeMedium = false;
};

// A run of consecutive sectors from `lba` in one buffer, which goes round between the free and the
// full queue so that its memory is reused.
struct Chunk {
    uint32_t lba = 0;
    uint32_t count = 0;
    std::vector<uint8_t> data;
};

// Buffers handed from the reading thread to the writing one. The reader
// takes empty chunks and gives full ones back in order; either side may
// stop the other.
class ChunkRing {
public:
    // The chunks made here are all there will be: when the writer falls behind, the reader has to
    // wait, which bounds the memory used.
    explicit ChunkRing(size_t chunks)
    {
        for (size_t i = 0; i < chunks; ++i)
            free_.push_back(std::make_unique<Chunk>());
        slots_ = chunks;
    }

    std::unique_ptr<Chunk> takeFree()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !free_.empty() || closed_; });
        // Closing wins over a free chunk, so a reader that is no longer wanted stops at its next
        // request.
        if (closed_)
            return nullptr;
        auto c = std::move(free_.front());
        free_.pop_front();
        return c;
    }
    void giveFull(std::unique_ptr<Chunk> c)
    {
        std::lock_guard lock(m_);
        full_.push_back(std::move(c));
        cv_.notify_all();
    }
    // nullptr once the reader has ended (or failed) and nothing is left.
    std::unique_ptr<Chunk> takeFull()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !full_.empty() || readerDone_ || closed_; });
        // The queue is tested rather than the end flags, so chunks read before an error or a close
        // are still handed out and the end shows only after them.
        if (full_.empty())
            return nullptr;
        auto c = std::move(full_.front());
        full_.pop_front();
        return c;
    }
    void giveFree(std::unique_ptr<Chunk> c)
    {
        std::lock_guard lock(m_);
        free_.push_back(std::move(c));
        cv_.notify_all();
    }
    // The reading thread must come through here however it ends, else a writer in takeFull() could
    // wait for ever. Flag and error are set under one lock, so whoever sees the end can also see
    // its cause.
    void readerDone(std::exception_ptr error)
    {
        std::lock_guard lock(m_);
        readerDone_ = true;
        error_ = error;
        cv_.notify_all();
    }
    void close()
    {
        std::lock_guard lock(m_);
        closed_ = true;
        cv_.notify_all();
    }
    std::exception_ptr error()
    {
        std::lock_guard lock(m_);
        return error_;
    }
    // What ended the reading once takeFull() gives nothing more: the
    // reader's error, the stop, or a source shorter than the copy.
    [[noreturn]] void throwEnd(const std::atomic<bool>& stop)
    {
        // The reader's error comes first, since it names the cause even when `stop` was set in the
        // meantime.
        if (std::exception_ptr e = error())
            std::rethrow_exception(e);
        if (stop)
            throw fs::FsError(fs::errCancelled, kAbortedText);
        throw DeviceError(eeReadError, "The source ended early");
    }
    // Counts the chunks waiting to be written, not those either thread holds: 128 of 512 give 25
    // percent.
    float fill()
    {
        std::lock_guard lock(m_);
        return slots_ ? 100.f * static_cast<float>(full_.size()) / static_cast<float>(slots_) : 0.f;
    }

private:
    std::mutex m_;
    // One condition serves both sides; a change wakes all waiters, and each wait tests its own
    // predicate again.
    std::condition_variable cv_;
    std::deque<std::unique_ptr<Chunk>> free_, full_;
    size_t slots_ = 0;
    bool readerDone_ = false, closed_ = false;
    std::exception_ptr error_;
};

// False for an empty drive as well, so copy() tests for a missing medium first and can report it
// as such.
bool blank(const MediumState& m) { return m.present && m.blank(); }

// A thread that reads runs of sectors in order into a ring, a chunk at a
// time, until all are read, the ring is closed or a read fails (then the
// ring carries the error). Destroyed, it closes the ring and waits.
class RingReader {
public:
    using Read = std::function<void(uint32_t lba, uint32_t count, uint8_t* out)>;
    // `runs` and `read` move into the thread, but the ring, `stop` and whatever `read` refers to
    // are only borrowed and must outlive this object.
    RingReader(ChunkRing& ring, std::vector<SectorRange> runs, uint32_t sectorBytes, Read read,
               const std::atomic<bool>& stop)
        : ring_(ring)
    {
        thread_ = std::thread([this, runs = std::move(runs), sectorBytes, read = std::move(read), &stop] {
            try {
                for (const SectorRange& r : runs)
                    for (uint32_t lba = r.start; lba < r.end();) {
                        // Looked at before each chunk, so a read in progress is finished first.
                        if (stop)
                            throw fs::FsError(fs::errCancelled, kAbortedText);
                        std::unique_ptr<Chunk> c = ring_.takeFree();
                        // A closed ring is an ordinary end and leaves no error.
                        if (!c)
                            return ring_.readerDone(nullptr);
                        c->lba = lba;
                        // A chunk stays within one run: 150 sectors come as 64, 64 and 22.
                        c->count = std::min(kChunkSectors, r.end() - lba);
                        c->data.resize(size_t{c->count} * sectorBytes);
                        read(lba, c->count, c->data.data());
                        lba += c->count;
                        ring_.giveFull(std::move(c));
                    }
                ring_.readerDone(nullptr);
            } catch (...) {
                // An exception leaving a thread function would end the process, so it is carried
                // over and thrown again on the writing side.
                ring_.readerDone(std::current_exception());
            }
        });
    }
    ~RingReader() { finish(); }
    RingReader(const RingReader&) = delete;
    RingReader& operator=(const RingReader&) = delete;
    // Closes before joining, as the thread may be waiting for a free chunk that nobody returns. A
    // second call, such as the destructor's after an explicit one, finds the thread joined and
    // does nothing.
    void finish()
    {
        if (thread_.joinable()) {
            ring_.close();
            thread_.join();
        }
    }

private:
    ChunkRing& ring_;
    std::thread thread_;
};

// The sectors of a CD copy as the writer asks for them, in order: a thread
// of its own reads the sessions ahead into the ring, this side hands them
// out in the pieces the writer takes.
class RingFeed : public SectorFeed {
public:
    RingFeed(ChunkRing& ring, uint32_t sectorBytes, const std::atomic<bool>& stop)
        : ring_(ring), sectorBytes_(sectorBytes), stop_(stop)
    {
    }
    // Pieces and chunks need not match in size: with chunks of 64 sectors, requests for 27 take
    // 27, 27, then 10 and 17 from the next chunk. The subchannel flag is ignored, because the size
    // of a sector was fixed at construction and must be the one the ring was filled with.
    void read(int32_t lba, uint32_t count, bool, uint8_t* out) override
    {
        for (uint32_t done = 0; done < count;) {
            if (!chunk_ || used_ == chunk_->count) {
                // The used-up chunk goes back before the wait, so this side never holds one chunk
                // while it waits for another.
                if (chunk_)
                    ring_.giveFree(std::move(chunk_));
                chunk_ = ring_.takeFull();
                used_ = 0;
                if (!chunk_)
                    ring_.throwEnd(stop_);
            }
            const uint32_t at = uint32_t(lba) + done;
            // The ring cannot seek: a request has to follow on from the one before, in the order
            // of the runs given to the reader.
            if (chunk_->lba + used_ != at)
                throw DeviceError(eeReadError, "The source's sectors came out of order at sector " + std::to_string(at));
            const uint32_t n = std::min(count - done, chunk_->count - used_);
            std::memcpy(out + size_t{done} * sectorBytes_, chunk_->data.data() + size_t{used_} * sectorBytes_,
                        size_t{n} * sectorBytes_);
            used_ += n;
            done += n;
        }
    }

private:
    ChunkRing& ring_;
    uint32_t sectorBytes_;
    const std::atomic<bool>& stop_;
    // The chunk being handed out, kept between calls; `used_` counts its sectors already given.
    std::unique_ptr<Chunk> chunk_;
    uint32_t used_ = 0;
};

} // namespace

DiscCopyJob::DiscCopyJob(devices::Device& source, devices::Device& destination, DiscCopyOptions options)
    : source_(source), destination_(destination), options_(std::move(options))
{
}

Outcome DiscCopyJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    Outcome outcome = attempt([&] { copy(stop, events); }, eeWriteFailed);
    // A stop is reported in the copy's own words, whichever step raised it.
    if (outcome.code == fs::errCancelled)
        outcome = {eeAborted, kAbortedText};
    return outcome;
}

void DiscCopyJob::copy(const std::atomic<bool>& stop, const JobEvents& events)
{
    // Two device objects can stand for one drive, so the paths are compared as well.
    if (&source_ == &destination_ || source_.info().path == destination_.info().path)
        throw DeviceError(eeInvalidArgument, "The source and the destination are one drive");
    const MediumState from = devices::presentMedium(source_);
    if (from.blank())
        throw DeviceError(eeNoSession, "The source disc is blank");
    const MediumState to = destination_.medium();
    if (!to.present)
        throw DeviceError(eeNoMedium, "There is no disc in the destination drive.");
    if (!blank(to))
        throw DeviceError(eeNotBlank, "The disc in the destination drive is not blank");
    if (to.isReadOnly())
        throw DeviceError(eeMediumNotWritable, devices::mediumTypeText(to.type) + " is a read-only medium");

    bool audio = false;
    for (const auto& s : from.sessions)
        for (const auto& t : s.tracks)
            audio = audio || t.format == devices::TrackFormat::Audio;
    // A single audio track sends the whole disc down the CD route, also in user-data mode, because
    // the route below handles 2048-byte sectors only.
    if (options_.mode != CopyReadMode::UserData || audio) {
        if (devices::mediumClass(to.type) != devices::MediumClass::Cd)
            throw DeviceError(eeInvalidArgument, "Audio and raw sectors can only be copied onto a CD");
        if (devices::mediumClass(from.type) != devices::MediumClass::Cd)
            throw DeviceError(eeInvalidArgument, "Raw sectors can only be read from a CD");
        copyCd(from, to, stop, events);
        return;
    }

    std::unique_ptr<fs::SectorSource> source = source_.openSectors();
    if (!source)
        throw DeviceError(eeNoMedium, "The source disc cannot be read");
    const DataPlan plan = planDataSessions(from, *source, options_.fullCapacity);
    // Keeps a reference to `plan`, which must outlive it. The same reader serves copying and
    // verification, so both see the same zeros and patches.
    PlannedReader reader(*source, plan, options_.policy);
    const bool sourceClosed = from.closed || from.isReadOnly();

    // What is written where, checked before the first sector is.
    std::vector<Unit> units;
    if (devices::isRandomAccess(to.type)) {
        // An overwritable medium takes everything as one run from sector 0, with the gaps as zeros
        // and the plan's patches applied, so a source of several sessions can open at its newest
        // tree.
        units.push_back({{0, plan.end}, false});
        if (uint64_t{plan.end} > to.capacity)
            throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
    } else {
        // Sessions keep their recorded sectors, so each one lies where the
        // source's file systems expect it; only the last may end with its
        // file system.
        std::vector<SectorRange> ranges = plan.recorded;
        // Shortened only when both ranges begin at the same sector; otherwise the cut range does
        // not lie at the recorded address, and the recorded one stays.
        if (!ranges.empty() && !plan.sessions.empty() && plan.sessions.back().start == ranges.back().start)
            ranges.back() = plan.sessions.back();
        // This also turns the patches off, so each session keeps the descriptors it was recorded
        // with.
        reader.readAsRecorded(ranges);
        // `next` foretells where the destination will start each session, from the end of the one
        // before and the number of sessions by then. A session that cannot land on its source
        // address is refused here, while the disc is still blank.
        uint32_t next = to.nextWritable();
        int sessions = static_cast<int>(to.sessions.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            const SectorRange& r = ranges[i];
            if (r.start != next)
                throw DeviceError(eeSessionAddress, "Session " + std::to_string(i + 1) + " of the source starts at sector " +
                                                        std::to_string(r.start) + ", where the destination cannot start one");
            if (i + 1 < ranges.size() && !devices::isAppendable(to.type))
                throw DeviceError(eeSessionAddress, devices::mediumTypeText(to.type) + " takes no second session");
            // A source still open for further sessions leaves the copy open too.
            units.push_back({r, sourceClosed && i + 1 == ranges.size()});
            next = destination_.nextSessionStart(to.type, r.end(), ++sessions);
        }
        // Sessions rise, so the end of the last one covers them all. There is at least one, since
        // planDataSessions() throws for a disc without data.
        if (uint64_t{units.back().range.end()} > to.capacity)
            throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
    }
    uint64_t total = 0;
    for (const Unit& u : units)
        total += u.range.count;
    const double totalBytes = static_cast<double>(total) * fs::kSectorSize;

    // Between two files of stored sectors (virtual recorders) the copy goes
    // file to file inside the kernel, a run at a time on this thread;
    // otherwise a reader thread walks the units in order, a chunk at a time,
    // and this thread writes what it has read.
    const bool direct = destination_.takesStoredSectors() &&
                        dynamic_cast<devices::StoredSectorSource*>(source.get()) != nullptr;
    const size_t chunkBytes = size_t{kChunkSectors} * fs::kSectorSize;
    // At least two chunks, so that one can be read while another is written; a cache of 64 MiB
    // gives 512 of 128 KiB. The direct copy leaves the ring unused, and its fill stays 0.
    ChunkRing ring(std::max<size_t>(2, options_.cacheBytes / chunkBytes));
    // Declared after the ring and the sector reader it uses, so that on an exception the thread is
    // joined before they are destroyed.
    std::optional<RingReader> ringReader;
    if (!direct) {
        std::vector<SectorRange> runs;
        for (const Unit& u : units)
            runs.push_back(u.range);
        ringReader.emplace(ring, std::move(runs), fs::kSectorSize,
                           [&](uint32_t lba, uint32_t count, uint8_t* out) { reader.read(lba, count, out); }, stop);
    }
    std::unique_ptr<devices::SessionWriter> writer;
    // The next chunk of the unit being written: from the ring, or, copying
    // directly, copied or read by this thread (a chunk without data was
    // copied already).
    Chunk own;
    // Needs an open writer, since the direct copy already writes from here.
    auto nextChunk = [&](uint32_t lba, uint32_t left) -> std::unique_ptr<Chunk> {
        if (!direct)
            return ring.takeFull();
        // Takes over the buffer of the previous round, which comes back through `own` after the
        // write.
        auto c = std::make_unique<Chunk>(std::move(own));
        c->lba = lba;
        // 5000 sectors left go as 2048, 2048 and 904.
        c->count = std::min(kDirectSectors, left);
        c->data.clear();
        // Sectors without a stored place, or that the writer does not take this way, are read into
        // the chunk and left for the caller to write.
        if (const auto st = reader.stored(lba, c->count); !st || !writer->writeStored(*st, c->count)) {
            c->data.resize(size_t{c->count} * fs::kSectorSize);
            reader.read(lba, c->count, c->data.data());
        }
        return c;
    };

    ProgressPacer pacer;
    uint64_t written = 0;
    auto report = [&] {
        // Counted in 64 bits over all sessions together: 1500 of 6000 sectors give 25.
        const int percent = total ? static_cast<int>(written * 100 / total) : 100;
        if (events.progress && pacer.due(percent))
            events.progress({percent, static_cast<double>(written) * fs::kSectorSize, totalBytes,
                             writer ? writer->deviceBuffer() : 0.f, ring.fill()});
    };
    // No writer exists yet at this first report, so its buffer counts as 0.
    report();
    try {
        for (size_t i = 0; i < units.size(); ++i) {
            const Unit& u = units[i];
            // The address foretold in planning is checked against what the medium reports once the
            // previous session is finished; a mismatch ends the copy before this session is begun.
            if (!devices::isRandomAccess(to.type) && i > 0) {
                const uint32_t nwa = destination_.medium().nextWritable();
                if (nwa != u.range.start)
                    throw DeviceError(eeSessionAddress, "Session " + std::to_string(i + 1) + " would start at sector " +
                                                            std::to_string(nwa) + " instead of " +
                                                            std::to_string(u.range.start));
            }
            // The caller's write settings hold for each session; only place, size, closing and
            // cache are set here.
            devices::WriteRequest request = options_.write;
            request.start = u.range.start;
            request.sectors = u.range.count;
            request.closeMedium = u.closeMedium;
            request.cacheBytes = options_.cacheBytes;
            writer = destination_.beginWrite(request);
            for (uint32_t done = 0; done < u.range.count;) {
                if (stop)
                    throw fs::FsError(fs::errCancelled, kAbortedText);
                std::unique_ptr<Chunk> c = nextChunk(u.range.start + done, u.range.count - done);
                if (!c)
                    ring.throwEnd(stop);
                if (!c->data.empty())
                    writer->write(c->data.data(), c->count);
                done += c->count;
                written += c->count;
                // The buffer goes back where it came from: to `own` for the next round, or to the
                // ring, whose reader would otherwise run out of free chunks.
                if (direct)
                    own = std::move(*c);
                else
                    ring.giveFree(std::move(c));
                report();
            }
            // Announced once, before the last session is finished; the ends of earlier sessions
            // pass as part of the writing.
            if (i + 1 == units.size() && events.finalizing)
                events.finalizing();
            // Has to come before the next round, which asks the medium where the following session
            // may start.
            writer->finish();
            writer.reset();
        }
    } catch (...) {
        // A session cut short is given up before the error goes on to run(). Between sessions the
        // writer is already reset, and there is nothing to abandon.
        if (writer)
            writer->abandon();
        throw;
    }

    // Verification reads through the same PlannedReader on this thread, so the reading thread has
    // to be gone first.
    if (ringReader)
        ringReader->finish();
    if (options_.verify) {
        std::unique_ptr<fs::SectorSource> copy = destination_.openSectors();
        if (!copy)
            throw DeviceError(eeVerifyFailed, "The copy cannot be read back");
        // A setting of 0 would never advance the loop below.
        const uint32_t step = std::max<uint32_t>(1, options_.verifySectors);
        std::vector<uint8_t> expected(size_t{step} * fs::kSectorSize), got(expected.size());
        for (const Unit& u : units)
            for (uint32_t lba = u.range.start; lba < u.range.end(); lba += step) {
                if (stop)
                    throw fs::FsError(fs::errCancelled, kAbortedText);
                // With a step of 32, a unit of 100 sectors is compared as 32, 32, 32 and 4.
                const uint32_t n = std::min(step, u.range.end() - lba);
                // Read from the source again through the plan, so zeros and patches are compared
                // as they were written.
                reader.read(lba, n, expected.data());
                if (!copy->read(lba, n, got.data()))
                    throw DeviceError(eeVerifyFailed, "The copy cannot be read at sector " + std::to_string(lba));
                if (std::memcmp(expected.data(), got.data(), size_t{n} * fs::kSectorSize) != 0)
                    throw DeviceError(eeVerifyFailed, "The copy differs from the source near sector " + std::to_string(lba));
            }
    }
    if (options_.ejectAfter) {
        try {
            destination_.eject();
        } catch (const DeviceError&) {
            // The copy is written; a tray that stays closed is no failure of it.
        }
    }
}

// The route for audio and raw sectors: each session is laid out from the source's track table,
// checked, and given to burnCdPlan() with a feed that draws on a reading thread. Failures leave as
// exceptions, for run() to turn into an Outcome.
void DiscCopyJob::copyCd(const MediumState& from, const MediumState& to, const std::atomic<bool>& stop,
                         const JobEvents& events)
{
    const bool rawMode = options_.mode != CopyReadMode::UserData;
    const bool subchannel = options_.mode == CopyReadMode::RawWithSubchannel;
    // The track table and the lead-in's CD-Text are asked for before the
    // sector sources hold the drive.
    const images::Disc disc = cdTableOf(source_, from);
    std::unique_ptr<devices::RawSectorSource> raw = source_.openRawSectors();
    // Opened in user-data mode alone. The raw source is required in both modes, since audio
    // sectors come from it.
    std::unique_ptr<fs::SectorSource> user = rawMode ? nullptr : source_.openSectors();
    if (!raw)
        throw DeviceError(eeNotSupported, rawMode ? "The source drive cannot read the raw sectors of this disc"
                                                  : "The source drive cannot read the audio sectors of this disc");
    if (!rawMode && !user)
        throw DeviceError(eeNoMedium, "The source disc cannot be read");

    // Every session at its source address: the first where the blank disc
    // starts one, each later one where the destination starts the next
    // after the one before.
    std::vector<CdSessionPlan> plan;
    uint32_t next = to.nextWritable();
    int sessions = static_cast<int>(to.sessions.size());
    for (const images::CdSession& s : disc.sessions) {
        // Skipped before any counting, so an empty session neither takes a number nor moves
        // `next`.
        if (s.tracks.empty())
            continue;
        devices::CdLayout layout;
        try {
            layout = layoutOf(disc, s, true);
        } catch (const images::ImageError& e) {
            // CD-Text too large for a lead-in makes layoutOf() throw; the copy is then refused
            // rather than made without its text.
            throw DeviceError(eeInvalidArgument, std::string("The source's CD-Text cannot be copied: ") + e.what());
        }
        layout.subchannel = subchannel;
        if (!rawMode)
            for (devices::TrackRecord& t : layout.tracks)
                if (t.format != devices::TrackFormat::Audio)
                    t.format = devices::TrackFormat::Mode1; // its user data, written as mode 1
        if (layout.start() != next)
            throw DeviceError(eeSessionAddress, "Session " + std::to_string(plan.size() + 1) + " of the source starts at sector " +
                                                    std::to_string(layout.start()) + ", where the destination cannot start one");
        if (!plan.empty() && !devices::isAppendable(to.type))
            throw DeviceError(eeSessionAddress, devices::mediumTypeText(to.type) + " takes no second session");
        next = destination_.nextSessionStart(to.type, layout.start() + layout.sectors(), ++sessions);
        // The feed stays null until the reader below has told the size of a sector.
        plan.push_back({std::move(layout), nullptr});
    }
    if (plan.empty())
        throw DeviceError(eeNoSession, "The source disc holds no track");

    CdBurnSettings settings;
    settings.write = options_.write;
    settings.write.cacheBytes = options_.cacheBytes;
    // Subchannel data forces Raw whatever the caller chose. Otherwise an explicit mode is kept,
    // and only Auto becomes Sao.
    if (subchannel)
        settings.write.mode = devices::WriteMode::Raw; // the subchannel goes along only in raw writes
    else if (settings.write.mode == devices::WriteMode::Auto)
        settings.write.mode = devices::WriteMode::Sao;
    settings.closeMedium = from.closed || from.isReadOnly();
    settings.blankOnly = true;
    settings.needs = "Audio and raw sectors can only be copied onto a blank CD-R or CD-RW";
    // Comes before the ring and its thread exist, so nothing has been read ahead if the plan is
    // refused.
    checkCdPlan(destination_, plan, settings);

    CdSectorReader reader(raw.get(), user.get(), disc, options_.policy, subchannel);
    const uint32_t bytes = reader.sectorBytes();
    const size_t chunkBytes = size_t{kChunkSectors} * bytes;
    // Chunks are larger here than on the user-data route: 64 sectors of 2352 bytes make 150528
    // bytes, so a cache of 64 MiB holds 445 of them.
    ChunkRing chunks(std::max<size_t>(2, options_.cacheBytes / chunkBytes));
    // One feed for all sessions, as the ring is a single stream: they have to be burnt in the
    // order of the plan.
    auto feed = std::make_shared<RingFeed>(chunks, bytes, stop);
    for (CdSessionPlan& p : plan)
        p.feed = feed;
    // The same starts and lengths as the layouts, in the same order, or RingFeed would find the
    // sectors out of order.
    std::vector<SectorRange> runs;
    for (const CdSessionPlan& p : plan)
        runs.push_back({p.layout.start(), p.layout.sectors()});
    Outcome written;
    {
        // Lives in a scope of its own: leaving it joins the thread, also when the burn throws, so
        // `raw` and `user` are free for verification on this thread.
        RingReader ahead(chunks, std::move(runs), bytes,
                         [&](uint32_t lba, uint32_t count, uint8_t* out) { reader.read(int32_t(lba), count, out); }, stop);
        written = burnCdPlan(destination_, plan, settings, stop, events);
    }
    // Turned back into an exception, so that run() reports the stop in the copy's own words.
    if (written.code == eeAborted || written.code == fs::errCancelled)
        throw fs::FsError(fs::errCancelled, kAbortedText);
    // Other failures keep their code and text, and skip both verification and ejecting.
    if (!written.ok())
        throw DeviceError(written.code, written.text);

    if (options_.verify) {
        // The copy read back whole and compared with the source read again.
        std::unique_ptr<devices::RawSectorSource> back = destination_.openRawSectors();
        if (!back)
            throw DeviceError(eeVerifyFailed, "The copy cannot be read back");
        // Made without subchannel: only the 2352 bytes of each sector are compared, also after a
        // copy that wrote subchannel data.
        CdSectorReader again(raw.get(), user.get(), disc, options_.policy, false);
        const uint32_t step = std::max<uint32_t>(1, options_.verifySectors);
        std::vector<uint8_t> expected(size_t{step} * images::kRawSectorSize), got(expected.size());
        for (const CdSessionPlan& p : plan) {
            const uint32_t start = p.layout.start(), end = start + p.layout.sectors();
            for (uint32_t lba = start; lba < end; lba += step) {
                if (stop)
                    throw fs::FsError(fs::errCancelled, kAbortedText);
                const uint32_t n = std::min(step, end - lba);
                again.read(int32_t(lba), n, expected.data());
                if (!back->read(lba, n, false, got.data()))
                    throw DeviceError(eeVerifyFailed, "The copy cannot be read at sector " + std::to_string(lba));
                if (std::memcmp(expected.data(), got.data(), size_t{n} * images::kRawSectorSize) != 0)
                    throw DeviceError(eeVerifyFailed, "The copy differs from the source near sector " + std::to_string(lba));
            }
        }
    }
    if (options_.ejectAfter)
        ejectAfterWrite(destination_);
}

} // namespace pyrovane::engine::jobs
