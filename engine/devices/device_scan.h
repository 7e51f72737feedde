#pragma once

// The drives the engine lists, in their fixed order.

#include "engine/devices/device.h"

#include <memory>
#include <vector>

namespace pyrovane::engine::devices {

struct ScanOptions {
    bool recordersOnly = true;  // leave out drives that write no medium
    bool readOnlyDrives = false; // also drives we may open only for reading
};

// Real drives in the order the system names them (libburn's, then with
// `readOnlyDrives` those only the kernel's CD-ROM interface opens), then the
// libburn addresses listed in $PYROVANE_LIBBURN_DRIVES (';'-separated, for
// example "stdio:/path/disc.img"), then the virtual recorders of
// $PYROVANE_VIRTUAL_RECORDERS sorted by folder name. An address that cannot
// be opened and a recorder with a broken description are left out.
std::vector<std::unique_ptr<Device>> scanDevices(const ScanOptions& options);

} // namespace pyrovane::engine::devices
