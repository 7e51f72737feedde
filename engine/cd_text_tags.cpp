#include "engine/cd_text_tags.h"

namespace pyrovane::engine {

std::optional<std::map<int, TCDTextTags>> decodeCdTextTags(const std::vector<uint8_t>& packs)
{
    (void)packs; // to be decoded by the image library's pack codec
    return std::nullopt;
}

} // namespace pyrovane::engine
