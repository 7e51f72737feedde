/*
 * Supplies what devices of different kinds share: the arithmetic of CD layouts, the check of a
 * layout before it is burned, and defaults that refuse CD tracks. A layout is checked here for its
 * track count, first pregap and gapless order, then turned into a one-session disc so that the
 * image library can check the rest. Failures reach the caller as DeviceError, except in writeRaw,
 * which throws the FsError its callers expect from a writer.
 */
#include "engine/devices/device.h"

#include "engine/fs/fs_error.h"
#include "engine/images/image_error.h"

namespace pyrovane::engine::devices {

MediumState presentMedium(Device& device)
{
    MediumState m = device.medium();
    if (!m.present)
        throw DeviceError(eeNoMedium, "There is no disc in the drive.");
    return m;
}

// For a CD whose first session ends at 20000 the next starts at 31400; after a later session it
// would be 26900. Other media continue right at `end`.
uint32_t Device::nextSessionStart(MediumType type, uint32_t end, int sessions)
{
    // Lead-out (90 s after the first session, 30 s after a later one),
    // lead-in (60 s) and the next track's 2 s pregap, 75 sectors a second.
    if (mediumClass(type) == MediumClass::Cd)
        return end + (sessions <= 1 ? 11400 : 6900);
    return end;
}

std::string mediumTypeText(MediumType type)
{
    std::string name = mediumTypeName(type);
    return name.empty() ? std::string("this medium") : name;
}

// Pregap beyond the standard 150 sectors belongs to the data sent. A first track at 300 with a
// pregap of 450 gives start 0, and sectors() then counts those 300 as well.
uint32_t CdLayout::start() const
{
    if (tracks.empty())
        return 0;
    const TrackRecord& first = tracks.front();
    const uint32_t extra = first.pregap > 150 ? first.pregap - 150 : 0;
    return first.start - extra;
}

uint32_t CdLayout::sectors() const
{
    if (tracks.empty())
        return 0;
    const TrackRecord& last = tracks.back();
    return last.start + last.count - start();
}

uint32_t rawSectorBytes(const WriteRequest& request)
{
    return RawSectorSource::kRawSectorBytes +
           (request.cd && request.cd->subchannel ? RawSectorSource::kSubchannelBytes : 0);
}

images::CdSession sessionOf(const CdLayout& layout, int sessionNumber)
{
    MediumState m;
    SessionRecord s;
    s.number = 1;
    s.tracks = layout.tracks;
    m.sessions.push_back(s);
    // The tracks pass through a medium of one session numbered 1, so the real number is set only
    // afterwards.
    images::CdSession session = trackTableOf(m).sessions.front();
    session.number = sessionNumber;
    return session;
}

void validateLayout(const CdLayout& layout)
{
    auto refuse = [](const std::string& text) { throw DeviceError(eeInvalidArgument, text); };
    if (layout.tracks.empty())
        refuse("the session has no track");
    if (layout.tracks.size() > 99)
        refuse("a CD holds at most 99 tracks");
    const TrackRecord& first = layout.tracks.front();
    // The second test also keeps start() from wrapping below zero.
    if (first.pregap < 150 || first.start < first.pregap - 150)
        refuse("track " + std::to_string(first.number) + " has less than the 150-sector pregap");
    for (size_t i = 1; i < layout.tracks.size(); ++i) {
        const TrackRecord& before = layout.tracks[i - 1];
        const TrackRecord& t = layout.tracks[i];
        // The addresses are unsigned, so a start below the pregap is refused before the
        // subtraction can wrap. After a track at 0 with 5000 sectors, a track with a pregap of 150
        // must start at 5150.
        if (uint64_t{t.start} < t.pregap || t.start - t.pregap != before.start + before.count)
            refuse("track " + std::to_string(t.number) + " does not follow track " + std::to_string(before.number) +
                   " without a hole or an overlap");
    }
    images::Disc disc;
    disc.mcn = layout.mcn;
    disc.sessions.push_back(sessionOf(layout));
    try {
        images::validateDisc(disc);
    } catch (const images::ImageError& e) {
        refuse(e.what());
    }
    if (layout.cdText.size() > size_t(images::kMaxPacksPerBlock))
        refuse("more CD-Text than a lead-in holds");
}

void SessionWriter::writeRaw(const uint8_t*, uint32_t)
{
    throw fs::FsError(fs::errWriteFailed, "this device writes no CD tracks");
}

void Device::checkLayout(const CdLayout&, WriteMode) const
{
    throw DeviceError(eeNotSupported, "this device writes no CD tracks");
}

} // namespace pyrovane::engine::devices
