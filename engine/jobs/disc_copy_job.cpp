#include "engine/jobs/disc_copy_job.h"

#include "engine/fs/fs_error.h"
#include "engine/jobs/data_sessions.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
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
    SectorRange range;
    bool closeMedium = false;
};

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
    float fill()
    {
        std::lock_guard lock(m_);
        return slots_ ? 100.f * static_cast<float>(full_.size()) / static_cast<float>(slots_) : 0.f;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<Chunk>> free_, full_;
    size_t slots_ = 0;
    bool readerDone_ = false, closed_ = false;
    std::exception_ptr error_;
};

bool blank(const MediumState& m) { return m.present && m.blank(); }

} // namespace

DiscCopyJob::DiscCopyJob(devices::Device& source, devices::Device& destination, DiscCopyOptions options)
    : source_(source), destination_(destination), options_(std::move(options))
{
}

Outcome DiscCopyJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    Outcome outcome = attempt([&] { copy(stop, events); }, eeWriteFailed);
    if (outcome.code == fs::errCancelled)
        outcome = {eeAborted, kAbortedText};
    return outcome;
}

void DiscCopyJob::copy(const std::atomic<bool>& stop, const JobEvents& events)
{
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
    if (options_.mode != CopyReadMode::UserData || audio) {
        if (devices::mediumClass(to.type) != devices::MediumClass::Cd)
            throw DeviceError(eeInvalidArgument, "Audio and raw sectors can only be copied onto a CD");
        throw DeviceError(eeNotSupported, "Copies of raw and audio sectors are not available yet");
    }

    std::unique_ptr<fs::SectorSource> source = source_.openSectors();
    if (!source)
        throw DeviceError(eeNoMedium, "The source disc cannot be read");
    const DataPlan plan = planDataSessions(from, *source, options_.fullCapacity);
    PlannedReader reader(*source, plan, options_.policy);
    const bool sourceClosed = from.closed || from.isReadOnly();

    // What is written where, checked before the first sector is.
    std::vector<Unit> units;
    if (devices::isRandomAccess(to.type)) {
        units.push_back({{0, plan.end}, false});
        if (uint64_t{plan.end} > to.capacity)
            throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
    } else {
        // Sessions keep their recorded sectors, so each one lies where the
        // source's file systems expect it; only the last may end with its
        // file system.
        std::vector<SectorRange> ranges = plan.recorded;
        if (!ranges.empty() && !plan.sessions.empty() && plan.sessions.back().start == ranges.back().start)
            ranges.back() = plan.sessions.back();
        reader.readAsRecorded(ranges);
        uint32_t next = to.nextWritable();
        int sessions = static_cast<int>(to.sessions.size());
        for (size_t i = 0; i < ranges.size(); ++i) {
            const SectorRange& r = ranges[i];
            if (r.start != next)
                throw DeviceError(eeSessionAddress, "Session " + std::to_string(i + 1) + " of the source starts at sector " +
                                                        std::to_string(r.start) + ", where the destination cannot start one");
            if (i + 1 < ranges.size() && !devices::isAppendable(to.type))
                throw DeviceError(eeSessionAddress, devices::mediumTypeText(to.type) + " takes no second session");
            units.push_back({r, sourceClosed && i + 1 == ranges.size()});
            next = destination_.nextSessionStart(to.type, r.end(), ++sessions);
        }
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
    ChunkRing ring(std::max<size_t>(2, options_.cacheBytes / chunkBytes));
    std::thread readerThread;
    if (!direct)
        readerThread = std::thread([&] {
            try {
                for (const Unit& u : units)
                    for (uint32_t lba = u.range.start; lba < u.range.end();) {
                        if (stop)
                            throw fs::FsError(fs::errCancelled, kAbortedText);
                        std::unique_ptr<Chunk> c = ring.takeFree();
                        if (!c)
                            return ring.readerDone(nullptr);
                        c->lba = lba;
                        c->count = std::min(kChunkSectors, u.range.end() - lba);
                        c->data.resize(size_t{c->count} * fs::kSectorSize);
                        reader.read(lba, c->count, c->data.data());
                        lba += c->count;
                        ring.giveFull(std::move(c));
                    }
                ring.readerDone(nullptr);
            } catch (...) {
                ring.readerDone(std::current_exception());
            }
        });
    struct Joiner {
        ChunkRing& ring;
        std::thread& thread;
        void finish()
        {
            if (thread.joinable()) {
                ring.close();
                thread.join();
            }
        }
        ~Joiner() { finish(); }
    } joiner{ring, readerThread};
    std::unique_ptr<devices::SessionWriter> writer;
    // The next chunk of the unit being written: from the ring, or, copying
    // directly, copied or read by this thread (a chunk without data was
    // copied already).
    Chunk own;
    auto nextChunk = [&](uint32_t lba, uint32_t left) -> std::unique_ptr<Chunk> {
        if (!direct)
            return ring.takeFull();
        auto c = std::make_unique<Chunk>(std::move(own));
        c->lba = lba;
        c->count = std::min(kDirectSectors, left);
        c->data.clear();
        if (const auto st = reader.stored(lba, c->count); !st || !writer->writeStored(*st, c->count)) {
            c->data.resize(size_t{c->count} * fs::kSectorSize);
            reader.read(lba, c->count, c->data.data());
        }
        return c;
    };

    ProgressPacer pacer;
    uint64_t written = 0;
    auto report = [&] {
        const int percent = total ? static_cast<int>(written * 100 / total) : 100;
        if (events.progress && pacer.due(percent))
            events.progress({percent, static_cast<double>(written) * fs::kSectorSize, totalBytes,
                             writer ? writer->deviceBuffer() : 0.f, ring.fill()});
    };
    report();
    try {
        for (size_t i = 0; i < units.size(); ++i) {
            const Unit& u = units[i];
            if (!devices::isRandomAccess(to.type) && i > 0) {
                const uint32_t nwa = destination_.medium().nextWritable();
                if (nwa != u.range.start)
                    throw DeviceError(eeSessionAddress, "Session " + std::to_string(i + 1) + " would start at sector " +
                                                            std::to_string(nwa) + " instead of " +
                                                            std::to_string(u.range.start));
            }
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
                if (!c) {
                    if (std::exception_ptr e = ring.error())
                        std::rethrow_exception(e);
                    if (stop)
                        throw fs::FsError(fs::errCancelled, kAbortedText);
                    throw DeviceError(eeReadError, "The source ended early");
                }
                if (!c->data.empty())
                    writer->write(c->data.data(), c->count);
                done += c->count;
                written += c->count;
                if (direct)
                    own = std::move(*c);
                else
                    ring.giveFree(std::move(c));
                report();
            }
            if (i + 1 == units.size() && events.finalizing)
                events.finalizing();
            writer->finish();
            writer.reset();
        }
    } catch (...) {
        if (writer)
            writer->abandon();
        throw;
    }

    joiner.finish();
    if (options_.verify) {
        std::unique_ptr<fs::SectorSource> copy = destination_.openSectors();
        if (!copy)
            throw DeviceError(eeVerifyFailed, "The copy cannot be read back");
        const uint32_t step = std::max<uint32_t>(1, options_.verifySectors);
        std::vector<uint8_t> expected(size_t{step} * fs::kSectorSize), got(expected.size());
        for (const Unit& u : units)
            for (uint32_t lba = u.range.start; lba < u.range.end(); lba += step) {
                if (stop)
                    throw fs::FsError(fs::errCancelled, kAbortedText);
                const uint32_t n = std::min(step, u.range.end() - lba);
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

} // namespace pyrovane::engine::jobs
