#pragma once

#include <string>

namespace pyrovane::engine::devices {

// Where the system has mounted the block device `device` ("/dev/sr0"; links
// are followed); empty when it is not mounted.
std::string mountPointOf(const std::string& device);

} // namespace pyrovane::engine::devices
