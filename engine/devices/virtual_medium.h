#pragma once

// Storage of a virtual recorder: a folder holding the recorder's description
// ("recorder.txt") and, while a medium is in the drive, the medium
// ("medium/": "state.txt" with type, capacity, sessions, tracks with their
// pregaps, indexes, flags and ISRCs, the MCN and damaged sectors; the
// sectors in sparse files at their addresses). Ejecting opens the tray as a
// drive does: the medium moves to "ejected/", out of the drive but kept
// whole, until it is loaded again or a newly inserted medium replaces it.
//
// Sector files: "sectors.bin" holds 2048-byte sectors at lba x 2048 (DVD and
// BD sessions, and the CD sessions of media stored before CDs kept whole
// sectors); "raw.bin" holds a CD's 2352-byte sectors at (lba + 150) x 2352
// (audio as written; data with sync, header and error codes), so the
// 150-sector pregap before LBA 0 has its place; "subchannel.bin" the 96
// subchannel bytes a raw write gave, interleaved, at (lba + 150) x 96;
// "cdtext.bin" the lead-in's CD-Text packs.
//
// Crash safety: sectors are written and flushed first, the state file is
// replaced atomically afterwards, so the state never claims sectors that
// are not on disk. Sectors written after the last state update belong to
// no session and are ignored.

#include "engine/devices/device.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pyrovane::engine::devices {

struct RecorderDescription {
    std::string name;
    std::string vendor = "Pyrovane";
    std::string product = "Virtual Recorder";
    std::string revision = "1.00";
    std::vector<MediumType> writes; // medium types it records
    std::vector<int> cdSpeeds{52, 48, 40, 32, 24, 16, 8, 4};   // factors of 1x
    std::vector<int> dvdSpeeds{16, 12, 8, 6, 4, 2};
    std::vector<int> bdSpeeds{12, 10, 8, 6, 4, 2};
};

// The type names the tool accepts ("CD-R", "DVD+RW", "BD-R-DL", ...) and
// the medium types behind them. Dual-layer Blu-ray names map to the same
// codes with a larger default capacity.
struct MediumKind {
    const char* name;
    MediumType code;
    uint64_t defaultCapacity; // sectors
};
const std::vector<MediumKind>& mediumKinds();
std::optional<MediumKind> findMediumKind(const std::string& name); // ignoring case
std::string mediumKindName(MediumType code);

// Whether a type can take a further session after one was written.
bool isMultisessionType(MediumType code);

struct DamagedRange {
    uint32_t lba = 0;
    uint32_t count = 0;
};

// How the sectors of one session are kept.
struct SessionStorage {
    bool raw = false;        // whole 2352-byte sectors in raw.bin; otherwise 2048-byte ones in sectors.bin
    bool subchannel = false; // the subchannel a raw write gave, in subchannel.bin; otherwise made from the track table
};

struct VirtualMedium {
    MediumState state;
    std::vector<DamagedRange> damaged;
    std::vector<SessionStorage> storage;    // one per session
    std::vector<images::CdTextPack> cdText; // the lead-in's packs
    bool isDamaged(uint64_t lba) const;
};

// The 2352-byte sectors of a CD from LBA -150 on.
constexpr int64_t kRawFileFirstLba = -150;

// Where a recorder keeps a medium: in the drive, or ejected on the open tray.
enum class MediumPlace { Drive, Tray };

class RecorderFolder {
public:
    explicit RecorderFolder(std::filesystem::path folder);

    const std::filesystem::path& path() const { return folder_; }
    bool exists() const;

    // Creates the folder with its description; fails when it exists.
    static RecorderFolder create(const std::filesystem::path& parent, const RecorderDescription& description);

    RecorderDescription description() const; // throws DeviceError for a broken file

    bool hasMedium(MediumPlace place = MediumPlace::Drive) const;
    // Throws DeviceError(eeNoMedium) without a medium there, and for a
    // broken state file.
    VirtualMedium loadMedium(MediumPlace place = MediumPlace::Drive) const;
    // Replaces the state file of the medium in the drive atomically.
    void saveMedium(const VirtualMedium& medium) const;
    // A blank medium of that type in the drive; fails when one is in it.
    // An ejected medium stays until discardEjected().
    void insertBlank(MediumType type, uint64_t capacity) const;
    void removeMedium() const;

    // Opens the tray: the medium in the drive moves out (replacing one
    // ejected before); nothing happens when the drive is empty.
    void openTray() const;
    // Closes the tray: the ejected medium moves back into the drive;
    // nothing happens when none is out. Fails when the drive holds one.
    void closeTray() const;
    void discardEjected() const;

    std::filesystem::path sectorFile(MediumPlace place = MediumPlace::Drive) const;
    std::filesystem::path rawFile(MediumPlace place = MediumPlace::Drive) const;
    std::filesystem::path subchannelFile(MediumPlace place = MediumPlace::Drive) const;
    std::filesystem::path mediumFolder(MediumPlace place = MediumPlace::Drive) const;

private:
    std::filesystem::path folder_;
};

// Reads the 2048-byte user data of a virtual medium: recorded sectors from
// their file, unrecorded ones and the gaps between sessions as zeros; the
// user data of a mode 1 or mode 2 form 1 sector. Damaged sectors, audio and
// form 2 sectors and sectors past the last session fail.
std::unique_ptr<fs::SectorSource> openVirtualSectors(const RecorderFolder& folder,
                                                    MediumPlace place = MediumPlace::Drive);
// Reads whole sectors of a virtual CD, with the subchannel on request: the
// kept subchannel, else the one the track table makes. A data sector never
// written reads as a sector of zeros of its track's mode. Sectors in no
// track and damaged ones fail; nullptr for a medium that is no CD.
std::unique_ptr<RawSectorSource> openVirtualRawSectors(const RecorderFolder& folder,
                                                       MediumPlace place = MediumPlace::Drive);

// Writes sectors of a fixed size into a sector file at absolute addresses:
// sector `lba` lies at (lba - firstLba) x sectorBytes.
class SectorFile {
public:
    explicit SectorFile(const std::filesystem::path& file, uint32_t sectorBytes = 2048, int64_t firstLba = 0);
    ~SectorFile();
    SectorFile(const SectorFile&) = delete;
    SectorFile& operator=(const SectorFile&) = delete;
    void write(int64_t lba, const uint8_t* data, uint32_t count); // throws FsError(errWriteFailed)
    // Copies stored sectors in; false when the files cannot be copied between.
    bool writeStored(int64_t lba, const StoredSectors& from, uint32_t count);
    void flush();                                                 // throws FsError(errWriteFailed)

private:
    int fd_ = -1;
    std::filesystem::path file_;
    uint32_t sectorBytes_;
    int64_t firstLba_;
};

} // namespace pyrovane::engine::devices
