#pragma once

// The device layer under the engine component: one interface for real
// drives (libburn), virtual recorders and the image device. A device answers
// what it is and what medium it holds, and writes one session at a time, in
// records of its own (medium_records.h); the component maps them into what
// the tools see.

#include "engine/devices/medium_records.h"
#include "engine/engine_error.h"
#include "engine/fs/image_layout.h"
#include "engine/fs/sector_source.h"
#include "engine/images/cd_text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pyrovane::engine::devices {

// A failed device operation: `code` is an engine error number (145 for a
// full medium), the text says what happened in words a user can act on.
class DeviceError : public EngineError {
public:
    using EngineError::EngineError;
};

struct DriveInfo {
    std::string name;     // "sr0", a virtual recorder's name, "Image"
    std::string vendor;
    std::string product;
    std::string revision;
    std::string path;     // "/dev/sr0", the libburn address, the recorder's folder or the image path
    bool recorder = false; // writes at least one medium type
    bool isVirtual = false;
    bool imageDevice = false;
    int maxReadKbps = 0;  // 0 when unknown
    int maxWriteKbps = 0;
    std::vector<MediumType> writes; // empty when the drive does not list them
};

// The media of a drive's read and write table. DvdRwDl and the XL kinds
// have no medium type of their own: a drive names them by its profiles and
// features, a virtual recorder by the types it records.
enum class TableMedium {
    CdR, CdRw, DvdR, DvdRw, DvdPlusR, DvdPlusRw, DvdRDl, DvdRwDl, DvdPlusRDl, DvdPlusRwDl,
    BdR, BdRe, BdRXl, BdReXl, DvdRam, DvdRom, BdRom,
};

struct TableMedia {
    uint32_t bits = 0;
    bool has(TableMedium m) const { return (bits >> static_cast<unsigned>(m)) & 1u; }
    void add(TableMedium m) { bits |= 1u << static_cast<unsigned>(m); }
};

// What a drive tells of itself beyond its name: identity, connection,
// buffer, region and which media it reads and writes.
struct DriveFeatures {
    std::string serial;
    std::string connection;        // how it is attached: "USB", "ATA", "SCSI", ...
    std::string physicalInterface; // the interface standard it reports: "ATAPI", "Serial ATAPI", "USB", ...
    int bufferKb = 0;
    int regionCode = 0;            // 1..8, 0 when none is set or it is not known
    int regionChangesLeft = 0;
    bool testWrite = false;
    bool underrunProtection = false;
    TableMedia reads;
    TableMedia writes;
};

// The table medium a medium type counts as; none for the types outside the
// table (CD-ROM, HD DVD).
std::optional<TableMedium> tableMediumOf(MediumType type);

// How a drive writes a session; Auto picks what the medium needs (SAO
// where the drive offers it for a closed CD, TAO otherwise). Raw is disc at
// once with the 96 subchannel bytes of each sector sent as well.
enum class WriteMode { Auto, Tao, Sao, Raw };

// A CD session of tracks as they will lie on the disc, with what its
// lead-in and subchannel carry besides the sectors. The tracks follow one
// another without holes: each one's pregap ends where the track before it
// ends, and the first track's pregap holds the session's standard 150
// sectors (which the drive makes) and any more the session asks for.
struct CdLayout {
    std::vector<TrackRecord> tracks;    // absolute addresses; numbers continue the medium's
    std::string mcn;                    // 13 digits, or empty
    std::vector<images::CdTextPack> cdText; // the lead-in's packs, or none
    // Every sector comes with 96 bytes of subchannel, P to W interleaved as
    // a drive reads them; otherwise the drive makes the subchannel.
    bool subchannel = false;

    // First sector after the standard pregap of the first track, and the
    // sectors from there to the end of the last track.
    uint32_t start() const;
    uint32_t sectors() const;
};

// What the engine asks a device to write.
struct WriteRequest {
    uint32_t start = 0;       // first sector of the session (the builder's sessionStart)
    uint32_t sectors = 0;     // size of the session
    bool closeMedium = false; // no session may follow
    bool testWrite = false;
    bool performOpc = false;
    bool underrunProtection = true;
    int speed = 0;            // KB/s, 0 the device's choice
    WriteMode mode = WriteMode::Auto;
    uint64_t cacheBytes = 4194304; // buffer between the builder and a drive that pulls data
    // A CD session of the tracks given, written as raw sectors through
    // SessionWriter::writeRaw; without it the session is one data track of
    // 2048-byte sectors written through write().
    std::optional<CdLayout> cd;
};

// Sectors kept as they are in a file (a virtual recorder's sector file):
// a copy may hand them from file to file inside the kernel instead of
// through a buffer, as cat does.
struct StoredSectors {
    int fd = -1;
    uint64_t offset = 0; // of the first sector in the file
};

class StoredSectorSource : public fs::SectorSource {
public:
    // Where `count` sectors from `lba` are stored; nothing when one of them
    // cannot be read as it is stored (a damaged sector, one outside the
    // medium), so that the caller reads them the ordinary way.
    virtual std::optional<StoredSectors> stored(uint64_t lba, uint32_t count) = 0;
};

// Bytes of one sector handed to writeRaw: 2352, and 96 more with the
// subchannel.
uint32_t rawSectorBytes(const WriteRequest& request);

