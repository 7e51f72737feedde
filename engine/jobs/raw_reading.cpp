/*
 * Builds the track table of a CD and reads its sectors in one fixed layout, whichever source they
 * come from. read() splits a request into runs of one kind, and readRun() fetches a run through a
 * policy reader, wrapping user data into full sectors where needed. blank() then rewrites the
 * sectors the policy reader has listed as blanked. The track table is held by reference and
 * consulted for each of these steps, so it must outlive the reader.
 */
#include "engine/jobs/raw_reading.h"

#include "engine/images/cd_sector.h"
#include "engine/images/cd_text.h"
#include "engine/images/image_error.h"
#include "engine/images/subchannel.h"

#include <algorithm>
#include <cstring>

namespace pyrovane::engine::jobs {

namespace {

constexpr uint32_t kRaw = devices::RawSectorSource::kRawSectorBytes;
constexpr uint32_t kSub = devices::RawSectorSource::kSubchannelBytes;

} // namespace

images::Disc cdTableOf(devices::Device& device, const devices::MediumState& medium)
{
    images::Disc disc = devices::trackTableOf(medium);
    const std::vector<uint8_t> packs = device.cdTextPacks();
    try {
        disc.cdTextPacks = images::packsFromBytes(packs.data(), packs.size());
    } catch (const images::ImageError&) {
        disc.cdTextPacks.clear();
    }
    return disc;
}

CdSectorReader::CdSectorReader(devices::RawSectorSource* raw, fs::SectorSource* user, const images::Disc& disc,
                               devices::ReadPolicy policy, bool subchannel)
    : disc_(disc), subchannel_(subchannel)
{
    // The lambda keeps the plain pointer, so the raw source must stay alive as long as this
    // reader.
    if (raw)
        raw_.emplace(
            [raw, subchannel](uint64_t lba, uint32_t count, uint8_t* out) { return raw->read(lba, count, subchannel, out); },
            sectorBytes(), policy);
    if (user)
        user_.emplace(devices::userDataReader(*user, policy));
}

uint32_t CdSectorReader::sectorBytes() const { return kRaw + (subchannel_ ? kSub : 0); }

std::vector<uint64_t> CdSectorReader::blanked() const
{
    std::vector<uint64_t> out;
    for (const auto* r : {&raw_, &user_})
        if (*r)
            out.insert(out.end(), (*r)->blanked().begin(), (*r)->blanked().end());
    return out;
}

// An address for which the table has no track counts as data, so with a user-data source it is
// read from there.
bool CdSectorReader::isAudio(int32_t lba) const
{
    const images::CdTrack* t = disc_.trackAt(lba);
    return t && t->isAudio();
}

void CdSectorReader::read(int32_t lba, uint32_t count, uint8_t* out)
{
    if (!user_) {
        readRun(lba, count, true, out);
        return;
    }
    // Runs of audio sectors are read whole, runs of data sectors as user data.
    for (uint32_t i = 0; i < count;) {
        const bool audio = isAudio(lba + int32_t(i));
        // With six data sectors followed by four audio ones, the first pass ends at n = 6 and the
        // second starts at i = 6 with n = 4.
        uint32_t n = 1;
        while (i + n < count && isAudio(lba + int32_t(i + n)) == audio)
            ++n;
        readRun(lba + int32_t(i), n, audio, out + size_t{i} * sectorBytes());
        i += n;
    }
}

void CdSectorReader::readRun(int32_t lba, uint32_t count, bool whole, uint8_t* out)
{
    devices::PolicyReader& reader = whole ? *raw_ : *user_;
    if (whole && !raw_)
        throw devices::DeviceError(eeNotSupported, "The drive cannot read the audio sectors of this disc");
    // The policy reader's list grows over all its reads, so its size before this one marks where
    // the entries of this run begin.
    const size_t before = reader.blanked().size();
    if (whole) {
        reader.read(uint64_t(lba), count, out);
    } else {
        // User data arrives packed without headers, while the output is spaced by sectorBytes(),
        // so it is read aside first and each sector is encoded into its own slot.
        userBuffer_.resize(size_t{count} * fs::kSectorSize);
        reader.read(uint64_t(lba), count, userBuffer_.data());
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* sector = out + size_t{i} * sectorBytes();
            images::encodeMode1(lba + int32_t(i), userBuffer_.data() + size_t{i} * fs::kSectorSize, sector);
            if (subchannel_)
                images::SubchannelGenerator(disc_).interleaved(lba + int32_t(i), sector + kRaw);
        }
    }
    // Runs after the encoding, which would otherwise overwrite the blank sectors. The range test
    // keeps the offset into the output within this run.
    for (size_t k = before; k < reader.blanked().size(); ++k) {
        const int32_t at = int32_t(reader.blanked()[k]);
        if (at >= lba && at < lba + int32_t(count))
            blank(at, out + size_t(at - lba) * sectorBytes());
    }
}

void CdSectorReader::blank(int32_t lba, uint8_t* sector) const
{
    std::memset(sector, 0, sectorBytes());
    if (const images::CdTrack* t = disc_.trackAt(lba); t && !t->isAudio()) {
        static const uint8_t zeros[images::kUserDataSize] = {};
        static const uint8_t subheader[4] = {0, 0, 0, 0};
        // Mode 2 is kept only when sectors are read whole. With a user-data source the rest of the
        // track comes out as mode 1, and a blank sector has to match it.
        if (t->format == images::TrackFormat::Mode2 && raw_ && !user_)
            images::encodeMode2Form1(lba, subheader, zeros, sector);
        else
            images::encodeMode1(lba, zeros, sector);
    }
    // The memset above cleared the subchannel bytes too, so they are generated again behind the
    // 2352 bytes of the sector.
    if (subchannel_)
        images::SubchannelGenerator(disc_).interleaved(lba, sector + kRaw);
}

} // namespace pyrovane::engine::jobs
