/*
 * Turns an image's sessions and sectors into what a CD writer takes. layoutOf describes a
 * session's tracks, and movedTo shifts such a layout to another start address. The two feeds
 * supply raw sectors for disc addresses, ImageFeed from an image's raw sectors and UserDataFeed by
 * building them around 2048-byte user data. writeCdSectors pulls pieces from a feed and hands them
 * to the writer in address order.
 */
#include "engine/jobs/cd_session.h"

#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"
#include "engine/images/image_error.h"

#include <algorithm>
#include <vector>

namespace pyrovane::engine::jobs {

devices::CdLayout layoutOf(const images::Disc& disc, const images::CdSession& session, bool doubleByteText)
{
    devices::CdLayout layout;
    for (const images::CdTrack& t : session.tracks) {
        devices::TrackRecord r = devices::trackRecord(t.number, session.number, uint32_t(t.start),
                                                      uint32_t(t.end - t.start), devices::deviceTrackFormat(t.format));
        r.pregap = t.pregap();
        for (int32_t at : t.indexes)
            r.indexes.push_back(uint32_t(at));
        r.flags = t.flags;
        r.isrc = t.isrc;
        layout.tracks.push_back(r);
    }
    // Compared by address, so the caller must pass the element of disc.sessions itself. A copy
    // would lose the MCN and CD-Text, which go only with the first session.
    const bool first = !disc.sessions.empty() && &disc.sessions.front() == &session;
    if (first) {
        layout.mcn = disc.mcn;
        // Ready packs are used as they are; the texts are encoded only when there are none.
        if (!disc.cdTextPacks.empty()) {
            layout.cdText = disc.cdTextPacks;
        } else if (!disc.cdText.empty()) {
            images::CdTextEncoding how;
            how.firstTrack = session.tracks.front().number;
            how.lastTrack = session.tracks.back().number;
            how.allowDoubleByte = doubleByteText;
            layout.cdText = images::encodeCdText(disc.cdText, how);
        }
    }
    return layout;
}

bool holdsUserDataOnly(const images::DiscImage& image)
{
    const auto tracks = image.disc().tracks();
    return tracks.size() == 1 && tracks.front()->format == images::TrackFormat::Mode1 && tracks.front()->sectorSize == 2048;
}

devices::CdLayout movedTo(devices::CdLayout layout, uint32_t start)
{
    if (layout.tracks.empty())
        return layout;
    // The shift is signed so that a layout can also move down. Index points are absolute and move
    // along: tracks at 0 and 1000 with an index at 1200, moved to 11400, become 11400, 12400 and
    // 12600.
    const int64_t shift = int64_t(start) - layout.tracks.front().start;
    for (devices::TrackRecord& t : layout.tracks) {
        t.start = uint32_t(t.start + shift);
        for (uint32_t& at : t.indexes)
            at = uint32_t(at + shift);
    }
    return layout;
}

void ImageFeed::read(int32_t lba, uint32_t count, bool subchannel, uint8_t* out)
{
    if (subchannel && shift_ != 0)
        throw images::ImageError(images::ImageErrorCode::UnsupportedMode,
                                 "an image's subchannel cannot be moved to another address");
    // The shift is the disc address minus the image address: with a shift of 11400, sector 11500
    // on the disc comes from sector 100 of the image.
    image_.read(int32_t(lba - shift_), count, subchannel ? images::ReadMode::RawWithSubchannel : images::ReadMode::Raw,
                out);
    if (shift_ == 0)
        return;
    // The sectors lie elsewhere on the disc than in the image: data
    // sectors take their new address, and the subchannel the disc's.
    const size_t step = images::kRawSectorSize + (subchannel ? images::kSubchannelSize : 0);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* s = out + size_t{i} * step;
        const images::SectorCheck c = images::checkSector(s);
        if (c.kind == images::SectorKind::Mode1) {
            // The user data is copied out first because the encoder writes over the same sector.
            // Mode 1 is encoded anew since its error detection and correction cover the header
            // with the address.
            uint8_t user[images::kUserDataSize];
            std::copy(s + 16, s + 16 + images::kUserDataSize, user);
            images::encodeMode1(lba + int32_t(i), user, s);
        } else if (c.kind != images::SectorKind::Audio) {
            // In Mode 2 the error codes do not depend on the address, so a new header is enough;
            // byte 15 passes the sector's mode on. Audio has no header and stays as read.
            images::writeSyncHeader(lba + int32_t(i), s[15], s);
        }
    }
}

void UserDataFeed::read(int32_t lba, uint32_t count, bool subchannel, uint8_t* out)
{
    if (subchannel)
        throw images::ImageError(images::ImageErrorCode::UnsupportedMode, "a plain image has no subchannel");
    static constexpr uint8_t kForm1Subheader[4] = {0, 0, 0x08, 0};
    // The user data needs a buffer of its own, as each 2048-byte sector grows to 2352 bytes in the
    // output.
    std::vector<uint8_t> user(size_t{count} * images::kUserDataSize);
    image_.read(int32_t(lba - int64_t(start_)), count, images::ReadMode::UserData, user.data());
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* u = user.data() + size_t{i} * images::kUserDataSize;
        uint8_t* s = out + size_t{i} * images::kRawSectorSize;
        if (mode2_)
            images::encodeMode2Form1(lba + int32_t(i), kForm1Subheader, u, s);
        else
            images::encodeMode1(lba + int32_t(i), u, s);
    }
}

void writeCdSectors(devices::SessionWriter& writer, const devices::WriteRequest& request, SectorFeed& feed,
                    const std::atomic<bool>* stop, const std::function<void(uint32_t written)>& progress)
{
    constexpr uint32_t kPiece = 64;
    const bool sub = request.cd && request.cd->subchannel;
    const uint32_t bytes = devices::rawSectorBytes(request);
    std::vector<uint8_t> buffer(size_t{kPiece} * bytes);
    uint32_t done = 0;
    while (done < request.sectors) {
        if (stop && *stop)
            throw fs::FsError(fs::errCancelled, "The write was aborted by the user");
        // A request of 150 sectors goes in pieces of 64, 64 and 22, and a stop takes effect
        // between two pieces.
        const uint32_t n = std::min(kPiece, request.sectors - done);
        feed.read(int32_t(request.start + done), n, sub, buffer.data());
        writer.writeRaw(buffer.data(), n);
        done += n;
        if (progress)
            progress(done);
    }
}

} // namespace pyrovane::engine::jobs
