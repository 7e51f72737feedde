#pragma once

// Layout first, then writers: every name space of an image reserves the
// sectors it needs in one planning pass, before any byte is produced; the
// total size is known when planning ends. Streaming then walks the regions in
// ascending sector order and asks each region's producer for its sectors, so
// nothing but the sectors in flight is ever held in memory.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pyrovane::fs {

constexpr uint32_t kSectorSize = 2048;

// Produces `count` sectors starting at absolute sector `first` into `out`
// (count * kSectorSize bytes, zeroed by the caller). Called in ascending
// order, possibly several times per region, never twice for one sector.
// Throws FsError on failure.
using SectorFill = std::function<void(uint32_t first, uint32_t count, uint8_t* out)>;

struct Region {
    uint32_t start = 0;
    uint32_t count = 0;
    std::string name; // for diagnostics: "ISO path table", "file \a\b.txt"
    SectorFill fill;  // empty: the sectors are zero
};

// Where streamed sectors go: an image file, a virtual medium, a drive.
class SectorSink {
public:
    virtual ~SectorSink() = default;
    // Takes `count` sectors; throws FsError(errWriteFailed) when it cannot.
    virtual void write(const uint8_t* data, uint32_t count) = 0;
};

class ImageLayout {
public:
    // Addresses are absolute: the first sector of the session is `sessionStart`.
    explicit ImageLayout(uint32_t sessionStart = 0);

    uint32_t sessionStart() const { return sessionStart_; }
    // The next sector not yet reserved.
    uint32_t next() const { return next_; }

    // Reserves `count` sectors at next(); returns the first. count may be 0.
    uint32_t reserve(uint32_t count, std::string name, SectorFill fill = {});
    // Reserves at a fixed address at or after next(); the gap stays zero.
    void reserveAt(uint32_t start, uint32_t count, std::string name, SectorFill fill = {});
    // Moves next() forward to `sector` (a zero gap); no effect when already past.
    void padTo(uint32_t sector);

    // One past the last reserved sector: the end of the session.
    uint32_t end() const { return next_; }
    uint32_t sectorCount() const { return next_ - sessionStart_; }
    const std::vector<Region>& regions() const { return regions_; }

    // Streams sectors sessionStart()..end() into the sink, in order, in
    // chunks of up to `chunkSectors`. `stopRequested` is polled between
    // chunks (FsError errCancelled when set); `progress` gets the sectors
    // done so far.
    void stream(SectorSink& sink, const std::atomic<bool>* stopRequested = nullptr,
                const std::function<void(uint64_t done, uint64_t total)>& progress = {},
                uint32_t chunkSectors = 512) const;

private:
    uint32_t sessionStart_;
    uint32_t next_;
    std::vector<Region> regions_; // ascending, non-overlapping
};

} // namespace pyrovane::fs
