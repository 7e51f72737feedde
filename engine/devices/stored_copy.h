#pragma once

// Copying stored sectors from one file to another inside the kernel.

#include "engine/devices/device.h"

namespace pyrovane::engine::devices {

// Copies `bytes` bytes from `from` to `to` at `toOffset` (or at its current
// position for -1), zeros where `from` ends early. Returns false, having
// copied nothing, when the two files cannot be copied between that way;
// throws fs::FsError(errWriteFailed) for any other failure.
bool copyStored(const StoredSectors& from, int to, int64_t toOffset, uint64_t bytes);

} // namespace pyrovane::engine::devices
