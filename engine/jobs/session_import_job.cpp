#include "engine/jobs/session_import_job.h"

#include "engine/fs/project.h"

namespace pyrovane::engine::jobs {

using devices::DeviceError;

SessionImportJob::SessionImportJob(devices::Device& device, int session)
{
    const devices::MediumState m = devices::presentMedium(device);
    const devices::SessionRecord* s = m.session(session);
    if (!s)
        throw DeviceError(eeNoSession, "The disc has no session " + std::to_string(session));
    start_ = s->start;
    source_ = device.openSectors();
    if (!source_)
        throw DeviceError(eeNoMedium, "The disc cannot be read");
    // The table of contents knows where the session ends, so the reader
    // looks for its UDF anchors there and not in a later session.
    reader_ = std::make_unique<fs::VolumeReader>(*source_, start_, uint64_t{s->start} + s->count);
}

SessionImportJob::~SessionImportJob() = default;

bool SessionImportJob::fits(fs::FileSystemKind kind) const
{
    const bool iso = volume().hasIso, udf = volume().hasUdf;
    switch (kind) {
    case fs::FileSystemKind::Iso: return iso && !udf;
    case fs::FileSystemKind::Udf: return udf && !iso;
    case fs::FileSystemKind::IsoUdf: return iso && udf;
    }
    return false;
}

std::vector<fs::DirEntry> SessionImportJob::list(const std::string& folder)
{
    return reader_->list(folder);
}

void SessionImportJob::importInto(fs::Project& project)
{
    project.clear();
    importFolder(project, "\\");
}

void SessionImportJob::importFolder(fs::Project& project, const std::string& folder)
{
    for (const fs::DirEntry& e : reader_->list(folder)) {
        const std::string path = (folder == "\\" ? std::string("\\") : folder + "\\") + e.name;
        fs::Node& n = e.isDir ? project.createDir(path) : project.addImportedFile(folder, e.name, e.size, e.extents);
        n.hidden = e.hidden;
        n.modified = e.modified;
        n.created = e.created;
        n.accessed = e.accessed;
        if (e.isDir)
            importFolder(project, path);
    }
}

} // namespace pyrovane::engine::jobs
