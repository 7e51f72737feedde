#pragma once

// How a CD session of tracks goes to libburn: the write type, each track's
// mode, source size, index points and ISRC, the disc's MCN, and the CD-Text
// set as texts on the session and its tracks (burn_session_set_cdtext,
// burn_track_set_cdtext) for libburn to make the lead-in's packs. Kept apart
// from the writer so that the mapping is checked without a drive.

#include "engine/devices/device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pyrovane::engine::devices {

struct LibburnTrackPlan {
    int number = 0;
    int mode = 0;              // libburn's track mode bits: BURN_AUDIO with its flags, or BURN_MODE1
    uint32_t sectorBytes = 0;  // what the source gives a sector: 2352 audio, 2048 mode 1 user data
    uint32_t firstSector = 0;  // disc address of the source's first sector
    uint32_t sourceSectors = 0;
    // Index points from the source's start, disc at once only: index 0 at 0
    // when the source holds the track's pregap, then index 1, 2, ...
    std::vector<uint32_t> indexes;
    bool pregapInSource = false; // indexes begin with index 0, else with index 1
    std::string isrc;
};

struct LibburnSessionPlan {
    int writeType = 0; // BURN_WRITE_TAO, BURN_WRITE_SAO or BURN_WRITE_RAW
    int blockType = 0; // BURN_BLOCK_MODE1, BURN_BLOCK_SAO or BURN_BLOCK_RAW96R
    std::vector<LibburnTrackPlan> tracks;
};

// Throws DeviceError naming the track for what libburn cannot write: a mode
// 2 track; audio and data in one disc-at-once session; track at once with
// CD-Text or a pregap other than 150 sectors. Auto writes disc at once, and
// a session of audio and data track at once.
LibburnSessionPlan libburnPlanOf(const CdLayout& layout, WriteMode mode);

// The CD-Text packs libburn makes of the layout's texts once the writer has
// set them on a session of its tracks; empty without CD-Text.
std::vector<uint8_t> libburnCdTextOf(const CdLayout& layout);

} // namespace pyrovane::engine::devices

namespace burn {
struct burn_session;
struct burn_track;
}

namespace pyrovane::engine::devices {

// Sets the layout's CD-Text on a libburn session and its tracks (one per
// layout track, in order).
void attachCdText(burn::burn_session* session, const std::vector<burn::burn_track*>& tracks, const CdLayout& layout);

} // namespace pyrovane::engine::devices
