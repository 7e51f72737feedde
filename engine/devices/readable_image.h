#pragma once

// An image file read as the medium of a drive: the image device reads the
// image its path names through one of these. Each image format has a reader
// that answers the medium's record (a closed read-only medium with its
// sessions and tracks) and its sectors.

#include "engine/devices/device.h"
#include "engine/images/disc_image.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace pyrovane::engine::devices {

class ReadableImage {
public:
    virtual ~ReadableImage() = default;
    virtual MediumState medium() const = 0;
    // 2048-byte sectors; the readers share the image's open file.
    virtual std::unique_ptr<fs::SectorSource> openSectors() = 0;
    // Raw sectors of a CD image; nullptr for an image of 2048-byte sectors.
    virtual std::unique_ptr<RawSectorSource> openRawSectors() { return nullptr; }
    // The CD-Text packs the image carries; empty without CD-Text.
    virtual std::vector<uint8_t> cdTextPacks() const { return {}; }
};

// Opens the image at `path` and keeps it open for the object's lifetime,
// through the image library's readers: CD images (BIN with or without its
// CUE sheet, NRG, CloneCD) read as a CD-ROM with their sessions, tracks,
// raw sectors and CD-Text; DMG files and images of 2048-byte sectors (ISO
// 9660, UDF, the bridge of both) as one data track on a medium of their
// size. An image of 2048-byte sectors whose length is no whole number of
// sectors reads without its cut-off tail. Sheets that name WAVE, MP3 or AIFF
// files are read through `options.openDecodedAudio`, refused without it.
// Throws DeviceError(eeNoMedium) for a file that cannot be read as an image.
std::unique_ptr<ReadableImage> openReadableImage(const std::filesystem::path& path,
                                                 const images::ImageOpenOptions& options = {});

// How an image of `sectors` 2048-byte sectors is shown: a CD-ROM up to an
// 80-minute CD (360,000 sectors), a DVD-ROM up to a dual-layer DVD
// (4,173,824 sectors), a BD-ROM beyond.
MediumType plainImageType(uint64_t sectors);

} // namespace pyrovane::engine::devices
