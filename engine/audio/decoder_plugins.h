#pragma once

// The audio decoder plug-ins the tools ask the engine to load at start-up.
// FFmpeg's decoders are built in, so loading one loads nothing: the call only
// tells a name the tools know from one it does not.

#include <string>
#include <string_view>

namespace pyrovane::engine::audio {

// True for the names of the decoder plug-ins the tools load ("bass_ape.dll",
// any case); false with the reason for any other name.
bool acceptDecoderPlugin(std::string_view name, std::string& error);

} // namespace pyrovane::engine::audio
