#pragma once

// Burning CD sessions of tracks: what audio, cue and raw projects share once
// their tracks are laid out. The checks before anything is written (a CD,
// every session at its address, room for all of them, layouts the device
// can write), then each session in turn with progress counted in audio
// bytes (2352 a sector), the closing, the read-back and the eject.

#include "engine/devices/device.h"
#include "engine/jobs/cd_session.h"
#include "engine/jobs/job.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace pyrovane::engine::jobs {

// One session to write: its tracks and where their sectors come from.
struct CdSessionPlan {
    devices::CdLayout layout;
    std::shared_ptr<SectorFeed> feed;
};

struct CdBurnSettings {
    // Mode, speed, power calibration, underrun protection, simulation and
    // cache; the burn sets the rest for each session.
    devices::WriteRequest write;
    bool closeMedium = false; // no session may follow the last one
    bool verify = false;      // read back: data sectors compared, audio sectors read
    bool ejectAfter = false;
    // What the medium must be; the text names what the project needs.
    bool blankOnly = false;
    std::string needs = "These tracks need a CD-R or CD-RW";
};

// Throws DeviceError before anything is written: no medium; a medium that
// is no writable CD (or not blank when asked); a session that cannot start
// where the plan puts it (the first at the next writable address, every
// later one the standard gap after the one before); tracks that do not fit
// (145); a layout no disc holds or the device cannot write in its mode.
void checkCdPlan(devices::Device& device, const std::vector<CdSessionPlan>& plan, const CdBurnSettings& settings);

// Checks and writes the plan, then reads it back when asked. Setting `stop`
// ends it as aborted (eeAborted); the medium is then left as a drive leaves
// an interrupted write. The disc is closed after the last session when the
// settings say so.
Outcome burnCdPlan(devices::Device& device, const std::vector<CdSessionPlan>& plan, const CdBurnSettings& settings,
                   const std::atomic<bool>& stop, const JobEvents& events);

// Sectors the plan writes, and the bytes progress counts for them.
uint64_t planSectors(const std::vector<CdSessionPlan>& plan);

} // namespace pyrovane::engine::jobs
