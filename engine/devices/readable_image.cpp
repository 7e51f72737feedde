/*
 * Opens an image file and presents it as a medium with sessions, tracks and sector sources.
 * Opening asks the image library for the format first: "ISO" images are reopened as a plain sector
 * file, others stay with the library. Either way the constructor fills in the medium state once
 * and medium() hands out copies, while the sector sources share ownership of what they read from
 * and so may outlive the object that made them. An ImageError becomes a DeviceError on opening and
 * a false return from reads.
 */
#include "engine/devices/readable_image.h"

#include "engine/fs/fs_error.h"
#include "engine/images/cd_text.h"
#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace pyrovane::engine::devices {

namespace {

// The image file held open a second time for copies inside the kernel.
struct StoredFile {
    // Stays -1 when the open fails; reads still go through the source, and only stored() has
    // nothing to offer.
    int fd = -1;
    explicit StoredFile(const std::filesystem::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~StoredFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    StoredFile(const StoredFile&) = delete;
    StoredFile& operator=(const StoredFile&) = delete;
};

// Reads through the image's one open file; pread keeps several readers
// apart. The sectors of a plain image are stored in it as they are.
class SharedSource : public StoredSectorSource {
public:
    SharedSource(std::shared_ptr<fs::SectorSource> source, std::shared_ptr<StoredFile> file)
        : source_(std::move(source)), file_(std::move(file))
    {
    }
    uint64_t sectorCount() const override { return source_->sectorCount(); }
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override { return source_->read(lba, count, out); }
    // Gives the descriptor and the byte offset at which the sectors lie, so sector 16 is at 16 *
    // fs::kSectorSize. The descriptor still belongs to the StoredFile: the caller must not close
    // it, and it stays open only while a source or the image holds that object.
    std::optional<StoredSectors> stored(uint64_t lba, uint32_t count) override
    {
        // Subtracting after the first test avoids the overflow that lba + count could have.
        if (!file_ || file_->fd < 0 || lba > sectorCount() || count > sectorCount() - lba)
            return std::nullopt;
        return StoredSectors{file_->fd, lba * fs::kSectorSize};
    }

private:
    std::shared_ptr<fs::SectorSource> source_;
    std::shared_ptr<StoredFile> file_;
};

class PlainImage : public ReadableImage {
public:
    PlainImage(std::shared_ptr<fs::SectorSource> source, const std::filesystem::path& path)
        : source_(std::move(source)), file_(std::make_shared<StoredFile>(path))
    {
        const uint64_t sectors = source_->sectorCount();
        // Track and session records count in 32 bits, so a larger file is capped at 0xFFFFFFFF
        // sectors here; the type still follows from the full count.
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(sectors, 0xFFFFFFFFu));
        medium_.present = true;
        medium_.type = plainImageType(sectors);
        medium_.capacity = count;
        medium_.closed = true;
        SessionRecord s;
        s.number = 1;
        s.count = count;
        s.tracks.push_back(trackRecord(1, 1, 0, count, TrackFormat::Mode1));
        medium_.sessions.push_back(s);
    }
    MediumState medium() const override { return medium_; }
    std::unique_ptr<fs::SectorSource> openSectors() override { return std::make_unique<SharedSource>(source_, file_); }

private:
    std::shared_ptr<fs::SectorSource> source_;
    std::shared_ptr<StoredFile> file_;
    MediumState medium_;
};

// An image through the image library: its track table as the medium's
// sessions and tracks, its sectors through the library's reads.
class LibraryImage : public ReadableImage {
public:
    explicit LibraryImage(std::shared_ptr<images::DiscImage> image) : image_(std::move(image))
    {
        const images::Disc& disc = image_->disc();
        // Every format but DMG is taken as a CD; a DMG's type follows from its size, so the
        // capacity has to be set before the type.
        const bool cd = image_->formatName() != "DMG";
        medium_.present = true;
        medium_.closed = true;
        // Library addresses are signed, as a pregap may lie before 0; negative ones become 0 in
        // the unsigned records.
        medium_.capacity = static_cast<uint64_t>(std::max<int32_t>(0, disc.end()));
        medium_.type = cd ? MediumType::CdRom : plainImageType(medium_.capacity);
        medium_.mcn = disc.mcn;
        for (const images::CdSession& s : disc.sessions) {
            // front() below needs at least one track.
            if (s.tracks.empty())
                continue;
            SessionRecord r;
            r.number = s.number;
            // The session starts at its first track's start, without the pregap, and its count
            // runs from there to the lead-out: a start of 0 and a lead-out at 30000 give 30000.
            r.start = static_cast<uint32_t>(std::max<int32_t>(0, s.tracks.front().start));
            r.count = static_cast<uint32_t>(std::max<int32_t>(0, s.leadOut() - static_cast<int32_t>(r.start)));
            for (const images::CdTrack& t : s.tracks) {
                TrackRecord tr;
                tr.number = t.number;
                tr.session = s.number;
                tr.start = static_cast<uint32_t>(std::max<int32_t>(0, t.start));
                tr.count = t.length();
                tr.pregap = t.pregap();
                tr.format = deviceTrackFormat(t.format);
                for (int32_t at : t.indexes)
                    tr.indexes.push_back(static_cast<uint32_t>(std::max<int32_t>(0, at)));
                tr.flags = t.flags;
                tr.isrc = t.isrc;
                r.tracks.push_back(tr);
            }
            medium_.sessions.push_back(r);
        }
        // Packs the image already holds go first and are passed on byte for byte; texts are
        // encoded only when there are none.
        if (!disc.cdTextPacks.empty()) {
            for (const images::CdTextPack& p : disc.cdTextPacks)
                packs_.insert(packs_.end(), p.begin(), p.end());
        } else if (!disc.cdText.empty()) {
            // Texts a sheet gave as lines, as the packs a lead-in would hold.
            try {
                for (const images::CdTextPack& p : images::encodeCdText(
                         disc.cdText, {disc.firstTrackNumber(), disc.lastTrackNumber(), true}))
                    packs_.insert(packs_.end(), p.begin(), p.end());
            } catch (const images::ImageError&) {
                packs_.clear(); // more text than a lead-in holds: none
            }
        }
    }

