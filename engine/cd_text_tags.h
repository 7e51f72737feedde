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

// The texts by track number (0 the disc); nothing when the packs cannot be
// decoded. Decoding is the image library's pack codec, which the engine
// does not link yet: until it does, no packs are decoded.
std::optional<std::map<int, TCDTextTags>> decodeCdTextTags(const std::vector<uint8_t>& packs);

} // namespace pyrovane::engine
