#include "engine/audio/decoder_plugins.h"

#include <array>
#include <cctype>

namespace pyrovane::engine::audio {

namespace {

// What each of them decoded is decoded by FFmpeg: mixing, APE, AC-3, ALAC,
// FLAC, WavPack and WMA, and tag reading.
constexpr std::array<std::string_view, 8> kPluginNames = {
    "bassmix.dll", "bass_ape.dll", "bass_ac3.dll", "bassalac.dll",
    "bassflac.dll", "basswv.dll", "basswma.dll", "tags.dll",
};

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

bool acceptDecoderPlugin(std::string_view name, std::string& error)
{
    for (std::string_view known : kPluginNames)
        if (sameIgnoringCase(name, known)) {
            error.clear();
            return true;
        }
    error = "Unknown audio decoder plug-in \"" + std::string(name) + "\"";
    return false;
}

} // namespace pyrovane::engine::audio
