#pragma once

// The track table of a CD (or of a one-track DVD or BD image): sessions,
// tracks with their modes, flags, ISRC, index points and addresses, the
// disc's catalogue number (MCN) and CD-Text. Addresses are absolute LBAs:
// 0 is the first sector after the 150-sector pregap of track 1.

#include "engine/images/cd_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pyrovane::images {

// How the disc holds a track's sectors.
enum class TrackFormat {
    Audio, // 2352 bytes of samples
    Mode1, // 2048 user bytes with EDC/ECC
    Mode2, // XA form 1 / form 2, or formless mode 2, as the source holds them
};

struct TrackFlags {
    bool dcp = false;         // digital copy permitted
    bool fourChannel = false; // four-channel audio
    bool preEmphasis = false;
    bool scms = false;        // serial copy management (kept for the sheet; no Q bit)
    bool operator==(const TrackFlags&) const = default;
};

// The control nibble of the Q channel and the TOC for a track.
uint8_t controlNibble(TrackFormat format, const TrackFlags& flags);

struct CdTrack {
    int number = 1;
    TrackFormat format = TrackFormat::Mode1;
    // Bytes a sector takes in the track's source: 2048 (user data of mode 1
    // or form 1), 2336 (mode 2 without sync and header) or 2352 (raw).
    uint32_t sectorSize = 2048;
    TrackFlags flags;
    std::string isrc;              // 12 characters, or empty
    int32_t pregapStart = 0;       // INDEX 00 (equals start when there is no pregap)
    int32_t start = 0;             // INDEX 01
    std::vector<int32_t> indexes;  // INDEX 02, 03, ... in rising order
    int32_t end = 0;               // first sector after the track, postgap included
    uint32_t postgap = 0;          // the last sectors of the track that were generated

    uint32_t pregap() const { return uint32_t(start - pregapStart); }
    uint32_t length() const { return uint32_t(end - start); } // INDEX 01 to the end
    bool isAudio() const { return format == TrackFormat::Audio; }
    // The index number (0, 1, 2, ...) at an address inside the track.
    int indexAt(int32_t lba) const;
    bool operator==(const CdTrack&) const = default;
};

struct CdSession {
    int number = 1;
    std::vector<CdTrack> tracks;

    int32_t start() const { return tracks.empty() ? 0 : tracks.front().pregapStart; }
    int32_t leadOut() const { return tracks.empty() ? 0 : tracks.back().end; }
    bool operator==(const CdSession&) const = default;
};

struct Disc {
    std::vector<CdSession> sessions;
    std::string mcn;   // 13 digits, or empty
    CdText cdText;     // decoded texts
    // The packs as the source held them (a disc, an NRG, a .cdt), kept so a
    // copy writes the lead-in as it was; empty when the texts came as lines.
    std::vector<CdTextPack> cdTextPacks;

    std::vector<const CdTrack*> tracks() const;
    const CdTrack* track(int number) const;
    // The track whose range [pregapStart, end) holds lba; nullptr in gaps.
    const CdTrack* trackAt(int32_t lba) const;
    const CdSession* sessionOf(int32_t lba) const;
    int firstTrackNumber() const;
    int lastTrackNumber() const;
    int32_t end() const; // the last session's lead-out
    bool allAudio() const;
    bool operator==(const Disc&) const = default;
};

// Sectors from a session's lead-out to the next session's first INDEX 01:
// lead-out, lead-in and the new session's 150-sector pregap. 11,400 after the
// first session (a 90 s lead-out), 6,900 after a later one (30 s).
int32_t sessionGap(int endingSessionNumber);
// Where the next session's first track would start on this disc.
int32_t nextSessionStart(const Disc& disc);

// The CD-Text table-of-contents record of a disc's first session.
CdTextToc cdTextTocOf(const Disc& disc);

// Throws ImageError(InvalidTrackTable) naming the fault: tracks 1-99 rising
// by one from the first, addresses rising without overlap, indexes inside
// their track, sessions in order, sector sizes that fit the format, an MCN of
// 13 digits and ISRCs of 2 letters, 3 letters or digits and 7 digits.
void validateDisc(const Disc& disc);
bool isValidIsrc(const std::string& isrc);
bool isValidMcn(const std::string& mcn);

} // namespace pyrovane::images
