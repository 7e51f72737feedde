#pragma once

// A copy of a medium from one drive to another while it is read: a reader
// thread fills a ring of buffers that the writing thread (the caller's)
// empties into the destination.
//
// What lands where: on a write-once or sequential destination each data
// session of the source becomes a session of the copy at the same address;
// on an overwritable destination the copy is one session holding the image
// of the source's data (see data_sessions.h), so that it opens at the
// newest tree. Before anything is written the copy is refused when source
// and destination are one drive, the destination is not blank, the source
// does not fit (145), a session could not start where the source's does,
// or audio or raw sectors would go onto a medium that is not a CD.
//
// A CD with audio tracks, or one copied in a raw read mode, is written as
// sessions of tracks: each track with its format, pregap, index points,
// flags and ISRC, the MCN and the CD-Text packs, every session at the
// address it has on the source. Raw modes read every sector whole (with
// the subchannel, which then goes along, written raw); the user-data mode
// reads audio whole and a data track's 2048 bytes, written as mode 1.

#include "engine/devices/device.h"
#include "engine/devices/sector_reading.h"
#include "engine/jobs/job.h"

#include <atomic>

namespace pyrovane::engine::jobs {

enum class CopyReadMode { UserData, Raw, RawWithSubchannel };

struct DiscCopyOptions {
    CopyReadMode mode = CopyReadMode::UserData;
    bool fullCapacity = true;
    bool verify = false;            // compare the copy with the source afterwards
    uint32_t verifySectors = 8;     // sectors a comparison reads at a time
    bool ejectAfter = false;
    uint64_t cacheBytes = 4194304;  // the ring between reading and writing
    devices::ReadPolicy policy;
    devices::WriteRequest write;    // speed, OPC, underrun protection, mode; start and size are the job's
};

class DiscCopyJob {
public:
    DiscCopyJob(devices::Device& source, devices::Device& destination, DiscCopyOptions options);

    // Progress counts bytes written. Setting `stop` ends the job as aborted;
    // the destination is then left as a drive leaves an interrupted write.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    void copy(const std::atomic<bool>& stop, const JobEvents& events);
    // A CD copied as a session of tracks for each of the source's: audio and
    // raw read modes, and sources with audio tracks.
    void copyCd(const devices::MediumState& from, const devices::MediumState& to, const std::atomic<bool>& stop,
                const JobEvents& events);

    devices::Device& source_;
    devices::Device& destination_;
    DiscCopyOptions options_;
};

} // namespace pyrovane::engine::jobs
