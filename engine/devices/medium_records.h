#pragma once

// What the device layer knows of a medium: its type, sessions and tracks.
// These are the devices' own records; the component maps them into the
// records the tools read.

#include "engine/images/track_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pyrovane::engine::devices {

// Medium types. The numbers are stored in the files of virtual recorders
// and are the type codes the component reports, so they never change.
enum class MediumType : int {
    Unknown = 0,
    CdRom = 1,
    CdR = 2,
    CdRw = 3,
    DvdRom = 4,
    DvdR = 5,
    DvdRam = 6,
    DvdRwRestricted = 7,  // DVD-RW in restricted-overwrite mode
    DvdRw = 8,            // DVD-RW, sequential (incremental) mode
    DvdRwSequential = 9,  // DVD-RW, sequential recording after a quick blank
    DvdPlusRw = 10,
    DvdPlusR = 11,
    DdCdRom = 12,
    DdCdR = 13,
    DdCdRw = 14,
    DvdPlusRDl = 15,
    DvdPlusRwDl = 16,
    DvdRDl = 17,
    BdR = 18,
    BdRe = 19,
    BdRom = 20,
    BdRRandom = 21,       // BD-R in random recording mode
    HdDvdR = 22,
    HdDvdRw = 23,
    HdDvdRom = 24,
    HdDvdRam = 25,
    HdDvdRDl = 26,
    HdDvdRwDl = 27,
};
constexpr int kLastMediumType = 27;

// The class a type's speeds and sizes count in.
enum class MediumClass { Cd, Dvd, Bluray };
MediumClass mediumClass(MediumType type); // HD DVD counts with Blu-ray, unknown with DVD

bool isReadOnly(MediumType type);
bool isErasable(MediumType type);     // can be blanked or formatted
bool isOverwritable(MediumType type); // rewritable in place (not CD-RW)
bool isAppendable(MediumType type);   // takes sessions one after another
// Written at any address, one file system grown in place: the
// overwritable types and DVD-RAM.
bool isRandomAccess(MediumType type);

// 1x of the medium's class in KB/s: CD 150, DVD 1385, Blu-ray 4495.
int speedUnit(MediumType type);

// The name users know the type by ("CD-R", "DVD+RW", "BD-RE"); empty for
// Unknown.
const char* mediumTypeName(MediumType type);

enum class TrackFormat { Mode1, Mode2, Audio };

struct TrackRecord {
    int number = 0;   // on the medium, from 1
    int session = 0;  // from 1
    uint32_t start = 0; // INDEX 01
    uint32_t count = 0; // sectors from INDEX 01 to the next track's pregap, or to the session's end
    TrackFormat format = TrackFormat::Mode1;
    // What a CD's table of contents and subchannel say of the track besides.
    uint32_t pregap = 0;           // sectors of INDEX 00 before start (150 before a session's first track)
    std::vector<uint32_t> indexes; // INDEX 02, 03, ... as absolute addresses, rising
    images::TrackFlags flags;      // copy permitted, four channels, pre-emphasis, SCMS
    std::string isrc;              // 12 characters, or empty
};

// A track of `count` sectors from `start` without pregap, indexes, flags or ISRC.
TrackRecord trackRecord(int number, int session, uint32_t start, uint32_t count, TrackFormat format);

struct SessionRecord {
    int number = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    bool damaged = false; // an interrupted write: the sectors are used, the content is not to be trusted
    std::vector<TrackRecord> tracks;
};

struct MediumState {
    bool present = false;
    MediumType type = MediumType::Unknown;
    uint64_t capacity = 0; // sectors the medium holds in all
    bool closed = false;   // no further session can be added
    std::vector<SessionRecord> sessions;
    std::string mcn; // the disc's catalogue number (13 digits), or empty
    // Where the next session starts, when the drive says (a CD leaves a
    // lead-out and lead-in gap after each session); otherwise end().
    std::optional<uint32_t> nwa;

    bool blank() const { return sessions.empty(); }
    // One past the last recorded sector.
    uint32_t end() const { return sessions.empty() ? 0 : sessions.back().start + sessions.back().count; }
    uint32_t nextWritable() const { return nwa ? *nwa : end(); }
    uint64_t usedSectors() const { return end(); }
    uint64_t freeSectors() const
    {
        if (!present || closed || isReadOnly())
            return 0;
        return capacity > nextWritable() ? capacity - nextWritable() : 0;
    }
    bool isReadOnly() const { return devices::isReadOnly(type); }
    // Session `number`, the last one for 0 or less; nullptr when absent.
    const SessionRecord* session(int number) const;
    const TrackRecord* track(int number) const;
    // Sectors of a track from its start (INDEX 01) to the next track of its
    // session (where that one's pregap begins), or to the session's end.
    uint32_t trackLength(const TrackRecord& track) const;
};

// The track table of a medium as the image library models it: each track
// from its pregap to the next one's, 2352-byte sectors, flags and ISRC, the
// disc's MCN. Holds no CD-Text.
images::Disc trackTableOf(const MediumState& medium);
images::TrackFormat imageTrackFormat(TrackFormat format);
TrackFormat deviceTrackFormat(images::TrackFormat format);

// The speeds a drive offers for a medium, in KB/s, highest first.
struct SpeedList {
    std::vector<int> kbps;

    // The speed granted for a request: the fastest at or below it, the
    // slowest when all are above, the fastest for -1. Without a list the
    // request stands (0, the drive's choice, for -1).
    int grant(int request) const;
};

} // namespace pyrovane::engine::devices
