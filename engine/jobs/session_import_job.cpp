#include "engine/jobs/session_import_job.h"

#include "engine/fs/project.h"

#include <unordered_map>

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

std::string ImportedItem::name() const
{
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

// The first of "stem2.ext", "stem3.ext", ... (a folder: "name2", ...) that
// the folder does not hold: the numbering a compilation gives its clashing
// names, so the import and the compilation name an item alike.
std::string numberedName(const std::string& name, bool isDir, const fs::Node& folder)
{
    const size_t dot = isDir ? std::string::npos : name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = name.substr(stem.size());
    for (uint64_t n = 2;; ++n) {
        std::string candidate = stem + std::to_string(n) + extension;
        if (folder.child(candidate) == nullptr)
            return candidate;
    }
}

std::string joined(const std::string& folder, const std::string& name)
{
    return (folder == "\\" ? std::string() : folder) + "\\" + name;
}

} // namespace

std::vector<ImportedItem> SessionImportJob::importInto(fs::Project& project)
{
    project.clear();
    // A session that cannot be walked to its end is refused whole (the
    // reader throws): a project holding part of it would hide the rest from
    // the next session.
    const std::vector<fs::TreeEntry> tree = reader_->listTree(fs::BadEntries::Report);
    // Where each folder of the disc went in the project: its path there.
    std::unordered_map<std::string, std::string> folders;
    folders.emplace(std::string(), std::string("\\"));
    std::vector<ImportedItem> items;
    items.reserve(tree.size());
    for (const fs::TreeEntry& t : tree) {
        const fs::DirEntry& e = t.entry;
        const size_t cut = t.discPath.rfind('\\');
        const auto parent = folders.find(cut == std::string::npos ? std::string() : t.discPath.substr(0, cut));
        if (parent == folders.end())
            continue; // in a folder that could not be taken over
        ImportedItem item;
        item.discName = e.name;
        item.isDir = e.isDir;
        item.hidden = e.hidden;
        item.size = e.size;
        item.modified = e.modified;
        item.error = e.error;
        const fs::Node* folder = project.find(parent->second);
        std::string name = e.name;
        if (folder != nullptr && folder->child(name) != nullptr)
            name = numberedName(name, e.isDir, *folder);
        item.path = joined(parent->second, name);
        if (item.error.empty()) {
            fs::Node& n = e.isDir ? project.createDir(item.path)
                                  : project.addImportedFile(parent->second, name, e.size, e.extents);
            n.hidden = e.hidden;
            n.modified = e.modified;
            n.created = e.created;
            n.accessed = e.accessed;
            if (e.isDir)
                folders.emplace(t.discPath, item.path);
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace pyrovane::engine::jobs
