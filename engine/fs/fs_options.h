#pragma once

// Options of the file-system builder. The enumerations keep the names and
// ordinals the engine component exposes to the tools, so the component and
// the builder share one set of types.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pyrovane::fs {

enum TUDFVersion { uv102, uv150, uv200, uv201, uv250, uv260 };
enum TUDFPartitionType { upPhysical, upVirtual, upSparable };
enum TISOLevel { ilLevel1, ilLevel2, ilLevel3, ilLevelRomeo };
enum TBootPlatform { bp80x86, bpPowerPC, bpMac };
enum TBootEmulation { beNone, be12MB, be144MB, be288MB, beHDD };

// Which name spaces an image carries (the component's project types ptData,
// ptUDFDVD and ptISOUDF).
enum class FileSystemKind { Iso, Udf, IsoUdf };

// The eight identifier texts of the ISO 9660 volume descriptors.
struct IsoIdentifiers {
    std::string system;          // SystemIdentifier
    std::string volumeSet;       // SetIdentifier
    std::string publisher;       // PublisherIdentifier
    std::string dataPreparer;    // DataPreparerIdentifier
    std::string application;     // ApplicationIdentifier
    std::string copyrightFile;   // CopyrightFileIdentifier
    std::string abstractFile;    // AbstractFileIdentifier
    std::string bibliographic;   // BiblioIdentifier
};

struct BootOptions {
    bool enabled = false;                 // osBootable
    std::filesystem::path image;          // the boot image file
    bool bootIndicator = true;            // bootable entry (0x88) or not (0x00)
    std::string developerId;              // validation entry ID string
    uint16_t loadSegment = 1984;          // 0x7C0
    TBootPlatform platform = bp80x86;
    TBootEmulation emulation = be144MB;
    uint16_t sectorCount = 1;             // virtual 512-byte sectors to load
};

struct BuildOptions {
    FileSystemKind kind = FileSystemKind::IsoUdf;

    // ISO 9660 family (ignored for FileSystemKind::Udf).
    bool joliet = true;
    bool rockRidge = false;
    TISOLevel level = ilLevel1;
    bool allowManyDirectories = false; // deeper than 8 levels allowed
    bool addSuffix = false;            // ";1" after file names
    // Primary-volume names keep their lower-case letters instead of being
    // upper-cased.
    bool allowLowercaseNames = false;
    // Primary-volume names may hold up to 37 characters (a folder name, or a
    // file name with its dot and extension) whatever the level; the
    // long-name level keeps its own, longer limit.
    bool allowLongIsoNames = false;
    IsoIdentifiers identifiers;

    // Label of the volume, for every name space.
    std::string volumeLabel;

    // UDF (ignored for FileSystemKind::Iso).
    TUDFVersion udfVersion = uv102;
    TUDFPartitionType udfPartition = upPhysical;
    // A BDMV/AVCHD disc: the metadata partition of 2.50 and 2.60 (and its
    // mirror) always lies on a physical partition, as Blu-ray players need,
    // whatever udfPartition holds.
    bool avchdDisc = false;

    // A DVD-Video disc: ISO 9660 with level-1 names (Joliet as `joliet`
    // says, Rock Ridge as `rockRidge` says) bridged with UDF 1.02 on a
    // physical partition, whatever `kind`, `level`, the name relaxations and
    // the UDF choices hold. \VIDEO_TS and its files are named in upper case
    // in every name space, and their data comes first, in DVD order, placed
    // where the IFO files say. Prepare fails with errNoVideoTs when the
    // project holds no complete \VIDEO_TS.
    bool dvdVideo = false;

    BootOptions boot;

    // First sector of the session being built (0 for a single-session image);
    // every address in the image is absolute, as on the medium.
    uint32_t sessionStart = 0;
    // Sectors free for this session; Prepare fails with code 145 beyond it.
    std::optional<uint64_t> freeSectors;
};

} // namespace pyrovane::fs
