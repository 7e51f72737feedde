#pragma once

// El Torito 1.0: the boot record volume descriptor and the boot catalog with
// its validation entry and initial entry.

#include "engine/fs/fs_options.h"

#include <cstdint>

namespace pyrovane::fs::iso {

struct BootImageInfo {
    uint64_t size = 0;       // bytes of the image file
    uint8_t mediaType = 0;   // catalog media type of the emulation
    uint8_t systemType = 0;  // partition type of a hard-disk image
};

// Checks the boot image against the emulation (a floppy image must have the
// floppy's exact size, a hard-disk image a partition table). Throws
// FsError(errBootImage).
BootImageInfo inspectBootImage(const BootOptions& boot);

void fillBootRecord(uint8_t* sector, uint32_t catalogLba);
void fillBootCatalog(uint8_t* sector, const BootOptions& boot, const BootImageInfo& info, uint32_t imageLba);

} // namespace pyrovane::fs::iso
