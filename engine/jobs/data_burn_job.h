#pragma once

// The data burn: lays a project out for the medium in a device (a first
// session, the next session of an appendable medium, or the file system of
// an overwritable medium grown in place) and writes it.

#include "engine/devices/device.h"
#include "engine/fs/fs_options.h"
#include "engine/fs/image_builder.h"
#include "engine/jobs/job.h"

#include <atomic>
#include <memory>

namespace pyrovane::fs {
class Project;
}

namespace pyrovane::engine::jobs {

struct DataBurnOptions {
    // What the session holds; the job sets where it starts and how much
    // room it has.
    fs::BuildOptions build;
    // How it is written; the job sets its start and size.
    devices::WriteRequest write;
    // The project holds the tree of a session of the medium and continues it.
    bool continuesSession = false;
    // Open the tray once the session is written.
    bool ejectAfter = false;
};

class DataBurnJob {
public:
    DataBurnJob(devices::Device& device, fs::Project& project, DataBurnOptions options);
    ~DataBurnJob();

    devices::Device& device() const { return device_; }

    // Lays the project out for the medium now in the device. Throws
    // DeviceError (no medium, a read-only or closed one) or fs::FsError (145
    // when it does not fit, 175 for a file over 2 GB with ISO 9660, a
    // missing source). The project must not change until run().
    void prepare(const fs::FileOrder& order = {});
    bool prepared() const { return builder_ != nullptr; }

    // Writes the prepared session, once: a second run needs a new prepare.
    // Setting `stop` ends the write as aborted (eeAborted); the medium is
    // then left as a drive leaves an interrupted write.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

private:
    void write(std::unique_ptr<devices::SessionWriter>& writer, const std::atomic<bool>& stop,
               const JobEvents& events);

    devices::Device& device_;
    fs::Project& project_;
    DataBurnOptions options_;
    std::unique_ptr<fs::ImageBuilder> builder_;
    devices::WriteRequest request_;
    bool headCopy_ = false;
};

} // namespace pyrovane::engine::jobs
