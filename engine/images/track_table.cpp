/*
 * Answers questions about a disc by walking its sessions and their tracks in order, and holds the
 * checks that make those answers dependable. The lookups check nothing themselves: indexAt() and
 * sessionOf() count on rising addresses, which validateDisc() enforces, so a new table should pass
 * through it before use. Pointers handed out lead into the Disc's own vectors and become invalid
 * when those are changed or destroyed. The rest derives values from the table: the control nibble,
 * the place of a further session and the CD-Text contents record.
 */
#include "engine/images/track_table.h"

#include "engine/images/image_error.h"
#include "engine/images/msf.h"

#include <algorithm>
#include <cctype>

namespace pyrovane::images {

namespace {

[[noreturn]] void refuse(const std::string& text)
{
    throw ImageError(ImageErrorCode::InvalidTrackTable, text);
}

std::string trackName(int number)
{
    return "track " + std::to_string(number);
}

} // namespace

// Bit 2 marks data, and for data the two audio-only flags are dropped. Audio with pre-emphasis and
// copying permitted gives 0x1 | 0x2 = 0x3; a Mode1 track with the same flags gives 0x4 | 0x2 =
// 0x6.
uint8_t controlNibble(TrackFormat format, const TrackFlags& flags)
{
    uint8_t c = 0;
    if (format == TrackFormat::Audio) {
        if (flags.fourChannel)
            c |= 0x8;
        if (flags.preEmphasis)
            c |= 0x1;
    } else {
        c |= 0x4;
    }
    if (flags.dcp)
        c |= 0x2;
    return c;
}

// With start 100 and indexes {200, 300}, address 250 passes 200, stops at 300 and yields 2, while
// the pregap yields 0. The end is not tested, so an address past the track gets its last index
// number.
int CdTrack::indexAt(int32_t lba) const
{
    if (lba < start)
        return 0;
    int index = 1;
    for (int32_t at : indexes) {
        if (lba < at)
            break;
        ++index;
    }
    return index;
}

std::vector<const CdTrack*> Disc::tracks() const
{
    std::vector<const CdTrack*> all;
    for (const CdSession& s : sessions)
        for (const CdTrack& t : s.tracks)
            all.push_back(&t);
    return all;
}

const CdTrack* Disc::track(int number) const
{
    for (const CdSession& s : sessions)
        for (const CdTrack& t : s.tracks)
            if (t.number == number)
                return &t;
    return nullptr;
}

const CdTrack* Disc::trackAt(int32_t lba) const
{
    for (const CdSession& s : sessions)
        for (const CdTrack& t : s.tracks)
            if (lba >= t.pregapStart && lba < t.end)
                return &t;
    return nullptr;
}

// The last session starting at or below lba wins, so the gap after a lead-out still belongs to the
// session before it. An address below the first session gives nullptr.
const CdSession* Disc::sessionOf(int32_t lba) const
{
    const CdSession* found = nullptr;
    for (const CdSession& s : sessions)
        if (!s.tracks.empty() && lba >= s.start())
            found = &s;
    return found;
}

int Disc::firstTrackNumber() const
{
    for (const CdSession& s : sessions)
        if (!s.tracks.empty())
            return s.tracks.front().number;
    return 0;
}

int Disc::lastTrackNumber() const
{
    for (auto s = sessions.rbegin(); s != sessions.rend(); ++s)
        if (!s->tracks.empty())
            return s->tracks.back().number;
    return 0;
}

int32_t Disc::end() const
{
    return sessions.empty() ? 0 : sessions.back().leadOut();
}

// The flag makes a disc without tracks answer false instead of passing for an audio disc.
bool Disc::allAudio() const
{
    bool any = false;
    for (const CdTrack* t : tracks()) {
        if (!t->isAudio())
            return false;
        any = true;
    }
    return any;
}

int32_t sessionGap(int endingSessionNumber)
{
    return endingSessionNumber <= 1 ? 11400 : 6900;
}

// If session 1 ends at 200000, the next track starts at 200000 + 11400 = 211400; an empty disc
// starts at 0.
int32_t nextSessionStart(const Disc& disc)
{
    if (disc.sessions.empty())
        return 0;
    return disc.end() + sessionGap(disc.sessions.back().number);
}

CdTextToc cdTextTocOf(const Disc& disc)
{
    CdTextToc toc;
    if (disc.sessions.empty() || disc.sessions.front().tracks.empty())
        return toc;
    const CdSession& s = disc.sessions.front();
    auto msf = [](int32_t lba) {
        const Msf m = absoluteMsf(lba);
        return std::array<int, 3>{m.minute, m.second, m.frame};
    };
    toc.firstTrack = s.tracks.front().number;
    toc.lastTrack = s.tracks.back().number;
    const auto out = msf(s.leadOut());
    std::copy(out.begin(), out.end(), toc.leadOut);
    for (const CdTrack& t : s.tracks)
        toc.starts.push_back(msf(t.start));
    return toc;
}

// Lower case and hyphens fail here, so a code typed with them has to be normalised first.
bool isValidIsrc(const std::string& isrc)
{
    if (isrc.size() != 12)
        return false;
    for (int i = 0; i < 12; ++i) {
        const unsigned char c = static_cast<unsigned char>(isrc[i]);
        const bool upper = c >= 'A' && c <= 'Z';
        const bool digit = c >= '0' && c <= '9';
        if (i < 2 ? !upper : i < 5 ? !(upper || digit) : !digit)
            return false;
    }
    return true;
}

bool isValidMcn(const std::string& mcn)
{
    if (mcn.size() != 13)
        return false;
    for (char c : mcn)
        if (c < '0' || c > '9')
            return false;
    return true;
}

void validateDisc(const Disc& disc)
{
    if (disc.sessions.empty())
        refuse("the disc has no session");
    if (disc.sessions.size() > 99)
        refuse("more than 99 sessions");
    if (!disc.mcn.empty() && !isValidMcn(disc.mcn))
        refuse("the catalogue number is not 13 digits");
    // 0 means no track was seen yet, so the first may carry any number from 1 to 99. The count
    // then runs on across sessions instead of restarting in each.
    int expected = 0;
    // Doubles as the mark for "no track yet": the overlap test cannot fail for the first track,
    // which is held to the -150 limit instead.
    int32_t lastEnd = INT32_MIN;
    int sessionNumber = 0;
    for (const CdSession& s : disc.sessions) {
        if (s.number != sessionNumber + 1)
            refuse("session " + std::to_string(s.number) + " does not follow session " + std::to_string(sessionNumber));
        sessionNumber = s.number;
        if (s.tracks.empty())
            refuse("session " + std::to_string(s.number) + " has no track");
        for (const CdTrack& t : s.tracks) {
            if (t.number < 1 || t.number > 99)
                refuse("track number " + std::to_string(t.number) + " is not between 1 and 99");
            if (expected != 0 && t.number != expected)
                refuse(trackName(t.number) + " does not follow track " + std::to_string(expected - 1));
            expected = t.number + 1;
            const bool sizeFits = t.format == TrackFormat::Audio   ? t.sectorSize == 2352
                                  : t.format == TrackFormat::Mode1 ? (t.sectorSize == 2048 || t.sectorSize == 2352)
                                                                   : (t.sectorSize == 2048 || t.sectorSize == 2336 || t.sectorSize == 2352);
            if (!sizeFits)
                refuse(trackName(t.number) + ": " + std::to_string(t.sectorSize) + "-byte sectors do not fit its mode");
            if (t.pregapStart > t.start || t.start >= t.end)
                refuse(trackName(t.number) + " has no sectors from its INDEX 01");
            if (t.pregapStart < lastEnd)
                refuse(trackName(t.number) + " overlaps the track before it");
            if (lastEnd == INT32_MIN && t.pregapStart < -150)
                refuse(trackName(t.number) + " starts before the disc");
            // Starting from INDEX 01 forces INDEX 02 to lie beyond it, and equal neighbours are
            // refused too.
            int32_t previous = t.start;
            for (int32_t at : t.indexes) {
                if (at <= previous || at >= t.end)
                    refuse(trackName(t.number) + " has an index outside its range or out of order");
                previous = at;
            }
            if (t.indexes.size() > 97)
                refuse(trackName(t.number) + " has more than 99 indexes");
            if (!t.isrc.empty() && !isValidIsrc(t.isrc))
                refuse(trackName(t.number) + ": the ISRC is not 2 letters, 3 letters or digits and 7 digits");
            // length() subtracts and converts to unsigned, which is meaningful only because start
            // < end was established above.
            if (t.postgap > t.length())
                refuse(trackName(t.number) + " has a postgap longer than the track");
            lastEnd = t.end;
        }
    }
}

} // namespace pyrovane::images
