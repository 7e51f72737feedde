#pragma once

// Whole CD sectors from a real drive: the MMC command READ CD sent through
// the kernel's SG_IO interface of the drive's device node (/dev/srN), which
// also works on drives this process may only read. Every sector comes with
// its sync, header, user data, EDC and ECC (audio as its 2352 bytes of
// samples), and, when asked, with the 96 bytes of raw P-W subchannel.

#include "engine/devices/device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace pyrovane::engine::devices {

// The 12 bytes of READ CD for `count` sectors from `lba`: any sector type,
// sync + all headers + user data + EDC/ECC, no C2 errors, and raw P-W
// subchannel when `subchannel` is set.
std::array<uint8_t, 12> readCdCommand(uint32_t lba, uint32_t count, bool subchannel);

// Sectors one READ CD asks for at most, so that a transfer stays within the
// 64 KiB every SCSI host adapter takes.
constexpr uint32_t kReadCdSectors = 26;

// READ CD on the drive at `deviceNode`; nullptr when the node cannot be
// opened for SG_IO.
std::unique_ptr<RawSectorSource> openReadCdSource(const std::string& deviceNode);

} // namespace pyrovane::engine::devices
