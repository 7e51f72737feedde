#pragma once

// The audio tool's add dialog: the shared file picker on the audio file
// types, keeping its folder, view, filter and size in [Pyrovane - Audio].

#include "compilation/frm_add.h"

namespace pyrovane::audio {

compilation::AddDialogProfile audioAddDialogProfile();

} // namespace pyrovane::audio
