#pragma once

// The CD-Text of a medium as the component hands it out, decoded from the
// medium's packs (18 bytes each, as a lead-in, a .cdt file or an image
// holds them).

#include "engine/burn_engine_records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace pyrovane::engine {

// The texts by track number (0 the disc), decoded by the image library's
// pack codec; nothing when the packs cannot be decoded.
std::optional<std::map<int, TCDTextTags>> decodeCdTextTags(const std::vector<uint8_t>& packs);

} // namespace pyrovane::engine
