#pragma once

// The audio tool's settings as the engine's burn options: the switches the
// options dialog controls and the write method of the Method setting.

#include "audio/audio_settings.h"
#include "engine/burn_engine.h"

#include <optional>

namespace pyrovane::audio {

// The write methods of an audio CD: the engine's wmTAO, wmDAO and wmDAO96
// (engineWriteMethod).
enum class AudioWriteMethod { TrackAtOnce, DiscAtOnce, DiscAtOnce96 };

// Method 0, 1 and 2; any other value leaves the engine's method unchanged.
std::optional<AudioWriteMethod> audioWriteMethod(int method);

// osUnderrunProtection by BurnProof, osPerformOPC by OPC and osEjectAfterBurn
// by Eject; every other switch stays as it is.
void applyAudioSwitches(const AudioOptions& options, engine::TBurningOptions& engineOptions);

} // namespace pyrovane::audio
