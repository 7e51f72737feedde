#pragma once

// Closing the last session of an appendable medium, so that no further
// session can be added.

#include "engine/devices/device.h"
#include "engine/jobs/job.h"

namespace pyrovane::engine::jobs {

class CloseSessionJob {
public:
    explicit CloseSessionJob(devices::Device& device) : device_(device) {}

    // Fails (eeMediumNotWritable) when the medium has no open session.
    Outcome run();

private:
    devices::Device& device_;
};

} // namespace pyrovane::engine::jobs
