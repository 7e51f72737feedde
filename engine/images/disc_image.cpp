/*
 * Serves sector reads from an image whose contents are described by a track table and a list of
 * extents. The constructor checks and sorts the extents, and the read path relies on what it
 * established without checking again. read copies runs stored exactly as requested in one piece
 * and hands other sectors to readOne, which extracts user data, rebuilds raw sectors or supplies
 * subchannel. Sectors of a track that no extent stores are generated.
 */
#include "engine/images/disc_image.h"

#include "engine/images/cd_sector.h"
#include "engine/images/image_error.h"
#include "engine/images/subchannel.h"

#include <algorithm>
#include <cstring>

namespace pyrovane::images {

namespace {

// Bytes a whole sector has in its source. The extent's stride may be larger, for instance when
// other data follows each sector.
uint32_t storedBytes(Storage s)
{
    switch (s) {
    case Storage::UserData: return 2048;
    case Storage::Mode2: return 2336;
    case Storage::Raw:
    case Storage::AudioSwapped: return 2352;
    case Storage::Zeros: return 0;
    }
    return 0;
}

[[noreturn]] void corrupt(const std::string& format, const std::string& text)
{
    throw ImageError(ImageErrorCode::CorruptImage, "the " + format + " image is damaged: " + text);
}

// Subheader of the form 1 sectors made from 2048-byte mode 2 data: data.
constexpr uint8_t kForm1Subheader[4] = {0, 0, 0x08, 0};
// Bit 0x20 of the third byte marks form 2, the bit readOne tests before it hands out user data.
constexpr uint8_t kForm2Subheader[4] = {0, 0, 0x20, 0};

} // namespace

Disc singleTrackDisc(TrackFormat format, uint32_t sectorSize, int32_t sectors)
{
    CdTrack t;
    t.number = 1;
    t.format = format;
    t.sectorSize = sectorSize;
    t.pregapStart = -150;
    t.start = 0;
    t.end = sectors;
    Disc disc;
    disc.sessions.push_back(CdSession{1, {t}});
    return disc;
}

size_t bytesPerSector(ReadMode mode)
{
    switch (mode) {
    case ReadMode::UserData: return kUserDataSize;
    case ReadMode::Raw: return kRawSectorSize;
    case ReadMode::RawWithSubchannel: return kRawSectorSize + kSubchannelSize;
    case ReadMode::Subchannel: return kSubchannelSize;
    }
    return kRawSectorSize;
}

// The parameters are moved from, so the body uses the members. Once it returns, extents are sorted
// and disjoint, and those with a source lie inside it; extentAt and storedSector depend on this.
DiscImage::DiscImage(std::string formatName, Disc disc, std::vector<std::shared_ptr<ByteSource>> sources,
                     std::vector<StoredExtent> extents)
    : format_(std::move(formatName)), disc_(std::move(disc)), sources_(std::move(sources)), extents_(std::move(extents))
{
    validateDisc(disc_);
    std::sort(extents_.begin(), extents_.end(), [](const StoredExtent& a, const StoredExtent& b) { return a.lba < b.lba; });
    int64_t lastEnd = INT64_MIN;
    for (const StoredExtent& e : extents_) {
        if (e.count == 0)
            corrupt(format_, "an empty extent");
        // Computed in 64 bits so that a large count cannot wrap. The end is exclusive: an extent
        // may start exactly where the previous one ended.
        const int64_t end = int64_t(e.lba) + e.count;
        if (e.lba < lastEnd)
            corrupt(format_, "two extents hold the same sector");
        if (end > INT32_MAX)
            corrupt(format_, "sectors beyond any disc");
        lastEnd = end;
        // Testing the first and last sector is enough, as a track is one unbroken range. The
        // INT32_MAX check above keeps the cast of end - 1 in range.
        for (int32_t at : {e.lba, int32_t(end - 1)}) {
            const CdTrack* t = disc_.trackAt(at);
            if (!t || disc_.trackAt(e.lba) != t)
                corrupt(format_, "stored sectors outside a track, or across two tracks");
            if (t->isAudio() && (e.storage == Storage::UserData || e.storage == Storage::Mode2))
                corrupt(format_, "audio stored as data sectors");
            if (!t->isAudio() && e.storage == Storage::AudioSwapped)
                corrupt(format_, "data stored as swapped audio");
            if (t->format == TrackFormat::Mode1 && e.storage == Storage::Mode2)
                corrupt(format_, "a mode 1 track stored as mode 2");
        }
        // Nothing is read for such an extent: readOne treats it as absent, so its source and
        // subchannel fields go unused.
        if (e.storage == Storage::Zeros)
            continue;
        if (e.source < 0 || size_t(e.source) >= sources_.size())
            corrupt(format_, "an extent without its file");
        const uint32_t bytes = storedBytes(e.storage);
        // Also ensures a stride of at least 2048, so the division below never divides by zero.
        if (e.stride < bytes || e.lastSectorBytes > bytes)
            corrupt(format_, "sectors shorter than their format");
        const uint64_t size = sources_[size_t(e.source)]->size();
        // The last sector needs its own bytes but not a full stride. Three 2048-byte sectors at
        // offset 0 fit in 6144 bytes: 2 strides leave 2048. In 6143 bytes the strides still fit
        // but leave 2047, and the extent is refused.
        const uint64_t lastBytes = e.lastSectorBytes ? e.lastSectorBytes : bytes;
        // offset + (count - 1) * stride + lastBytes <= size, without overflow
        if (e.offset > size || (uint64_t(e.count) - 1) > (size - e.offset) / e.stride ||
            lastBytes > size - e.offset - (uint64_t(e.count) - 1) * e.stride)
            corrupt(format_, "sectors beyond the end of " + sources_[size_t(e.source)]->name());
        if (e.subSource >= 0) {
            if (size_t(e.subSource) >= sources_.size() || e.subStride < kSubchannelSize)
                corrupt(format_, "subchannel without its file");
            const uint64_t subSize = sources_[size_t(e.subSource)]->size();
            if (e.subOffset > subSize || (uint64_t(e.count) - 1) > (subSize - e.subOffset) / e.subStride ||
                kSubchannelSize > subSize - e.subOffset - (uint64_t(e.count) - 1) * e.subStride)
                corrupt(format_, "subchannel beyond the end of " + sources_[size_t(e.subSource)]->name());
        }
    }
}

bool DiscImage::hasStoredSubchannel() const
{
    return std::any_of(extents_.begin(), extents_.end(), [](const StoredExtent& e) { return e.subSource >= 0; });
}

const StoredExtent* DiscImage::extentAt(int32_t lba) const
{
    // Finds the first extent that starts after lba, so the one before it is the sole candidate.
    // With extents at 0 (100 sectors) and 200, sector 150 leads back to the first, which ends at
    // 100, and the result is null.
    auto it = std::upper_bound(extents_.begin(), extents_.end(), lba, [](int32_t v, const StoredExtent& e) { return v < e.lba; });
    if (it == extents_.begin())
        return nullptr;
    --it;
    return lba < it->lba + int64_t(it->count) ? &*it : nullptr;
}

void DiscImage::read(int32_t lba, uint32_t count, ReadMode mode, uint8_t* out)
{
    if (int64_t(lba) + int64_t(count) > INT32_MAX)
        throw ImageError(ImageErrorCode::OutOfRange, "sector " + std::to_string(lba) + " is beyond the image");
    // Held for the whole call, so concurrent reads of one image run one after another. If a sector
    // fails, those before it are already in out.
    std::lock_guard lock(mutex_);
    const size_t each = bytesPerSector(mode);
    uint32_t done = 0;
    while (done < count) {
        const int32_t at = lba + int32_t(done);
        const StoredExtent* e = extentAt(at);
        // Runs stored exactly as asked for are read in one piece.
        if (e && e->lastSectorBytes == 0 && disc_.trackAt(at)) {
            // The stride must equal the sector size because the output has no gaps. Swapped audio
            // is excluded since it needs its bytes exchanged, and extents with a short last sector
            // since this path does not pad.
            const bool userRun = mode == ReadMode::UserData && e->storage == Storage::UserData && e->stride == kUserDataSize;
            const bool rawRun = mode == ReadMode::Raw && e->storage == Storage::Raw && e->stride == kRawSectorSize;
            if (userRun || rawRun) {
                // Stops at the extent's end: 20 sectors from 90 in an extent ending at 100 give 10
                // here, and the loop looks up the rest. The track test for the first sector covers
                // the run, as an extent stays within one track.
                const uint32_t n = std::min<uint32_t>(count - done, uint32_t(e->lba + int64_t(e->count) - at));
                sources_[size_t(e->source)]->readAt(e->offset + uint64_t(at - e->lba) * e->stride, out + size_t(done) * each,
                                                    size_t(n) * each);
                done += n;
                continue;
            }
        }
        readOne(at, mode, out + size_t(done) * each);
        ++done;
    }
}

void DiscImage::readOne(int32_t lba, ReadMode mode, uint8_t* out)
{
    const CdTrack* track = disc_.trackAt(lba);
    if (!track)
        throw ImageError(ImageErrorCode::OutOfRange, "sector " + std::to_string(lba) + " lies in no track of the image");
    const StoredExtent* e = extentAt(lba);
    // From here on a null extent means the sector is generated, whether no extent covers it or a
    // Zeros extent does.
    if (e && e->storage == Storage::Zeros)
        e = nullptr;
    if (mode == ReadMode::Subchannel) {
        subchannel(lba, e, out);
        return;
    }
    if (mode == ReadMode::UserData) {
        // Comes before the test for a missing extent, so unstored audio is refused too instead of
        // reading as zeros.
        if (track->isAudio())
            throw ImageError(ImageErrorCode::WrongSectorKind, "sector " + std::to_string(lba) + " is audio");
        if (!e) {
            std::memset(out, 0, kUserDataSize);
            return;
        }
        switch (e->storage) {
        case Storage::UserData:
            storedSector(*e, lba, out);
            return;
        case Storage::Mode2: {
            uint8_t s[kMode2SectorSize];
            storedSector(*e, lba, s);
            // Byte 2 is the submode of the 8-byte subheader that opens the 2336 bytes; user data
            // starts after those 8 bytes.
            if (s[2] & 0x20)
                throw ImageError(ImageErrorCode::WrongSectorKind, "sector " + std::to_string(lba) + " is a mode 2 form 2 sector");
            std::memcpy(out, s + 8, kUserDataSize);
            return;
        }
        case Storage::Raw: {
            uint8_t raw[kRawSectorSize];
            storedSector(*e, lba, raw);
            // The sector's own contents, not the track's format, decide where its user data
            // starts, as the offset differs between mode 1 and mode 2 form 1.
            const SectorCheck c = checkSector(raw);
            if (c.kind != SectorKind::Mode1 && c.kind != SectorKind::Mode2Form1)
                throw ImageError(ImageErrorCode::WrongSectorKind, "sector " + std::to_string(lba) + " holds no 2048-byte user data");
            std::memcpy(out, raw + c.userOffset, kUserDataSize);
            return;
        }
        default:
            throw ImageError(ImageErrorCode::WrongSectorKind, "sector " + std::to_string(lba) + " is audio");
        }
    }
    rawSector(lba, *track, e, out);
    if (mode == ReadMode::RawWithSubchannel)
        subchannel(lba, e, out + kRawSectorSize);
}

void DiscImage::storedSector(const StoredExtent& e, int32_t lba, uint8_t* out)
{
    const uint32_t bytes = storedBytes(e.storage);
    // A short last sector is filled up with zeros: with 1000 of 2352 bytes present, 1000 are read
    // and 1352 cleared. The caller's buffer must hold the full storedBytes.
    const bool last = lba == e.lba + int32_t(e.count) - 1 && e.lastSectorBytes != 0;
    const uint32_t present = last ? e.lastSectorBytes : bytes;
    // The cast comes before the multiplication because offsets can pass 4 GiB: 2048-byte sectors
    // reach it at sector 2097152.
    sources_[size_t(e.source)]->readAt(e.offset + uint64_t(lba - e.lba) * e.stride, out, present);
    std::memset(out + present, 0, bytes - present);
}

void DiscImage::rawSector(int32_t lba, const CdTrack& track, const StoredExtent* e, uint8_t* raw)
{
    // Sized for the larger 2336-byte case and zeroed, so it can feed the encoders as it is when
    // nothing is stored.
    uint8_t user[kMode2SectorSize] = {};
    if (!e) {
        if (track.format == TrackFormat::Audio)
            std::memset(raw, 0, kRawSectorSize);
        else if (track.format == TrackFormat::Mode1)
            encodeMode1(lba, user, raw);
        else
            encodeMode2Form2(lba, kForm2Subheader, user, raw);
        return;
    }
    switch (e->storage) {
    case Storage::UserData:
        storedSector(*e, lba, user);
        // Bare user data does not tell its mode, so the track's format selects the encoding; mode
        // 2 gets the fixed form 1 subheader.
        if (track.format == TrackFormat::Mode1)
            encodeMode1(lba, user, raw);
        else
            encodeMode2Form1(lba, kForm1Subheader, user, raw);
        return;
    case Storage::Mode2:
        storedSector(*e, lba, user);
        // No subheader is passed, since the stored 2336 bytes already begin with one.
        encodeMode2Formless(lba, user, raw);
        return;
    case Storage::Raw:
    case Storage::AudioSwapped:
        storedSector(*e, lba, raw);
        // Exchanges the two bytes of each 16-bit sample, giving the little-endian order that Raw
        // promises.
        if (e->storage == Storage::AudioSwapped)
            for (size_t i = 0; i + 1 < kRawSectorSize; i += 2)
                std::swap(raw[i], raw[i + 1]);
        return;
    case Storage::Zeros:
        break;
    }
}

void DiscImage::subchannel(int32_t lba, const StoredExtent* e, uint8_t* out)
{
    // Decided per extent: an image that stores subchannel for some sectors still has it generated
    // for the others, such as an unstored pregap.
    if (e && e->subSource >= 0) {
        uint8_t sub[kSubchannelSize];
        sources_[size_t(e->subSource)]->readAt(e->subOffset + uint64_t(lba - e->lba) * e->subStride, sub, kSubchannelSize);
        if (e->subPacked)
            interleaveSubchannel(sub, out);
        else
            std::memcpy(out, sub, kSubchannelSize);
        return;
    }
    SubchannelGenerator(disc_).interleaved(lba, out);
}

} // namespace pyrovane::images
