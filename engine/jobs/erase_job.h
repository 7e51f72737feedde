#pragma once

// Erasing a rewritable medium: a quick blank or format, or a full one.

#include "engine/devices/device.h"
#include "engine/jobs/job.h"

namespace pyrovane::engine::jobs {

struct EraseOptions {
    bool fast = false;
    bool ejectAfter = false;
};

class EraseJob {
public:
    EraseJob(devices::Device& device, EraseOptions options) : device_(device), options_(options) {}

    // Refuses a medium that cannot be erased (eeMediumNotErasable) and
    // leaves it as it was.
    Outcome run();

private:
    devices::Device& device_;
    EraseOptions options_;
};

} // namespace pyrovane::engine::jobs
