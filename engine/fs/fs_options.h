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
    IsoIdentifiers identifiers;

    // Label of the volume, for every name space.
    std::string volumeLabel;

    // UDF (ignored for FileSystemKind::Iso).
    TUDFVersion udfVersion = uv102;
    TUDFPartitionType udfPartition = upPhysical;

    BootOptions boot;

    // First sector of the session being built (0 for a single-session image);
    // every address in the image is absolute, as on the medium.
    uint32_t sessionStart = 0;
    // Sectors free for this session; Prepare fails with code 145 beyond it.
    std::optional<uint64_t> freeSectors;
};

} // namespace pyrovane::fs
