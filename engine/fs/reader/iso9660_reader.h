#pragma once

// ISO 9660 with its Joliet and Rock Ridge name spaces and the El Torito boot
// catalog.

#include "engine/fs/reader/name_space.h"

#include <memory>

namespace pyrovane::fs::reader {

struct IsoVolume {
    bool hasPrimary = false, hasJoliet = false, hasRockRidge = false, hasElTorito = false;
    std::string label, jolietLabel;
    uint32_t volumeSpaceSize = 0;
    DirEntry primaryRoot, jolietRoot;
    uint8_t suspSkip = 0; // bytes before the SUSP entries of every record but the root's "."
    BootCatalogInfo boot;
};

// Reads the volume descriptors of the session starting at `sessionStart`.
// No primary descriptor gives hasPrimary false; a broken one is corrupt.
IsoVolume scanIsoVolume(Medium& medium, uint32_t sessionStart);

// kind: Iso9660 (plain names), RockRidge (primary tree, Rock Ridge names,
// modes and times), Joliet.
std::unique_ptr<NameSpace> makeIsoNameSpace(Medium& medium, const IsoVolume& volume, VolumeKind kind);

} // namespace pyrovane::fs::reader
