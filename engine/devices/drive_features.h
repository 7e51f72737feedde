#pragma once

// Facts of a real drive that libburn does not give: how the kernel sees it
// attached (sysfs), its region setting (MMC REPORT KEY through SG_IO) and
// the names of the interface standards of the MMC core feature.

#include "engine/devices/device.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pyrovane::engine::devices {

// How the block device `name` ("sr0") is attached, from the bus its sysfs
// device path runs through: "USB", "FireWire", "ATA" or "SCSI"; empty when
// sysfs does not know the device.
std::string connectionOfDevicePath(const std::string& resolvedSysfsPath);
std::string sysfsConnection(const std::string& name);

// The interface standard of the MMC core feature (0001h), by its number:
// 1 SCSI, 2 ATAPI, 3/4/6 IEEE 1394, 5 Fibre Channel, 7 Serial ATAPI, 8 USB.
std::string physicalInterfaceName(uint32_t standard);

struct RegionState {
    int regionCode = 0;   // 1..8; 0 when no region is set
    int changesLeft = 0;  // changes the user may still make
};
// The RPC state bytes a REPORT KEY (key format 08h) returns: the user
// changes in byte 4 (bits 2..0), the region mask in byte 5, where the one
// clear bit names the region.
RegionState regionFromRpcState(const uint8_t* data, size_t size);
// Asks the drive at /dev/<name>; nothing when it does not answer.
bool readRegionState(const std::string& devicePath, RegionState& out);

// The features a virtual recorder shows: it records its media, reads those
// and the read-only kinds of their classes, and tests and protects writes.
DriveFeatures virtualRecorderFeatures(const std::string& name, const std::vector<MediumType>& writes);

} // namespace pyrovane::engine::devices