    MediumState medium() const override { return medium_; }

    std::unique_ptr<fs::SectorSource> openSectors() override
    {
        // Holds the image itself, not the LibraryImage, so it works on after that is gone.
        struct Source : fs::SectorSource {
            std::shared_ptr<images::DiscImage> image;
            uint64_t sectors = 0;
            uint64_t sectorCount() const override { return sectors; }
            bool read(uint64_t lba, uint32_t count, uint8_t* out) override
            {
                // The capacity came from an int32_t, so this test also keeps the address within
                // range of the cast below.
                if (lba > sectors || count > sectors - lba)
                    return false;
                try {
                    image->read(static_cast<int32_t>(lba), count, images::ReadMode::UserData, out);
                    return true;
                } catch (const images::ImageError&) {
                    return false;
                }
            }
        };
        auto source = std::make_unique<Source>();
        source->image = image_;
        source->sectors = medium_.capacity;
        return source;
    }

    std::unique_ptr<RawSectorSource> openRawSectors() override
    {
        if (medium_.type != MediumType::CdRom)
            return nullptr;
        struct Raw : RawSectorSource {
            std::shared_ptr<images::DiscImage> image;
            bool read(uint64_t lba, uint32_t count, bool subchannel, uint8_t* out) override
            {
                // The library takes int32_t addresses; a larger one would not survive the cast.
                if (lba > 0x7fffffffu)
                    return false;
                try {
                    image->read(static_cast<int32_t>(lba), count,
                                subchannel ? images::ReadMode::RawWithSubchannel : images::ReadMode::Raw, out);
                    return true;
                } catch (const images::ImageError&) {
                    return false;
                }
            }
        };
        auto raw = std::make_unique<Raw>();
        raw->image = image_;
        return raw;
    }

    std::vector<uint8_t> cdTextPacks() const override { return packs_; }

private:
    std::shared_ptr<images::DiscImage> image_;
    MediumState medium_;
    std::vector<uint8_t> packs_;
};

} // namespace

// Both limits are inclusive: 360000 sectors are a CD, 360001 a DVD, 4173824 still a DVD and
// 4173825 a Blu-ray disc.
MediumType plainImageType(uint64_t sectors)
{
    if (sectors <= 360000)
        return MediumType::CdRom;
    if (sectors <= 4173824)
        return MediumType::DvdRom;
    return MediumType::BdRom;
}

std::unique_ptr<ReadableImage> openReadableImage(const std::filesystem::path& path,
                                                 const images::ImageOpenOptions& options)
{
    std::unique_ptr<images::DiscImage> image;
    try {
        image = images::openDiscImage(path, options);
    } catch (const images::ImageError& e) {
        throw DeviceError(eeNoMedium, e.what());
    }
    if (image->formatName() != "ISO")
        return std::make_unique<LibraryImage>(std::move(image));
    // Plain images are read sector for sector from the file, which leaves
    // out a cut-off last sector rather than padding it.
    image.reset();
    std::shared_ptr<fs::SectorSource> source;
    try {
        source = fs::openImageFile(path);
    } catch (const fs::FsError& e) {
        throw DeviceError(eeNoMedium, e.what());
    }
    // A file without a whole sector would otherwise become a medium that is present with a track
    // of 0 sectors.
    if (source->sectorCount() == 0)
        throw DeviceError(eeNoMedium, "The image " + path.string() + " holds no whole sector");
    return std::make_unique<PlainImage>(std::move(source), path);
}

} // namespace pyrovane::engine::devices
