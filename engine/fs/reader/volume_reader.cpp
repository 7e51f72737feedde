/*
 * Probes one session of a medium for ISO 9660 and UDF, picks one of the name spaces found, and
 * answers lookups, listings, tree walks and file reads. The constructor scans both, records the
 * findings in the info and selects a default through the same call that later switches between
 * them. Path lookups start at the root of the selected name space and list one folder per path
 * part. The listing calls and the path lookup reset the medium's budget at their start, so it
 * bounds one request and not the reader's lifetime.
 */
#include "engine/fs/volume_reader.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/reader/disc_text.h"
#include "engine/fs/reader/iso9660_reader.h"
#include "engine/fs/reader/udf_reader.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <cstdint>
#include <unordered_set>

namespace pyrovane::fs {

using namespace reader;

struct VolumeReader::Impl {
    explicit Impl(SectorSource& source) : medium(source) {}

    // Declared first so that it is destroyed last, after the name spaces that were created from
    // it.
    Medium medium;
    VolumeInfo info;
    IsoVolume iso;
    std::unique_ptr<NameSpace> udf;
    std::unique_ptr<NameSpace> active;
    VolumeKind kind = VolumeKind::Iso9660;

    // A null active name space means UDF is selected, so one of the two pointers must be set
    // before this is called.
    NameSpace& names() { return active ? *active : *udf; }

