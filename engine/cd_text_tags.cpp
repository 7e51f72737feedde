/*
 * Turns raw CD-Text packs into the tag records handed to callers. The image library splits and
 * decodes the bytes, then each entry with text is copied field by field into the result.
 */
#include "engine/cd_text_tags.h"

#include "engine/images/cd_text.h"
#include "engine/images/image_error.h"

namespace pyrovane::engine {

namespace {

TCDTextTags tagsOf(const images::CdTextEntry& e)
{
    TCDTextTags t;
    t.Title = QString::fromStdString(e.title);
    t.Performer = QString::fromStdString(e.performer);
    t.Songwriter = QString::fromStdString(e.songwriter);
    t.Composer = QString::fromStdString(e.composer);
    t.Arranger = QString::fromStdString(e.arranger);
    t.Message = QString::fromStdString(e.message);
    return t;
}

} // namespace

std::optional<std::map<int, TCDTextTags>> decodeCdTextTags(const std::vector<uint8_t>& packs)
{
    try {
        const images::CdTextDecoded decoded = images::decodeCdText(images::packsFromBytes(packs.data(), packs.size()));
        std::map<int, TCDTextTags> out;
        // Without disc texts there is no key 0, so callers must look it up. An empty map means the
        // packs decoded but held no text.
        if (!decoded.text.disc.empty())
            out[0] = tagsOf(decoded.text.disc);
        for (const auto& [track, entry] : decoded.text.tracks)
            if (!entry.empty())
                out[track] = tagsOf(entry);
        return out;
    } catch (const images::ImageError&) {
        // Other exceptions still reach the caller.
        return std::nullopt;
    }
}

} // namespace pyrovane::engine
