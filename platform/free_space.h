#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace pyrovane::platform {

// Bytes an unprivileged user may still write in `folder` (the file system's
// available bytes, not its free ones); nothing when the query fails, for
// instance when the folder does not exist.
std::optional<std::int64_t> availableBytes(const std::filesystem::path& folder);

// Where a tool asks for those bytes; tests put in an answer of their own.
using FreeSpaceProvider = std::function<std::optional<std::int64_t>(const std::filesystem::path& folder)>;

} // namespace pyrovane::platform
