/*
 * Classifies media by type code, looks up sessions and tracks in a medium's recorded state, and
 * converts that state into the image library's track table. The type predicates build on one
 * another, so a change to the erasable list also reaches the overwritable and random-access
 * answers, and the class found from the code decides the 1x speed. Track lengths are worked out
 * from the neighbours in the session, not just from the stored count. Nothing here touches a drive
 * or keeps state between calls.
 */
#include "engine/devices/medium_records.h"

#include <algorithm>

namespace pyrovane::engine::devices {

namespace {

using enum MediumType;

bool among(MediumType type, std::initializer_list<MediumType> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// Goes by ranges of the stored codes: 1 to 3 are CD, 18 to 27 Blu-ray, and everything else, such
// as Unknown (0) or DdCdR (13), counts as DVD. A type added past 27 lands in DVD until
// kLastMediumType is raised with it.
MediumClass mediumClass(MediumType type)
{
    const int code = static_cast<int>(type);
    if (code >= static_cast<int>(CdRom) && code <= static_cast<int>(CdRw))
        return MediumClass::Cd;
    if (code >= static_cast<int>(BdR) && code <= kLastMediumType)
        return MediumClass::Bluray;
    return MediumClass::Dvd;
}

bool isReadOnly(MediumType type) { return among(type, {CdRom, DvdRom, BdRom, HdDvdRom, DdCdRom}); }

bool isErasable(MediumType type)
{
    return among(type, {CdRw, DvdRwRestricted, DvdRw, DvdRwSequential, DvdPlusRw, DvdPlusRwDl, BdRe});
}

bool isOverwritable(MediumType type) { return type != CdRw && isErasable(type); }

bool isAppendable(MediumType type)
{
    return among(type, {CdR, CdRw, DvdR, DvdRam, DvdPlusR, DvdPlusRDl, DvdRDl, BdR, BdRRandom});
}

// DvdRam is not in the erasable list, so it has to be added here by name.
bool isRandomAccess(MediumType type) { return isOverwritable(type) || type == DvdRam; }

int speedUnit(MediumType type)
{
    switch (mediumClass(type)) {
    case MediumClass::Cd: return 150;
    case MediumClass::Bluray: return 4495;
    case MediumClass::Dvd: break;
    }
    return 1385;
}

const char* mediumTypeName(MediumType type)
{
    switch (type) {
    case Unknown: return "";
    case CdRom: return "CD-ROM";
    case CdR: return "CD-R";
    case CdRw: return "CD-RW";
    case DvdRom: return "DVD-ROM";
    case DvdR: return "DVD-R";
    case DvdRam: return "DVD-RAM";
    case DvdRwRestricted: return "DVD-RW (restricted overwrite)";
    case DvdRw: return "DVD-RW";
    case DvdRwSequential: return "DVD-RW (sequential)";
    case DvdPlusRw: return "DVD+RW";
    case DvdPlusR: return "DVD+R";
    case DdCdRom: return "DDCD-ROM";
    case DdCdR: return "DDCD-R";
    case DdCdRw: return "DDCD-RW";
    case DvdPlusRDl: return "DVD+R DL";
    case DvdPlusRwDl: return "DVD+RW DL";
    case DvdRDl: return "DVD-R DL";
    case BdR: return "BD-R";
    case BdRe: return "BD-RE";
    case BdRom: return "BD-ROM";
    case BdRRandom: return "BD-R (random recording)";
    case HdDvdR: return "HD DVD-R";
    case HdDvdRw: return "HD DVD-RW";
    case HdDvdRom: return "HD DVD-ROM";
    case HdDvdRam: return "HD DVD-RAM";
    case HdDvdRDl: return "HD DVD-R DL";
    case HdDvdRwDl: return "HD DVD-RW DL";
    }
    return "";
}

const SessionRecord* MediumState::session(int number) const
{
    if (sessions.empty())
        return nullptr;
    if (number <= 0)
        return &sessions.back();
    for (const SessionRecord& s : sessions)
        if (s.number == number)
            return &s;
    return nullptr;
}

const TrackRecord* MediumState::track(int number) const
{
    for (const SessionRecord& s : sessions)
        for (const TrackRecord& t : s.tracks)
            if (t.number == number)
                return &t;
    return nullptr;
}

// Looks for the nearest following pregap in the same session. In a session of 1000 sectors from 0,
// with a track at 0 and another at 500 with a pregap of 150, the end moves from 1000 to 350, which
// is the length returned.
uint32_t MediumState::trackLength(const TrackRecord& t) const
{
    const SessionRecord* s = session(t.session);
    if (!s)
        return t.count;
    // Added in 64 bits so that a start and count near the 32-bit limit do not wrap.
    uint64_t end = uint64_t{s->start} + s->count;
    for (const TrackRecord& other : s->tracks) {
        // Capped at the start, since a track at 0 with a pregap of 150 would otherwise wrap below
        // zero.
        const uint64_t begins = other.start - std::min(other.pregap, other.start);
        // A pregap reaching back past this track's own start gives length 0, not a negative one.
        if (other.start > t.start && begins < end)
            end = std::max<uint64_t>(begins, t.start);
    }
    return end > t.start ? static_cast<uint32_t>(end - t.start) : 0;
}

int SpeedList::grant(int request) const
{
    if (kbps.empty())
        return request < 0 ? 0 : request;
    std::vector<int> sorted = kbps;
    std::sort(sorted.rbegin(), sorted.rend());
    if (request < 0)
        return sorted.front();
    // In descending order the first speed not above the request is the fastest allowed: from 7200,
    // 4800 and 1200, a request of 5000 gets 4800, and 600 gets 1200.
    auto it = std::find_if(sorted.begin(), sorted.end(), [request](int s) { return s <= request; });
    return it == sorted.end() ? sorted.back() : *it;
}

TrackRecord trackRecord(int number, int session, uint32_t start, uint32_t count, TrackFormat format)
{
    TrackRecord t;
    t.number = number;
    t.session = session;
    t.start = start;
    t.count = count;
    t.format = format;
    return t;
}

images::TrackFormat imageTrackFormat(TrackFormat format)
{
    switch (format) {
    case TrackFormat::Audio: return images::TrackFormat::Audio;
    case TrackFormat::Mode2: return images::TrackFormat::Mode2;
    case TrackFormat::Mode1: break;
    }
    return images::TrackFormat::Mode1;
}

TrackFormat deviceTrackFormat(images::TrackFormat format)
{
    switch (format) {
    case images::TrackFormat::Audio: return TrackFormat::Audio;
    case images::TrackFormat::Mode2: return TrackFormat::Mode2;
    case images::TrackFormat::Mode1: break;
    }
    return TrackFormat::Mode1;
}

images::Disc trackTableOf(const MediumState& medium)
{
    images::Disc disc;
    disc.mcn = medium.mcn;
    for (const SessionRecord& s : medium.sessions) {
        images::CdSession session;
        session.number = s.number;
        for (const TrackRecord& t : s.tracks) {
            images::CdTrack track;
            track.number = t.number;
            track.format = imageTrackFormat(t.format);
            track.sectorSize = 2352;
            track.flags = t.flags;
            track.isrc = t.isrc;
            // Signed, because the pregap of a track at address 0 lies before it: start 0 with
            // pregap 150 gives -150.
            track.pregapStart = int32_t(t.start) - int32_t(t.pregap);
            track.start = int32_t(t.start);
            for (uint32_t at : t.indexes)
                track.indexes.push_back(int32_t(at));
            track.end = int32_t(t.start + t.count);
            session.tracks.push_back(track);
        }
        disc.sessions.push_back(session);
    }
    return disc;
}

} // namespace pyrovane::engine::devices
