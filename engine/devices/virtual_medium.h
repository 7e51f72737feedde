#pragma once

// Storage of a virtual recorder: a folder holding the recorder's description
// ("recorder.txt") and, while a medium is in the drive, the medium
// ("medium/": "state.txt" with type, capacity, sessions, tracks and damaged
// sectors, and "sectors.bin", a sparse file of 2048-byte sectors at their
// addresses). Ejecting opens the tray as a drive does: the medium moves to
// "ejected/", out of the drive but kept whole, until it is loaded again or
// a newly inserted medium replaces it.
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

struct VirtualMedium {
    MediumState state;
    std::vector<DamagedRange> damaged;
    bool isDamaged(uint64_t lba) const;
};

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
    std::filesystem::path mediumFolder(MediumPlace place = MediumPlace::Drive) const;

private:
    std::filesystem::path folder_;
};

// Reads the sectors of a virtual medium: recorded sectors from the sector
// file, unrecorded ones as zeros; damaged sectors and sectors past the last
// session fail.
std::unique_ptr<fs::SectorSource> openVirtualSectors(const RecorderFolder& folder,
                                                    MediumPlace place = MediumPlace::Drive);

// Writes sectors into the sector file at absolute addresses.
class SectorFile {
public:
    explicit SectorFile(const std::filesystem::path& file);
    ~SectorFile();
    SectorFile(const SectorFile&) = delete;
    SectorFile& operator=(const SectorFile&) = delete;
    void write(uint64_t lba, const uint8_t* data, uint32_t count); // throws FsError(errWriteFailed)
    // Copies stored sectors in; false when the files cannot be copied between.
    bool writeStored(uint64_t lba, const StoredSectors& from, uint32_t count);
    void flush();                                                  // throws FsError(errWriteFailed)

private:
    int fd_ = -1;
    std::filesystem::path file_;
};

} // namespace pyrovane::engine::devices
