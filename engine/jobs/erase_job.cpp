/*
 * Erases the medium in a drive once its type is known to be erasable, and ejects it on request
 * only after the erase call returned without throwing.
 */
#include "engine/jobs/erase_job.h"

namespace pyrovane::engine::jobs {

Outcome EraseJob::run()
{
    return attempt(
        [this] {
            const devices::MediumState m = devices::presentMedium(device_);
            if (!devices::isErasable(m.type))
                throw devices::DeviceError(eeMediumNotErasable, devices::mediumTypeText(m.type) + " cannot be erased");
            device_.erase(options_.fast);
            if (options_.ejectAfter)
                device_.eject();
        },
        eeDeviceError);
}

} // namespace pyrovane::engine::jobs
