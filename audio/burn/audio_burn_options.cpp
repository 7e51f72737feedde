/*
 * Translates the audio tool's settings into the engine's terms, changing only the switches the
 * tool controls.
 */
#include "audio/burn/audio_burn_options.h"

#include <array>

namespace pyrovane::audio {

std::optional<AudioWriteMethod> audioWriteMethod(int method)
{
    static constexpr std::array<AudioWriteMethod, 3> byMethod = {
        AudioWriteMethod::TrackAtOnce, AudioWriteMethod::DiscAtOnce, AudioWriteMethod::DiscAtOnce96};
    // Method is not clamped when the settings are read, so 3 or -1 can arrive here and must not
    // index the array.
    if (method < 0 || method >= int(byMethod.size()))
        return std::nullopt;
    return byMethod[std::size_t(method)];
}

void applyAudioSwitches(const AudioOptions& o, engine::TBurningOptions& e)
{
    e.Switches.set(engine::osUnderrunProtection, o.BurnProof);
    e.Switches.set(engine::osPerformOPC, o.OPC);
    e.Switches.set(engine::osEjectAfterBurn, o.Eject);
}

} // namespace pyrovane::audio
