#include "engine/devices/readable_image.h"

#include "engine/fs/fs_error.h"

namespace pyrovane::engine::devices {

namespace {

// Reads through the image's one open file; pread keeps several readers apart.
class SharedSource : public fs::SectorSource {
public:
    explicit SharedSource(std::shared_ptr<fs::SectorSource> source) : source_(std::move(source)) {}
    uint64_t sectorCount() const override { return source_->sectorCount(); }
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override { return source_->read(lba, count, out); }

private:
    std::shared_ptr<fs::SectorSource> source_;
};

class PlainImage : public ReadableImage {
public:
    explicit PlainImage(std::shared_ptr<fs::SectorSource> source) : source_(std::move(source))
    {
        const uint64_t sectors = source_->sectorCount();
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(sectors, 0xFFFFFFFFu));
        medium_.present = true;
        medium_.type = plainImageType(sectors);
        medium_.capacity = count;
        medium_.closed = true;
        SessionRecord s;
        s.number = 1;
        s.count = count;
        s.tracks.push_back({1, 1, 0, count, TrackFormat::Mode1});
        medium_.sessions.push_back(s);
    }
    MediumState medium() const override { return medium_; }
    std::unique_ptr<fs::SectorSource> openSectors() override { return std::make_unique<SharedSource>(source_); }

private:
    std::shared_ptr<fs::SectorSource> source_;
    MediumState medium_;
};

} // namespace

MediumType plainImageType(uint64_t sectors)
{
    if (sectors <= 360000)
        return MediumType::CdRom;
    if (sectors <= 4173824)
        return MediumType::DvdRom;
    return MediumType::BdRom;
}

std::unique_ptr<ReadableImage> openReadableImage(const std::filesystem::path& path)
{
    std::shared_ptr<fs::SectorSource> source;
    try {
        source = fs::openImageFile(path);
    } catch (const fs::FsError& e) {
        throw DeviceError(eeNoMedium, e.what());
    }
    if (source->sectorCount() == 0)
        throw DeviceError(eeNoMedium, "The image " + path.string() + " holds no whole sector");
    return std::make_unique<PlainImage>(std::move(source));
}

} // namespace pyrovane::engine::devices