    // Takes both separators and drops empty parts: "\a//b/" gives "a" and "b", and "" or "\" gives
    // no parts, which stands for the root.
    static std::vector<std::string> split(std::string_view path)
    {
        std::vector<std::string> parts;
        std::string current;
        for (char c : path) {
            if (c == '\\' || c == '/') {
                if (!current.empty())
                    parts.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty())
            parts.push_back(current);
        return parts;
    }

    // Walks down from the root one part at a time. An unknown name, or a file where a folder is
    // needed, gives nullopt, while errors from listing a folder pass through to the caller.
    std::optional<DirEntry> resolve(std::string_view path)
    {
        DirEntry at = names().root();
        for (const std::string& part : split(path)) {
            if (!at.isDir)
                return std::nullopt;
            std::vector<DirEntry> children = names().list(at);
            // The exact spelling is tried over the whole folder before case is ignored. With
            // "readme" listed ahead of "README", asking for "README" must find the second one.
            auto exact = std::find_if(children.begin(), children.end(),
                                      [&](const DirEntry& e) { return e.name == part; });
            if (exact == children.end()) {
                std::string folded = foldCase(part);
                exact = std::find_if(children.begin(), children.end(),
                                     [&](const DirEntry& e) { return foldCase(e.name) == folded; });
            }
            if (exact == children.end())
                return std::nullopt;
            at = std::move(*exact);
        }
        return at;
    }
};

VolumeReader::VolumeReader(SectorSource& source, uint32_t sessionStart, uint64_t sessionEnd)
    : impl_(std::make_unique<Impl>(source))
{
    Impl& d = *impl_;
    d.info.sessionStart = sessionStart;
    uint64_t mediumEnd = d.medium.sectors();
    // Either half of a bridge image may be damaged while the other is sound;
    // the medium is refused only when no file system can be read at all.
    std::optional<FsError> isoError;
    try {
        d.iso = scanIsoVolume(d.medium, sessionStart);
    } catch (const FsError& error) {
        // Only damage is set aside here; any other failure ends the opening at once, before UDF is
        // tried.
        if (error.code() != errCorruptImage && error.code() != errUnreadableSector)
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

    // Where the session ends decides where UDF's closing anchor and a
    // virtual partition's table are looked for; the medium's end holds the
    // last session's, which an earlier session must not take for its own.
    if (sessionEnd == 0 && d.iso.hasPrimary && d.iso.volumeSpaceSize > sessionStart)
        sessionEnd = d.iso.volumeSpaceSize;
    // Zero means the caller does not know the end. With start 0, a volume size of 300000 and a
    // medium of 300150 sectors, the session ends at 300000; without a usable ISO size it ends at
    // 300150. A larger value is cut to the medium.
    if (sessionEnd == 0 || sessionEnd > mediumEnd)
        sessionEnd = mediumEnd;
    d.info.sessionEnd = sessionEnd;

    UdfSummary summary;
    try {
        d.udf = openUdfVolume(d.medium, sessionStart, sessionEnd, summary);
    } catch (const FsError& error) {
        // UDF damage is forgiven only when ISO 9660 was found; otherwise this error goes out,
        // ahead of any ISO error kept above.
        if (!d.info.hasIso || (error.code() != errCorruptImage && error.code() != errUnreadableSector))
            throw;
        d.udf.reset();
    }
    if (d.udf) {
        d.info.hasUdf = true;
        d.info.udfLabel = summary.label;
        d.info.udfRevision = summary.revision;
    }
    // Reports the ISO damage itself, which tells the caller more than the plain "nothing found"
    // below.
    if (!d.info.hasUdf && isoError)
        throw *isoError;
    if (!d.info.hasIso && !d.info.hasUdf)
        throw FsError(errNoFileSystem, "No ISO 9660 or UDF file system found");
    // Order of preference for the default; plain ISO 9660 comes last.
    if (d.info.hasUdf)
        use(VolumeKind::Udf);
    else if (d.info.hasRockRidge)
        use(VolumeKind::RockRidge);
    else if (d.info.hasJoliet)
        use(VolumeKind::Joliet);
    else
        use(VolumeKind::Iso9660);
}

// Defined here because destroying the implementation needs its complete type.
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

// The check comes before any change, so asking for an absent kind leaves the current selection in
// place. Entries obtained earlier are not converted: a later listing hands them to the newly
// selected name space.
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
    d.medium.resetBudget();
    std::optional<DirEntry> dir = d.resolve(discPath);
    if (!dir || !dir->isDir)
        throw FsError(errPathNotFound, "No folder at " + std::string(discPath));
    return d.names().list(*dir);
}

std::vector<DirEntry> VolumeReader::list(const DirEntry& folder, BadEntries bad)
{
    if (!folder.isDir)
        throw FsError(errPathNotFound, "Not a folder: " + folder.name);
    if (!folder.error.empty())
        throw FsError(errCorruptImage, folder.error);
    impl_->medium.resetBudget();
    return impl_->names().list(folder, bad == BadEntries::Report);
}

std::optional<DirEntry> VolumeReader::stat(std::string_view discPath)
{
    impl_->medium.resetBudget();
    return impl_->resolve(discPath);
}

namespace {

// The sectors of the folders a walk has listed. In a sound volume no two
// folders share a sector; folders that do are the cheap way for a hostile
// image to make one walk list the same records again and again.
class FolderSectors {
public:
    // The stored runs never overlap, so checking the nearest run on each side is enough. A length
    // of 2049 bytes at sector 100 rounds up to two sectors and is stored as 100 to 102; a run
    // starting at 101 is then refused, one starting at 102 is accepted. Extents of one folder are
    // also checked against each other.
    void claim(const DirEntry& dir)
    {
        for (const Extent& x : dir.extents) {
            if (x.length == 0 || x.lba == DirEntry::kUnrecordedLba)
                continue;
            uint64_t start = x.lba, end = x.lba + (x.length + 2047) / 2048;
            auto next = runs_.upper_bound(start);
            if ((next != runs_.end() && next->first < end) ||
                (next != runs_.begin() && std::prev(next)->second > start))
                corrupt("two folders share the same sectors");
            runs_.emplace(start, end);
        }
    }

private:
    std::map<uint64_t, uint64_t> runs_; // first sector -> the sector after the last
};

} // namespace

// Walks depth first with its own stack instead of recursion. A folder's children are added as one
// block before any subfolder is entered: folders A and B, each holding x, give \A, \B, \A\x, \B\x.
// One budget covers the whole walk. Excess depth, shared sectors and repeated folders end it even
// when bad entries are to be reported.
std::vector<TreeEntry> VolumeReader::listTree(BadEntries bad)
{
    Impl& d = *impl_;
    d.medium.resetBudget();
    NameSpace& names = d.names();
    const bool keepBad = bad == BadEntries::Report;
    std::vector<TreeEntry> out;
    std::unordered_set<uint64_t> seen;
    FolderSectors folders;
    struct Pending {
        // An index and not a pointer, because the output vector moves its elements as it grows.
        size_t index; // of the folder's own entry in `out`; SIZE_MAX for the root
        DirEntry dir;
        int depth;
    };
    DirEntry root = names.root();
    seen.insert(root.node);
    std::vector<Pending> stack;
    stack.push_back({SIZE_MAX, std::move(root), 0});
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        if (p.depth >= kMaxTreeDepth)
            corrupt("folders nested deeper than " + std::to_string(kMaxTreeDepth) + " levels");
        folders.claim(p.dir);
        std::vector<DirEntry> children;
        try {
            // Handled ahead of the general case so that an exhausted budget stops the walk and is
            // not noted as damage to one folder.
            children = names.list(p.dir, keepBad);
        } catch (const BudgetExceeded&) {
            throw;
        } catch (const FsError& error) {
            // The root has no entry in the output that could carry the error, so its failure is
            // thrown in either mode.
            if (!keepBad || p.index == SIZE_MAX ||
                (error.code() != errCorruptImage && error.code() != errUnreadableSector))
                throw;
            out[p.index].entry.error = error.what();
            continue;
        }
        // A copy, since adding children below can reallocate the output and leave a reference
        // dangling.
        const std::string parentPath = p.index == SIZE_MAX ? std::string() : out[p.index].discPath;
        // Folders go onto the stack in reverse so the walk keeps listing order.
        std::vector<Pending> subfolders;
        for (DirEntry& e : children) {
            std::string path = parentPath + "\\" + e.name;
            d.medium.chargeListed(sizeof(TreeEntry) + path.size());
            bool listable = e.isDir && e.error.empty();
            // Only folders that will be entered are recorded, so files sharing a node are not
            // refused.
            if (listable && !seen.insert(e.node).second)
                corrupt("a folder that contains itself or one of the folders it is in");
            // The child is moved from here on, which is why its state was tested above and the
            // stack entry is copied from the output.
            out.push_back({std::move(path), std::move(e)});
            if (listable)
                subfolders.push_back({out.size() - 1, out.back().entry, p.depth + 1});
        }
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    return out;
}

void VolumeReader::readFile(const DirEntry& entry,
                            const std::function<void(const uint8_t* data, size_t size)>& consumer)
{
    if (entry.isDir)
        throw FsError(errPathNotFound, "Not a file: " + entry.name);
    if (!entry.error.empty())
        throw FsError(errCorruptImage, entry.error);
    // Must stay a named local: its scope has to span the whole read.
    Medium::Unbudgeted unbudgeted(impl_->medium);
    readEntryData(impl_->medium, entry, consumer);
}

} // namespace pyrovane::fs
