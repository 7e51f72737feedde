#include "engine/jobs/write_ending.h"

#include "engine/fs/fs_error.h"

namespace pyrovane::engine::jobs {

const char* const kWriteAbortedText = "The write was aborted by the user";

Outcome endOfWrite(Outcome outcome, std::unique_ptr<devices::SessionWriter>& writer)
{
    if (!outcome.ok() && writer)
        writer->abandon();
    writer.reset();
    if (outcome.code == fs::errCancelled)
        outcome = {eeAborted, kWriteAbortedText};
    return outcome;
}

void ejectAfterWrite(devices::Device& device)
{
    try {
        device.eject();
    } catch (const devices::DeviceError&) {
        // Written is written; a tray that stays closed is no failure of the job.
    }
}

} // namespace pyrovane::engine::jobs
