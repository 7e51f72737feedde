/*
 * Closes the session through the device and returns failures as an Outcome.
 */
#include "engine/jobs/close_session_job.h"

namespace pyrovane::engine::jobs {

Outcome CloseSessionJob::run()
{
    return attempt([this] { device_.closeSession(); }, eeDeviceError);
}

} // namespace pyrovane::engine::jobs
