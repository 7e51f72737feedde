/*
 * Collects sector reservations into an ordered region list, then plays that list back as one
 * unbroken run of sectors. Each reservation moves next_ forward or leaves it, so regions_ stays
 * ascending without overlap, and stream can walk it once with a single index. Fill callbacks are
 * stored when sectors are reserved but run only while streaming, so the addresses they look up may
 * still be assigned in between.
 */
#include "engine/fs/image_layout.h"

#include "engine/fs/fs_error.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pyrovane::fs {

ImageLayout::ImageLayout(uint32_t sessionStart) : sessionStart_(sessionStart), next_(sessionStart) {}

uint32_t ImageLayout::reserve(uint32_t count, std::string name, SectorFill fill)
{
    uint32_t start = next_;
    if (count > 0) {
        // Subtracting instead of adding keeps the test itself from wrapping. A count of 0 skips
        // this block: it adds no region, and the returned address is also the next item's.
        if (UINT32_MAX - next_ < count)
            throw FsError(errNotEnoughSpace, "The image does not fit in 32-bit sector addresses.");
        regions_.push_back(Region{start, count, std::move(name), std::move(fill)});
        next_ += count;
    }
    return start;
}

void ImageLayout::reserveAt(uint32_t start, uint32_t count, std::string name, SectorFill fill)
{
    if (start < next_)
        throw FsError(errCorruptImage, "Layout error: " + name + " overlaps an earlier region.");
    next_ = start;
    reserve(count, std::move(name), std::move(fill));
}

void ImageLayout::padTo(uint32_t sector)
{
    next_ = std::max(next_, sector);
}

void ImageLayout::stream(SectorSink& sink, const std::atomic<bool>* stopRequested,
                         const std::function<void(uint64_t, uint64_t)>& progress,
                         uint32_t chunkSectors) const
{
    chunkSectors = std::max<uint32_t>(chunkSectors, 1);
    const uint64_t total = sectorCount();
    std::vector<uint8_t> buffer(static_cast<size_t>(chunkSectors) * kSectorSize);
    uint64_t done = 0;
    uint32_t pos = sessionStart_;
    size_t regionIndex = 0;

    auto checkStop = [&] {
        if (stopRequested != nullptr && stopRequested->load(std::memory_order_relaxed))
            throw FsError(errCancelled, "Writing was cancelled.");
    };

    while (pos < next_) {
        checkStop();
        while (regionIndex < regions_.size() && regions_[regionIndex].start + regions_[regionIndex].count <= pos)
            ++regionIndex;
        uint32_t count;
        const Region* region = nullptr;
        if (regionIndex < regions_.size() && regions_[regionIndex].start <= pos) {
            region = &regions_[regionIndex];
            // A chunk stops at the region's end, so a fill is asked only for sectors of its own
            // region. With 512-sector chunks, a region of 600 is filled as 512 and then 88.
            count = std::min(chunkSectors, region->start + region->count - pos);
        } else {
            uint32_t gapEnd = regionIndex < regions_.size() ? regions_[regionIndex].start : next_;
            count = std::min(chunkSectors, gapEnd - pos);
        }
        // The buffer is reused, so without clearing it, gaps and partly filled sectors would
        // repeat data of the previous chunk.
        std::memset(buffer.data(), 0, static_cast<size_t>(count) * kSectorSize);
        if (region != nullptr && region->fill)
            region->fill(pos, count, buffer.data());
        sink.write(buffer.data(), count);
        pos += count;
        done += count;
        if (progress)
            progress(done, total);
    }
}

} // namespace pyrovane::fs
