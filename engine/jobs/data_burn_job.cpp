#include "engine/jobs/data_burn_job.h"

#include "engine/devices/image_device.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/project.h"
#include "engine/jobs/write_ending.h"

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;

// Overwritable media grow in blocks of this many sectors (the largest ECC
// block, that of Blu-ray), so a later session starts on a block boundary.
constexpr uint32_t kOverwriteAlign = 32;

// Hands the head copy of an overwritable medium to the writer, sector 0 on.
class HeadSink : public fs::SectorSink {
public:
    explicit HeadSink(devices::SessionWriter& writer) : writer_(writer) {}
    void write(const uint8_t* data, uint32_t count) override
    {
        writer_.writeAt(next_, data, count);
        next_ += count;
    }

private:
    devices::SessionWriter& writer_;
    uint32_t next_ = 0;
};

} // namespace

DataBurnJob::DataBurnJob(devices::Device& device, fs::Project& project, DataBurnOptions options)
    : device_(device), project_(project), options_(std::move(options))
{
}

DataBurnJob::~DataBurnJob() = default;

void DataBurnJob::prepare(const fs::FileOrder& order)
{
    builder_.reset();
    fs::BuildOptions build = options_.build;
    bool headCopy = false;
    if (auto* image = dynamic_cast<devices::ImageDevice*>(&device_)) {
        // An image file holds one session, as large as its disk has room
        // for: a make that cannot fit is refused before a byte is written.
        build.sessionStart = 0;
        build.freeSectors = image->roomSectors();
    } else {
        devices::MediumState m = devices::presentMedium(device_);
        if (m.isReadOnly())
            throw DeviceError(eeMediumNotWritable, devices::mediumTypeText(m.type) + " is a read-only medium");
        if (m.closed)
            throw DeviceError(eeMediumNotWritable, "The disc is closed; no session can be added");
        if (devices::isRandomAccess(m.type)) {
            // Continuing rewrites the file system in place: the new session
            // follows the old data and the head is copied last.
            uint32_t start = 0;
            if (options_.continuesSession && m.end() > 0)
                start = (m.end() + kOverwriteAlign - 1) / kOverwriteAlign * kOverwriteAlign;
            build.sessionStart = start;
            build.freeSectors = m.capacity > start ? m.capacity - start : 0;
            headCopy = start > 0;
        } else {
            build.sessionStart = m.nextWritable();
            build.freeSectors = m.freeSectors();
        }
    }
    auto builder = std::make_unique<fs::ImageBuilder>(project_, build);
    if (order)
        builder->setFileOrder(order);
    builder->prepare();
    request_ = options_.write;
    request_.start = build.sessionStart;
    request_.sectors = builder->sectorCount();
    headCopy_ = headCopy;
    builder_ = std::move(builder);
}

Outcome DataBurnJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    if (!builder_)
        return {eeNotPrepared, "The project was not prepared for this device"};
    std::unique_ptr<devices::SessionWriter> writer;
    const Outcome outcome = endOfWrite(attempt([&] { write(writer, stop, events); }, eeWriteFailed), writer);
    builder_.reset();
    return outcome;
}

void DataBurnJob::write(std::unique_ptr<devices::SessionWriter>& writer, const std::atomic<bool>& stop,
                        const JobEvents& events)
{
    writer = device_.beginWrite(request_);
    const double total = static_cast<double>(request_.sectors) * fs::kSectorSize;
    ProgressPacer pacer;
    auto progress = [&](uint64_t done, uint64_t all) {
        const int percent = all ? static_cast<int>(done * 100 / all) : 100;
        if (!events.progress || !pacer.due(percent))
            return;
        events.progress({percent, static_cast<double>(done) * fs::kSectorSize, total, writer->deviceBuffer(),
                         writer->cache()});
    };
    progress(0, request_.sectors);
    builder_->write(*writer, &stop, progress);
    if (stop)
        throw fs::FsError(fs::errCancelled, kWriteAbortedText);
    if (headCopy_) {
        HeadSink head(*writer);
        builder_->writeHead(head);
    }
    if (events.finalizing)
        events.finalizing();
    writer->finish();
    writer.reset();
    if (options_.ejectAfter)
        ejectAfterWrite(device_);
}

} // namespace pyrovane::engine::jobs
