// Plain images of 2048-byte sectors, whatever their extension (ISO, IMG, the
// "master" DMGs that are plain ISO images): one mode 1 data track from LBA 0,
// a short last sector padded with zeros.

#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"

namespace pyrovane::images {

std::unique_ptr<DiscImage> openPlainImage(std::shared_ptr<ByteSource> source)
{
    const uint64_t size = source->size();
    if (size == 0)
        throw ImageError(ImageErrorCode::CorruptImage, source->name() + " holds no sector");
    const uint64_t sectors = (size + 2047) / 2048;
    if (sectors > uint64_t(INT32_MAX) / 2)
        throw ImageError(ImageErrorCode::CorruptImage, source->name() + " is larger than any disc");
    Disc disc = singleTrackDisc(TrackFormat::Mode1, 2048, int32_t(sectors));
    StoredExtent e;
    e.lba = 0;
    e.count = uint32_t(sectors);
    e.storage = Storage::UserData;
    e.source = 0;
    e.stride = 2048;
    e.lastSectorBytes = uint32_t(size % 2048);
    return std::make_unique<DiscImage>("ISO", std::move(disc), std::vector<std::shared_ptr<ByteSource>>{source},
                                       std::vector<StoredExtent>{e});
}

} // namespace pyrovane::images