// The layout's tracks as one session of the image library's track table.
images::CdSession sessionOf(const CdLayout& layout, int sessionNumber = 1);
// Throws DeviceError(eeInvalidArgument) naming the fault of a layout no
// disc can hold: no track, more than 99, numbers not rising by one, holes or
// overlaps between tracks, a first pregap under 150 sectors, indexes outside
// their track, a bad ISRC or MCN, more CD-Text than a lead-in holds.
void validateLayout(const CdLayout& layout);

// One session being written. Sectors arrive in order through write(); the
// head copy of overwritable media comes afterwards through writeAt().
class SessionWriter : public fs::SectorSink {
public:
    // Throws fs::FsError(errWriteFailed) when the device refuses sectors.
    void write(const uint8_t* data, uint32_t count) override = 0;
    // Overwrites sectors below the session start (overwritable media only).
    virtual void writeAt(uint32_t lba, const uint8_t* data, uint32_t count) = 0;
    // Writes the next `count` sectors from where a file stores them; false,
    // with nothing written, when this writer takes sectors from memory only.
    // A file that ends before them gives zeros. Throws as write() does.
    virtual bool writeStored(const StoredSectors& from, uint32_t count)
    {
        (void)from;
        (void)count;
        return false;
    }

    // The sectors of a CD session (a request with a layout), in order from
    // the layout's start: 2352 bytes each as the disc holds them (audio
    // samples little-endian; data sectors with sync, header and error codes),
    // each followed by its 96 subchannel bytes when the layout says so.
    // Throws fs::FsError(errWriteFailed) when the device refuses them.
    virtual void writeRaw(const uint8_t* data, uint32_t count);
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

// Raw CD sectors as a drive's READ CD returns them: 2352 bytes each (data
// sectors with sync, header and error codes; audio as 16-bit little-endian
// stereo samples), each followed by its 96 subchannel bytes when asked.
class RawSectorSource {
public:
    static constexpr uint32_t kRawSectorBytes = 2352;
    static constexpr uint32_t kSubchannelBytes = 96;

    virtual ~RawSectorSource() = default;
    // Reads `count` sectors at `lba`; false when one is unreadable or lies
    // outside the medium's tracks.
    virtual bool read(uint64_t lba, uint32_t count, bool subchannel, uint8_t* out) = 0;
};

class Device {
public:
    virtual ~Device() = default;

    virtual DriveInfo info() const = 0;
    // Identity, connection and media table; may ask the drive (slow), so the
    // scan never calls it. Throws DeviceError when the drive fails.
    virtual DriveFeatures features() { return {}; }
    // Reads the medium anew. Throws DeviceError when the drive fails.
    virtual MediumState medium() = 0;
    // Write speeds for the medium; empty when unknown.
    virtual SpeedList writeSpeeds(const MediumState& medium) = 0;
    // 2048-byte sectors of the medium; nullptr without a readable medium.
    virtual std::unique_ptr<fs::SectorSource> openSectors() = 0;
    // Raw sectors of a CD; nullptr when the device cannot read them (no CD,
    // or a device without raw reads).
    virtual std::unique_ptr<RawSectorSource> openRawSectors() { return nullptr; }
    // The CD-Text packs of the medium (18 bytes each, as the lead-in holds
    // them); empty when it has none.
    virtual std::vector<uint8_t> cdTextPacks() { return {}; }
    // Read speeds for the medium; empty when unknown.
    virtual SpeedList readSpeeds(const MediumState&) { return {}; }
    // The speed reads opened from now on ask for, KB/s; 0 the drive's choice.
    virtual void setReadSpeed(int kbps) { readSpeed_ = kbps; }
    int readSpeed() const { return readSpeed_; }

    // Throws DeviceError naming the track when the device cannot write a
    // CD session of that layout in that mode (a drive that writes no mode 2
    // track, say). Asked before anything is written.
    virtual void checkLayout(const CdLayout& layout, WriteMode mode) const;
    virtual std::unique_ptr<SessionWriter> beginWrite(const WriteRequest& request) = 0;
    // Whether its writers take stored sectors (SessionWriter::writeStored).
    virtual bool takesStoredSectors() const { return false; }
    // Where the next session can start once one ending before `end` is
    // written to a medium of `type` that then holds `sessions` sessions: a
    // CD leaves its lead-out, the next lead-in and pregap between them.
    virtual uint32_t nextSessionStart(MediumType type, uint32_t end, int sessions);
    // Blanks or formats a rewritable medium. Throws DeviceError.
    virtual void erase(bool fast) = 0;
    virtual void closeSession() = 0;
    virtual void lockDoor(bool locked) = 0;
    // Opens the tray: the drive holds no medium until it is closed again.
    virtual void eject() = 0;
    // Closes the tray.
    virtual void load() = 0;
    // Where the system mounts the medium; empty when it is not mounted.
    virtual std::string mountPoint() { return {}; }

private:
    int readSpeed_ = 0;
};

// The medium in the device; DeviceError(eeNoMedium) when there is none.
MediumState presentMedium(Device& device);

// The type's name for messages ("DVD+RW"), "this medium" when unknown.
std::string mediumTypeText(MediumType type);

} // namespace pyrovane::engine::devices
