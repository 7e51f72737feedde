// Nero images (NRG). The file holds the sectors, then a chain of chunks
// (4-byte name, 32-bit big-endian length, data) ending with "END!", and a
// footer naming where the chain starts: "NER5" with a 64-bit offset (the
// newer form) or "NERO" with a 32-bit one.
//
// Chunks read: CUEX/CUES (index points with their addresses), DAOX/DAOI
// (disc-at-once tracks: ISRC, sector size, mode, file offsets of INDEX 00,
// INDEX 01 and the end), ETN2/ETNF (track-at-once tracks: file offset,
// length, mode, start address), SINF (tracks per session), CDTX (CD-Text
// packs). Other chunks are skipped.

#include "engine/images/cd_sector.h"
#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"
#include "engine/images/msf.h"

#include <algorithm>
#include <map>
#include <optional>

namespace pyrovane::images {

namespace {

// Bounds the buffer that one chunk can make the reader allocate, since the length comes straight
// from the file.
constexpr uint32_t kMaxChunkSize = 16 * 1024 * 1024;
constexpr int kMaxChunks = 4096;
constexpr size_t kMaxCuePoints = 99 * 101 + 2; // every index of 99 tracks, lead-in and lead-out

[[noreturn]] void bad(const std::string& text)
{
    throw ImageError(ImageErrorCode::CorruptImage, "the NRG image is damaged: " + text);
}

// One track as its chunk describes it, before it has an address on the disc. DAO records fill the
// ISRC and the sector size; ETN records leave the ISRC empty, derive the sector size from the mode
// and bring a start address.
struct NrgTrack {
    std::string isrc;
    // Distance between sectors in the file, so it includes the 96 subchannel bytes where they are
    // stored (2448 rather than 2352).
    uint32_t sectorSize = 0;
    uint8_t mode = 0;
    // Must satisfy index0 <= index1 <= end. Equal index0 and index1 mean that no pregap is stored,
    // as for every ETN track.
    uint64_t index0 = 0, index1 = 0, end = 0; // file offsets (DAO)
    bool dao = false;
    int64_t startLba = 0;                     // TAO
    // Needed beside startLba because 0 is itself a valid start address.
    bool haveStart = false;
};

struct ModeInfo {
    TrackFormat format;
    Storage storage;
    // Excludes the subchannel, so the stride in the file is bytes, plus 96 when subchannel is set.
    uint32_t bytes; // bytes of the sector proper
    bool subchannel;
};

// The mode codes of the DAO and ETN track records.
std::optional<ModeInfo> modeInfo(uint8_t mode)
{
    switch (mode) {
    case 0x00: return ModeInfo{TrackFormat::Mode1, Storage::UserData, 2048, false};
    case 0x02: return ModeInfo{TrackFormat::Mode2, Storage::UserData, 2048, false};
    case 0x03: return ModeInfo{TrackFormat::Mode2, Storage::Mode2, 2336, false};
    case 0x05: return ModeInfo{TrackFormat::Mode1, Storage::Raw, 2352, false};
    case 0x06: return ModeInfo{TrackFormat::Mode2, Storage::Raw, 2352, false};
    case 0x07: return ModeInfo{TrackFormat::Audio, Storage::Raw, 2352, false};
    case 0x0F: return ModeInfo{TrackFormat::Mode1, Storage::Raw, 2352, true};
    case 0x10: return ModeInfo{TrackFormat::Audio, Storage::Raw, 2352, true};
    case 0x11: return ModeInfo{TrackFormat::Mode2, Storage::Raw, 2352, true};
    default: return std::nullopt;
    }
}

// A mode the table does not know, guessed from the sector size.
ModeInfo guessMode(uint32_t sectorSize, bool data)
{
    // `data` matters just for 2352 and 2448 bytes, sizes that audio and data sectors share; the
    // two smaller sizes can only be data. The default needs no return because bad() is
    // [[noreturn]].
    switch (sectorSize) {
    case 2048: return {TrackFormat::Mode1, Storage::UserData, 2048, false};
    case 2336: return {TrackFormat::Mode2, Storage::Mode2, 2336, false};
    case 2352: return {data ? TrackFormat::Mode1 : TrackFormat::Audio, Storage::Raw, 2352, false};
    case 2448: return {data ? TrackFormat::Mode1 : TrackFormat::Audio, Storage::Raw, 2352, true};
    default: bad("a track of " + std::to_string(sectorSize) + "-byte sectors");
    }
}

// An index point from a CUEX or CUES chunk, reduced to one form. The control bits sit in the upper
// half of `control`, so 0x41 means control 4.
struct CuePoint {
    uint8_t control = 0;
    int track = 0;  // 0xAA: lead-out
    int index = 0;
    int64_t lba = 0;
};

} // namespace

// Works in two passes. The first walks the chunk chain and only collects cue points, tracks,
// session counts and CD-Text packs, so these kinds of chunk may come in any order relative to each
// other. The second lays the tracks out session by session and builds a CdTrack and a StoredExtent
// for each. Damage is reported as CorruptImage, a file without either footer as UnknownFormat.
std::unique_ptr<DiscImage> openNrgImage(std::shared_ptr<ByteSource> source)
{
    const uint64_t size = source->size();
    uint8_t foot[12] = {};
    if (size < 12)
        bad("too short for a footer");
    // One read serves both forms: the 12-byte NER5 footer begins at foot[0], the 8-byte NERO
    // footer at foot[4]. `footer` is then the first byte that no chunk may reach.
    source->readAt(size - 12, foot, 12);
    uint64_t chain = 0, footer = 0;
    if (foot[0] == 'N' && foot[1] == 'E' && foot[2] == 'R' && foot[3] == '5') {
        chain = be64(foot + 4);
        footer = size - 12;
    } else if (foot[4] == 'N' && foot[5] == 'E' && foot[6] == 'R' && foot[7] == 'O') {
        chain = be32(foot + 8);
        footer = size - 8;
    } else {
        throw ImageError(ImageErrorCode::UnknownFormat, source->name() + " has no NRG footer");
    }
    if (chain >= footer)
        bad("the chunk chain starts past the footer");

    std::vector<CuePoint> cues;
    std::vector<NrgTrack> tracks;
    std::vector<int> sessionTracks;
    std::vector<CdTextPack> packs;
    std::string mcn;
    std::vector<uint8_t> data;
    uint64_t at = chain;
    bool ended = false;
    for (int n = 0; n < kMaxChunks && !ended; ++n) {
        // The first test keeps footer - at from wrapping around in unsigned arithmetic. Passing
        // both also guarantees that footer - at - 8, used for the length check below, is not
        // negative.
        if (at > footer || footer - at < 8)
            bad("the chunk chain runs into the footer without END!");
        uint8_t head[8];
        source->readAt(at, head, 8);
        const std::string id(reinterpret_cast<const char*>(head), 4);
        const uint32_t length = be32(head + 4);
        if (length > kMaxChunkSize || length > footer - at - 8)
            bad("chunk " + id + " is longer than the file");
        data.assign(length, 0);
        source->readAt(at + 8, data.data(), length);
        at += 8 + uint64_t(length);
        const uint8_t* d = data.data();

        if (id == "END!") {
            ended = true;
        } else if (id == "CUEX" || id == "CUES") {
            if (length % 8)
                bad(id + " is not a list of 8-byte points");
            for (uint32_t i = 0; i < length; i += 8) {
                CuePoint p;
                p.control = d[i];
                // 0xAA has to be picked out before fromBcd, as A is not a decimal digit. Other
                // invalid bytes become -1 and are refused below.
                p.track = d[i + 1] == 0xAA ? 0xAA : fromBcd(d[i + 1]).value_or(-1);
                p.index = fromBcd(d[i + 2]).value_or(-1);
                if (p.track < 0 || p.index < 0)
                    bad(id + " has a point that is not a BCD number");
                if (id == "CUEX") {
                    // The address is signed: 0xFFFFFF6A is -150, the start of the first pregap.
                    p.lba = int32_t(be32(d + i + 4));
                } else {
                    auto m = fromBcd(d[i + 5]), s = fromBcd(d[i + 6]), f = fromBcd(d[i + 7]);
                    if (!m || !s || !f || *s >= 60 || *f >= 75)
                        bad("CUES has a time that is not a BCD time");
                    // CUES stores absolute disc time, in which 00:02:00 is LBA 0, so the first
                    // pregap is subtracted. CUEX points are LBAs already.
                    p.lba = framesOf(Msf{*m, *s, *f}) - kFirstPregap;
                }
                cues.push_back(p);
                if (cues.size() > kMaxCuePoints)
                    bad("more index points than a disc has");
            }
        } else if (id == "DAOX" || id == "DAOI") {
            const bool x = id == "DAOX";
            // Both records begin with 18 bytes that hold the ISRC, sector size and mode. Three
            // file offsets follow, of 8 bytes in DAOX (18 + 24 = 42) and 4 in DAOI (18 + 12 = 30).
            const uint32_t record = x ? 42 : 30;
            if (length < 22)
                bad(id + " is too short");
            const int first = d[20], last = d[21];
            if (first < 1 || last > 99 || first > last)
                bad(id + " names tracks " + std::to_string(first) + " to " + std::to_string(last));
            // Counted in 64 bits after the range check on first and last. Tracks 1 to 3 of a DAOX
            // need 22 + 3 * 42 = 148 bytes; anything beyond that is ignored.
            if (length < 22 + uint64_t(last - first + 1) * record)
                bad(id + " is shorter than its tracks");
            const std::string upc(reinterpret_cast<const char*>(d + 4), 13);
            // An invalid number leaves one from an earlier chunk in place; a later valid one
            // replaces it.
            if (isValidMcn(upc))
                mcn = upc;
            // first and last only give the number of records. A track is numbered later by its
            // position in `tracks`, so the order in which records are appended here decides the
            // numbering.
            for (int t = 0; t <= last - first; ++t) {
                const uint8_t* r = d + 22 + size_t(t) * record;
                NrgTrack nt;
                nt.dao = true;
                // Taken as raw bytes, possibly blanks or zeros; isValidIsrc decides later whether
                // it reaches the disc.
                nt.isrc = std::string(reinterpret_cast<const char*>(r), 12);
                nt.sectorSize = be16(r + 12);
                nt.mode = r[14];
                nt.index0 = x ? be64(r + 18) : be32(r + 18);
                nt.index1 = x ? be64(r + 26) : be32(r + 22);
                nt.end = x ? be64(r + 34) : be32(r + 26);
                tracks.push_back(nt);
            }
            if (tracks.size() > 99)
                bad("more than 99 tracks");
        } else if (id == "ETN2" || id == "ETNF") {
            const bool x = id == "ETN2";
            const uint32_t record = x ? 32 : 20;
            if (length % record)
                bad(id + " is not a list of tracks");
            for (uint32_t i = 0; i < length; i += record) {
                const uint8_t* r = d + i;
                NrgTrack nt;
                const uint64_t offset = x ? be64(r) : be32(r);
                const uint64_t bytes = x ? be64(r + 8) : be32(r + 4);
                nt.mode = uint8_t(be32(r + (x ? 16 : 8)));
                nt.startLba = int32_t(be32(r + (x ? 20 : 12)));
                nt.haveStart = true;
                auto info = modeInfo(nt.mode);
                // ETN records carry no sector size, so it follows from the mode: 0x03 gives 2336,
                // 0x10 gives 2448. The 0 never gets into `tracks`, because an unknown mode throws
                // next.
                nt.sectorSize = info ? (info->subchannel ? 2448 : info->bytes) : 0;
                if (!info)
                    bad(id + " has a track of unknown mode " + std::to_string(nt.mode));
                nt.index0 = nt.index1 = offset;
                // Tested before the addition, which could otherwise wrap to a small end offset and
                // pass the later range checks.
                if (bytes > UINT64_MAX - offset)
                    bad(id + " has a track beyond the file");
                nt.end = offset + bytes;
                tracks.push_back(nt);
                if (tracks.size() > 99)
                    bad("more than 99 tracks");
            }
        } else if (id == "SINF") {
            if (length < 4)
                bad("SINF is too short");
            // Capping at 1000 keeps a huge count from turning negative as an int, while still
            // leaving it above the limit of 99 checked below.
            sessionTracks.push_back(int(std::min<uint32_t>(be32(d), 1000)));
            if (sessionTracks.size() > 99)
                bad("more than 99 sessions");
        } else if (id == "CDTX") {
            if (length % kCdTextPackSize)
                bad("CDTX is not a list of packs");
            // Packs of several CDTX chunks add up; past 2048 the rest are ignored without an
            // error.
            for (uint32_t i = 0; i < length && packs.size() < 2048; i += kCdTextPackSize) {
                CdTextPack p;
                std::copy(d + i, d + i + kCdTextPackSize, p.begin());
                packs.push_back(p);
            }
        }
    }
    if (!ended)
        bad("too many chunks");
    if (tracks.empty())
        bad("no track");
    if (tracks.size() > 99)
        bad("more than 99 tracks");

    // Sessions: SINF counts, in order; without them one session.
    if (sessionTracks.empty())
        sessionTracks.push_back(int(tracks.size()));
    {
        // The layout loop below indexes `tracks` with a counter that runs through all sessions, so
        // the counts must add up exactly. Counts of 10 and 1 need 11 tracks; a larger sum would
        // read past the end of the vector.
        size_t sum = 0;
        for (int c : sessionTracks) {
            if (c < 1 || c > 99)
                bad("a session of " + std::to_string(c) + " tracks");
            sum += size_t(c);
        }
        if (sum != tracks.size())
            bad("the sessions count " + std::to_string(sum) + " tracks, the image has " + std::to_string(tracks.size()));
    }

    // Index points by track.
    std::map<int, std::map<int, int64_t>> points;
    std::map<int, uint8_t> controls;
    // Drops the lead-in (track 0) and the lead-out (0xAA, which is 170). emplace keeps the first
    // of duplicate points, and a track's control comes from whichever of its points appears first.
    for (const CuePoint& p : cues)
        if (p.track >= 1 && p.track <= 99) {
            points[p.track].emplace(p.index, p.lba);
            controls.emplace(p.track, p.control);
        }

    Disc disc;
    disc.mcn = mcn;
    std::vector<StoredExtent> extents;
    // Position in `tracks` across all sessions; unlike `i` it does not restart, which makes track
    // numbers continuous over the disc.
    size_t k = 0;
    int64_t cursor = 0; // where the next track goes when no point says otherwise
    for (size_t s = 0; s < sessionTracks.size(); ++s) {
        CdSession session;
        session.number = int(s) + 1;
        for (int i = 0; i < sessionTracks[s]; ++i, ++k) {
            const NrgTrack& nt = tracks[k];
            const int number = int(k) + 1;
            // 0x40 is the data bit of the control nibble. The count() test comes first so that
            // operator[] does not insert an entry for a track without points, which would later
            // pass for real control flags.
            const bool dataControl = controls.count(number) && (controls[number] & 0x40);
            // The argument of value_or is evaluated even for a known mode, so a sector size
            // outside guessMode's four throws here. This also keeps `stride` from being 0 in the
            // divisions below.
            ModeInfo info = modeInfo(nt.mode).value_or(guessMode(nt.sectorSize, dataControl));
            const uint32_t stride = nt.sectorSize;
            // When mode and sector size disagree, the size wins and the mode only decides between
            // audio and data. Mode 0x07 with 2448-byte sectors becomes audio with subchannel.
            if (stride != info.bytes + (info.subchannel ? 96u : 0u))
                info = guessMode(stride, info.format != TrackFormat::Audio);
            // Sector data has to end before the chunk chain. The ordering checked here also makes
            // the unsigned subtractions below valid.
            if (nt.index0 > nt.index1 || nt.index1 > nt.end || nt.end > chain)
                bad("track " + std::to_string(number) + " lies outside the image's data");
            if ((nt.index1 - nt.index0) % stride || (nt.end - nt.index1) % stride)
                bad("track " + std::to_string(number) + " is not whole sectors");
            const int64_t pregap = int64_t((nt.index1 - nt.index0) / stride);
            const int64_t length = int64_t((nt.end - nt.index1) / stride);
            if (length == 0)
                bad("track " + std::to_string(number) + " is empty");
            int64_t start;
            // Sources for INDEX 01 in order of preference: the cue point, the ETN start address,
            // then the position after the preceding track. With the cursor at 10000 and 150 stored
            // pregap sectors, a later track of a session starts at 10150.
            if (points.count(number) && points[number].count(1))
                start = points[number][1];
            else if (nt.haveStart)
                start = nt.startLba;
            else if (k == 0)
                start = 0;
            else
                start = i == 0 ? cursor : cursor + pregap; // a session's gap already holds its first pregap
            // Capping start and length at half of INT32_MAX each means that their sum still fits
            // the 32-bit t.end.
            if (start < -150 || start > INT32_MAX / 2 || length > INT32_MAX / 2)
                bad("track " + std::to_string(number) + " has an impossible address");
            CdTrack t;
            t.number = number;
            t.format = info.format;
            t.sectorSize = info.storage == Storage::UserData ? 2048 : info.storage == Storage::Mode2 ? 2336 : 2352;
            t.start = int32_t(start);
            t.end = int32_t(start + length);
            const int64_t storedPregapStart = start - pregap;
            // A session's first track has at least the standard pregap; a
            // TAO track the gap since the track before it.
            int64_t pregapStart = storedPregapStart;
            // With the standard pregap of 150 and the cursor at 1000, a later TAO track starting
            // at 1152 gets its pregap from 1002, one starting at 1100 from 1000. One starting
            // before the cursor gets none.
            if (i == 0)
                pregapStart = std::min<int64_t>(pregapStart, start - kFirstPregap);
            else if (!nt.dao)
                pregapStart = std::min<int64_t>(pregapStart, std::max<int64_t>(cursor, start - kFirstPregap));
            // No address lies before -150, so a longer first pregap is cut there and the extent
            // below skips the same sectors.
            t.pregapStart = int32_t(std::max<int64_t>(pregapStart, -150));
            if (controls.count(number)) {
                const uint8_t c = controls[number] >> 4;
                t.flags.dcp = c & 0x2;
                // In a data track these two control bits do not describe sound, hence the
                // isAudio() tests.
                t.flags.preEmphasis = t.isAudio() && (c & 0x1);
                t.flags.fourChannel = t.isAudio() && (c & 0x8);
            }
            if (isValidIsrc(nt.isrc))
                t.isrc = nt.isrc;
            // Stops at the first missing number, because the list has no place for gaps: points 2,
            // 3 and 5 yield indexes 2 and 3.
            for (int idx = 2; idx <= 99 && points.count(number) && points[number].count(idx); ++idx)
                t.indexes.push_back(int32_t(points[number][idx]));
            session.tracks.push_back(t);

            StoredExtent e;
            // The extent covers just what the file holds, which can be less than the track's
            // pregap. If the stored pregap begins at -200, the extent begins at -150, skip is 50
            // and the offset moves on by 50 strides.
            e.lba = int32_t(storedPregapStart < t.pregapStart ? t.pregapStart : storedPregapStart);
            const uint64_t skip = uint64_t(e.lba - storedPregapStart);
            e.count = uint32_t(t.end - e.lba);
            e.storage = info.storage;
            e.source = 0;
            e.offset = nt.index0 + skip * stride;
            e.stride = stride;
            if (info.subchannel) {
                e.subSource = 0;
                // The 96 subchannel bytes follow each sector directly, so they share its source
                // and stride and differ only in the offset.
                e.subOffset = e.offset + info.bytes;
                e.subStride = stride;
            }
            extents.push_back(e);
            cursor = t.end;
        }
        disc.sessions.push_back(session);
        // Leaves room for the lead-out and the next lead-in, so that a following session without
        // addresses starts after the gap.
        cursor += sessionGap(session.number);
    }
    if (!packs.empty()) {
        disc.cdTextPacks = packs;
        try {
            disc.cdText = decodeCdText(packs).text;
        } catch (const ImageError&) {
            disc.cdTextPacks.clear(); // unusable packs are dropped, the tracks still read
        }
    }
    try {
        return std::make_unique<DiscImage>("NRG", std::move(disc), std::vector<std::shared_ptr<ByteSource>>{source},
                                           std::move(extents));
    } catch (const ImageError& e) {
        // A track table that DiscImage refuses comes from the image's own chunks, so it is
        // reported as damage; other errors pass unchanged.
        if (e.code() == ImageErrorCode::InvalidTrackTable)
            bad(e.what());
        throw;
    }
}

} // namespace pyrovane::images
