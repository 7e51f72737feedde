#pragma once

// How every job that writes a medium ends its write: an unfinished writer is
// abandoned (the medium is left as a drive leaves an interrupted write), a
// stop on request becomes eeAborted with the burn's text, and the tray opens
// afterwards when asked without a tray that stays closed failing the job.

#include "engine/devices/device.h"
#include "engine/jobs/job.h"

#include <memory>

namespace pyrovane::engine::jobs {

extern const char* const kWriteAbortedText; // "The write was aborted by the user"

Outcome endOfWrite(Outcome outcome, std::unique_ptr<devices::SessionWriter>& writer);
void ejectAfterWrite(devices::Device& device);

} // namespace pyrovane::engine::jobs
