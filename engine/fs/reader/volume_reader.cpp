#include "engine/fs/volume_reader.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/reader/disc_text.h"
#include "engine/fs/reader/iso9660_reader.h"
#include "engine/fs/reader/udf_reader.h"

#include <unordered_set>

namespace pyrovane::fs {

using namespace reader;

struct VolumeReader::Impl {
    explicit Impl(SectorSource& source) : medium(source) {}

    Medium medium;
    VolumeInfo info;
    IsoVolume iso;
    std::unique_ptr<NameSpace> udf;
    std::unique_ptr<NameSpace> active;
    VolumeKind kind = VolumeKind::Iso9660;

    NameSpace& names() { return active ? *active : *udf; }

    std::vector<std::string> split(std::string_view path) const
    {
        std::vector<std::string> parts;
        std::string current;
        for (char c : path) {
            if (c == '\\' || c == '/') {
                if (!current.empty())
                    parts.push_back(foldCase(current));
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty())
            parts.push_back(foldCase(current));
        return parts;
    }

    std::optional<DirEntry> resolve(std::string_view path)
    {
        DirEntry at = names().root();
        for (const std::string& part : split(path)) {
            if (!at.isDir)
                return std::nullopt;
            std::optional<DirEntry> next;
            for (DirEntry& e : names().list(at)) {
                if (foldCase(e.name) == part) {
                    next = std::move(e);
                    break;
                }
            }
            if (!next)
                return std::nullopt;
            at = std::move(*next);
        }
        return at;
    }
};

VolumeReader::VolumeReader(SectorSource& source, uint32_t sessionStart) : impl_(std::make_unique<Impl>(source))
{
    Impl& d = *impl_;
    d.info.sessionStart = sessionStart;
    // Either half of a bridge image may be damaged while the other is sound;
    // the medium is refused only when no file system can be read at all.
    std::optional<FsError> isoError;
    try {
        d.iso = scanIsoVolume(d.medium, sessionStart);
    } catch (const FsError& error) {
        if (error.code() != errCorruptImage)
            throw;
        isoError = error;
        d.iso = IsoVolume{};
    }
    d.info.hasIso = d.iso.hasPrimary;
    d.info.hasJoliet = d.iso.hasPrimary && d.iso.hasJoliet;
    d.info.hasRockRidge = d.iso.hasPrimary && d.iso.hasRockRidge;
    d.info.hasElTorito = d.iso.hasPrimary && d.iso.hasElTorito;
    d.info.isoLabel = d.iso.label;
    d.info.jolietLabel = d.iso.jolietLabel;
    d.info.isoVolumeSpaceSize = d.iso.volumeSpaceSize;
    d.info.boot = d.iso.boot;

    UdfSummary summary;
    try {
        d.udf = openUdfVolume(d.medium, sessionStart, summary);
    } catch (const FsError& error) {
        if (!d.info.hasIso || error.code() != errCorruptImage)
            throw;
        d.udf.reset();
    }
    if (d.udf) {
        d.info.hasUdf = true;
        d.info.udfLabel = summary.label;
        d.info.udfRevision = summary.revision;
    }
    if (!d.info.hasUdf && isoError)
        throw *isoError;
    if (!d.info.hasIso && !d.info.hasUdf)
        throw FsError(errNoFileSystem, "No ISO 9660 or UDF file system found");
    if (d.info.hasUdf)
        use(VolumeKind::Udf);
    else if (d.info.hasRockRidge)
        use(VolumeKind::RockRidge);
    else if (d.info.hasJoliet)
        use(VolumeKind::Joliet);
    else
        use(VolumeKind::Iso9660);
}

VolumeReader::~VolumeReader() = default;

const VolumeInfo& VolumeReader::info() const { return impl_->info; }

bool VolumeReader::has(VolumeKind kind) const
{
    const VolumeInfo& i = impl_->info;
    switch (kind) {
    case VolumeKind::Iso9660: return i.hasIso;
    case VolumeKind::Joliet: return i.hasJoliet;
    case VolumeKind::RockRidge: return i.hasRockRidge;
    case VolumeKind::Udf: return i.hasUdf;
    }
    return false;
}

void VolumeReader::use(VolumeKind kind)
{
    if (!has(kind))
        throw FsError(errNoFileSystem, "The medium holds no such file system");
    Impl& d = *impl_;
    d.kind = kind;
    d.active.reset();
    if (kind != VolumeKind::Udf)
        d.active = makeIsoNameSpace(d.medium, d.iso, kind);
}

VolumeKind VolumeReader::inUse() const { return impl_->kind; }

std::vector<DirEntry> VolumeReader::list(std::string_view discPath)
{
    Impl& d = *impl_;
    std::optional<DirEntry> dir = d.resolve(discPath);
    if (!dir || !dir->isDir)
        throw FsError(errPathNotFound, "No folder at " + std::string(discPath));
    return d.names().list(*dir);
}

std::optional<DirEntry> VolumeReader::stat(std::string_view discPath) { return impl_->resolve(discPath); }

std::vector<TreeEntry> VolumeReader::listTree()
{
    Impl& d = *impl_;
    NameSpace& names = d.names();
    std::vector<TreeEntry> out;
    std::unordered_set<uint64_t> seen;
    struct Pending {
        std::string path;
        DirEntry dir;
        int depth;
    };
    DirEntry root = names.root();
    seen.insert(root.node);
    std::vector<Pending> stack;
    stack.push_back({"", std::move(root), 0});
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        if (p.depth >= kMaxTreeDepth)
            corrupt("folders nested deeper than " + std::to_string(kMaxTreeDepth) + " levels");
        std::vector<DirEntry> children = names.list(p.dir);
        // Folders go onto the stack in reverse so the walk keeps listing order.
        std::vector<Pending> folders;
        for (DirEntry& e : children) {
            std::string path = p.path + "\\" + e.name;
            if (e.isDir) {
                if (!seen.insert(e.node).second)
                    corrupt("a folder that contains itself");
                out.push_back({path, e});
                folders.push_back({std::move(path), std::move(e), p.depth + 1});
            } else {
                out.push_back({std::move(path), std::move(e)});
            }
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return out;
}

void VolumeReader::readFile(const DirEntry& entry,
                            const std::function<void(const uint8_t* data, size_t size)>& consumer)
{
    if (entry.isDir)
        throw FsError(errPathNotFound, "Not a file: " + entry.name);
    readEntryData(impl_->medium, entry, consumer);
}

} // namespace pyrovane::fs
