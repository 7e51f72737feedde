// Images of raw 2352-byte sectors without a sheet (a BIN alone, a raw dump):
// one data track when the first sector begins with the sync pattern (its
// mode taken from that sector's header), else one audio track.

#include "engine/images/cd_sector.h"
#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"

namespace pyrovane::images {

std::unique_ptr<DiscImage> openRawImage(std::shared_ptr<ByteSource> source)
{
    const uint64_t size = source->size();
    if (size == 0)
        throw ImageError(ImageErrorCode::CorruptImage, source->name() + " holds no sector");
    uint8_t first[kRawSectorSize] = {};
    source->readAt(0, first, size_t(std::min<uint64_t>(size, kRawSectorSize)));
    const bool data = size >= 16 && hasSync(first);
    if (data && size % kRawSectorSize)
        throw ImageError(ImageErrorCode::PartialDataSector, source->name() + " does not end on a whole sector");
    const uint64_t sectors = (size + kRawSectorSize - 1) / kRawSectorSize;
    if (sectors > uint64_t(INT32_MAX) / 2)
        throw ImageError(ImageErrorCode::CorruptImage, source->name() + " is larger than any disc");
    const TrackFormat format = !data ? TrackFormat::Audio : (first[15] & 3) == 2 ? TrackFormat::Mode2 : TrackFormat::Mode1;
    Disc disc = singleTrackDisc(format, kRawSectorSize, int32_t(sectors));
    StoredExtent e;
    e.count = uint32_t(sectors);
    e.storage = Storage::Raw;
    e.source = 0;
    e.stride = kRawSectorSize;
    e.lastSectorBytes = uint32_t(size % kRawSectorSize);
    return std::make_unique<DiscImage>("BIN", std::move(disc), std::vector<std::shared_ptr<ByteSource>>{source},
                                       std::vector<StoredExtent>{e});
}

} // namespace pyrovane::images
