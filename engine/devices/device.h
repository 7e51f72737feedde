#pragma once

// The device layer under the engine component: one interface for real
// drives (libburn), virtual recorders and the image device. A device answers
// what medium it holds and writes one session at a time; everything the
// tools see (records, events, error texts) is made by the component.

#include "engine/burn_engine.h"
#include "engine/fs/image_layout.h"
#include "engine/fs/sector_source.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pyrovane::engine::devices {

// A failed device operation: `code` is a TEngineError (or 145 for a full
// medium), the text says what happened in words a user can act on.
class DeviceError : public std::runtime_error {
public:
    DeviceError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

struct TrackRecord {
    int number = 0;   // on the medium, from 1
    int session = 0;  // from 1
    uint32_t start = 0;
    uint32_t count = 0; // sectors
    TTrackFormat format = tftDataMode1;
};

struct SessionRecord {
    int number = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    bool damaged = false; // an interrupted write: the sectors are used, the content is not to be trusted
    std::vector<TrackRecord> tracks;
};

struct MediumState {
    bool present = false;
    TMediumTypeCode type = mtcUnknown;
    uint64_t capacity = 0; // sectors the medium holds in all
    bool closed = false;   // no further session can be added
    std::vector<SessionRecord> sessions;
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
    bool isReadOnly() const
    {
        return type == mtcCD_ROM || type == mtcDVD_ROM || type == mtcBluray_ROM || type == mtcHD_DVD_ROM ||
               type == mtcDD_CD_ROM;
    }
};

// Sectors per 1x of a medium class, as KB/s: CD 150, DVD 1385, Blu-ray 4495.
int speedUnit(TMediumTypeCode type);

// What the component asks a device to write.
struct WriteRequest {
    uint32_t start = 0;       // first sector of the session (the builder's sessionStart)
    uint32_t sectors = 0;     // size of the session
    bool closeMedium = false; // no session may follow
    bool testWrite = false;
    bool performOpc = false;
    bool underrunProtection = true;
    int speed = 0;            // KB/s, 0 the device's choice
    TWriteMethod method = wmDefault;
    uint64_t cacheBytes = 4194304; // buffer between the builder and a drive that pulls data
};

// One session being written. Sectors arrive in order through write(); the
// head copy of overwritable media comes afterwards through writeAt().
class SessionWriter : public fs::SectorSink {
public:
    // Throws fs::FsError(errWriteFailed) when the device refuses sectors.
    void write(const uint8_t* data, uint32_t count) override = 0;
    // Overwrites sectors below the session start (overwritable media only).
    virtual void writeAt(uint32_t lba, const uint8_t* data, uint32_t count) = 0;
    // All sectors are in: closes the track (and the medium when asked).
    // Throws DeviceError; the write then counts as failed.
    virtual void finish() = 0;
    // The write stopped early (abort or error): leaves the medium as a drive
    // leaves an interrupted session. Never throws.
    virtual void abandon() noexcept = 0;
    // Fill of the drive's own buffer, 0..100.
    virtual float deviceBuffer() const { return 0; }
    // Fill of the engine-side cache, 0..100.
    virtual float cache() const { return 0; }
};

class Device {
public:
    virtual ~Device() = default;

    virtual TDeviceInfo info() const = 0;
    // Reads the medium anew. Throws DeviceError when the drive fails.
    virtual MediumState medium() = 0;
    // Write speeds for the medium in KB/s, highest first; empty when unknown.
    virtual std::vector<int> writeSpeeds(const MediumState& medium) = 0;
    // 2048-byte sectors of the medium; nullptr without a readable medium.
    virtual std::unique_ptr<fs::SectorSource> openSectors() = 0;
    virtual std::unique_ptr<SessionWriter> beginWrite(const WriteRequest& request) = 0;
    // Blanks or formats a rewritable medium. Throws DeviceError.
    virtual void erase(bool fast) = 0;
    virtual void closeSession() = 0;
    virtual void lockDoor(bool locked) = 0;
    virtual void eject() = 0;
    virtual void load() = 0;
    // Where the system mounts the medium; empty when it is not mounted.
    virtual std::string mountPoint() { return {}; }
};

} // namespace pyrovane::engine::devices
