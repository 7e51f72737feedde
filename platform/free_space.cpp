/*
 * Wraps the standard library's space query, turning failures into an empty result.
 */
#include "platform/free_space.h"

namespace pyrovane::platform {

std::optional<std::int64_t> availableBytes(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(folder, ec);
    // An unknown figure is reported as -1; the cast would pass it on.
    if (ec || info.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return static_cast<std::int64_t>(info.available);
}

} // namespace pyrovane::platform
