#pragma once

// CD sessions as jobs write them: the layout of a session of a track table
// (an image's, a cue project's, an audio project's), where its sectors come
// from, and the loop that hands them to a device in pieces.

#include "engine/devices/device.h"
#include "engine/images/disc_image.h"
#include "engine/images/track_table.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace pyrovane::engine::jobs {

// The layout of `session` of `disc` at the addresses the table gives it. The
// first session carries the disc's MCN and CD-Text: its packs as the source
// held them, else packs made from its texts (a block that does not fit ISO
// 8859-1 in the double-byte code when `doubleByteText`). Throws
// images::ImageError(CdTextTooLarge) for more text than a lead-in holds.
devices::CdLayout layoutOf(const images::Disc& disc, const images::CdSession& session, bool doubleByteText = true);

// Whether an image is one track of 2048-byte sectors (an ISO, a plain DMG):
// what DVD and BD media take, and what a CD takes as mode 1 or mode 2.
bool holdsUserDataOnly(const images::DiscImage& image);

// The same layout moved so that its first track starts at `start`.
devices::CdLayout movedTo(devices::CdLayout layout, uint32_t start);

// Where a CD session's sectors come from: `count` sectors from `lba`, 2352
// bytes each (and 96 of subchannel after each one when asked). Throws to end
// the write.
class SectorFeed {
public:
    virtual ~SectorFeed() = default;
    virtual void read(int32_t lba, uint32_t count, bool subchannel, uint8_t* out) = 0;
};

// The sectors of a disc image, read at the image's own addresses plus
// `shift` (the disc's address minus the image's).
class ImageFeed : public SectorFeed {
public:
    explicit ImageFeed(images::DiscImage& image, int64_t shift = 0) : image_(image), shift_(shift) {}
    void read(int32_t lba, uint32_t count, bool subchannel, uint8_t* out) override;

private:
    images::DiscImage& image_;
    int64_t shift_;
};

// The 2048-byte sectors of a plain image as a data track at the disc's
// addresses: mode 1, or mode 2 form 1 sectors. The image's sector 0 is the
// disc's `start`.
class UserDataFeed : public SectorFeed {
public:
    UserDataFeed(images::DiscImage& image, uint32_t start, bool mode2) : image_(image), start_(start), mode2_(mode2) {}
    void read(int32_t lba, uint32_t count, bool subchannel, uint8_t* out) override;

private:
    images::DiscImage& image_;
    uint32_t start_;
    bool mode2_;
};

// Writes the sectors of a request with a CD layout from `feed` into
// `writer`, a piece at a time: `progress` gets the sectors written after each
// piece. Throws fs::FsError(errCancelled) once `stop` is set, and what the
// feed or the writer throw.
void writeCdSectors(devices::SessionWriter& writer, const devices::WriteRequest& request, SectorFeed& feed,
                    const std::atomic<bool>* stop, const std::function<void(uint32_t written)>& progress);

} // namespace pyrovane::engine::jobs
