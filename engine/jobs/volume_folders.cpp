/*
 * Turns disc paths into entries and folders into lists of distinctly named items. Raw listings
 * come from the reader and pass through distinctNames(), after which resolve() follows one path
 * and tree() walks everything below an entry. Both get their items from read(), so a name shown by
 * one walk is found by the other. While listings are kept, read() also fills a cache keyed by the
 * folder's node, and find() adds a name index to it on a folder's first search.
 */
#include "engine/jobs/volume_folders.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/project.h"

#include <algorithm>
#include <unordered_set>

namespace pyrovane::engine::jobs {

std::string DiscPath::text() const
{
    if (parts.empty())
        return "\\";
    std::string out;
    for (const std::string& p : parts)
        out += "\\" + p;
    return out;
}

DiscPath splitDiscPath(std::string_view path, bool strict)
{
    DiscPath out;
    if (path.empty() || path == "\\")
        return out;
    std::string_view rest = path;
    if (rest.front() == '\\')
        rest.remove_prefix(1);
    else if (strict)
        throw fs::FsError(fs::errPathNotFound, "A path on the disc begins with \\: " + std::string(path));
    // Just one trailing backslash is dropped: "\a\" gives the part "a", while "\a\\" still ends in
    // an empty part and is refused below.
    if (!strict && !rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    size_t from = 0;
    while (true) {
        // The end of the text stands in for a missing separator, so the last part needs no special
        // case: "a\b" is cut at 1, then at 3, its size, which ends the loop.
        const size_t cut = std::min(rest.find('\\', from), rest.size());
        const std::string_view part = rest.substr(from, cut - from);
        if (part.empty() || part == "." || part == "..")
            throw fs::FsError(fs::errPathNotFound, "Not a path on the disc: " + std::string(path));
        out.parts.emplace_back(part);
        if (cut == rest.size())
            break;
        from = cut + 1;
    }
    return out;
}

namespace {

// Where the extension of a name begins: its last dot, unless that begins
// the name or leaves more than 32 bytes behind it; npos for none.
size_t extensionAt(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.size() - dot <= 32 ? dot : std::string::npos;
}

// The start of the UTF-8 character that byte `at` lies in.
size_t characterStart(const std::string& s, size_t at)
{
    // Bytes of the form 10xxxxxx continue a character. Stepping back over them reaches its lead
    // byte, so a cut there drops a split character whole.
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// "stem (n).ext", its stem cut so that the whole fits `maxBytes` (0: any length).
std::string numbered(const std::string& name, int n, size_t maxBytes)
{
    const size_t at = extensionAt(name);
    std::string stem = at == std::string::npos ? name : name.substr(0, at);
    const std::string extension = at == std::string::npos ? std::string() : name.substr(at);
    const std::string suffix = " (" + std::to_string(n) + ")";
    if (maxBytes > 0 && stem.size() + suffix.size() + extension.size() > maxBytes) {
        // With the name "abcdefgh.txt", n = 2 and maxBytes = 12, the suffix and the extension take
        // 4 bytes each, which leaves room for 4: "abcd (2).txt".
        const size_t room = maxBytes > suffix.size() + extension.size() ? maxBytes - suffix.size() - extension.size() : 0;
        stem = stem.substr(0, characterStart(stem, room));
    }
    return stem + suffix + extension;
}

} // namespace

std::string fitName(const std::string& name, size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return name;
    size_t at = extensionAt(name);
    // An extension that fills the limit is cut like the rest of the name. Otherwise no byte would
    // be left for the stem, or the subtraction below would wrap.
    if (at != std::string::npos && name.size() - at >= maxBytes)
        at = std::string::npos;
    const std::string extension = at == std::string::npos ? std::string() : name.substr(at);
    return name.substr(0, characterStart(name, maxBytes - extension.size())) + extension;
}

std::vector<std::string> distinctNames(const std::vector<std::string>& input, bool ignoreCase, size_t maxBytes)
{
    std::vector<std::string> names = input;
    // Names are fitted before they are compared, because two long names can become alike once they
    // are cut.
    if (maxBytes > 0)
        for (std::string& n : names)
            n = fitName(n, maxBytes);
    auto key = [ignoreCase](const std::string& name) { return ignoreCase ? fs::foldName(name) : name; };
    std::unordered_set<std::string> taken;
    // Every name is reserved before any number is given out, so a number cannot take a later
    // item's own name: "a.txt", "a.txt", "a (2).txt" become "a.txt", "a (3).txt", "a (2).txt".
    for (const std::string& n : names)
        taken.insert(key(n));
    std::unordered_set<std::string> given;
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const std::string& n : names) {
        if (given.insert(key(n)).second) {
            out.push_back(n);
            continue;
        }
        for (int i = 2;; ++i) {
            std::string candidate = numbered(n, i, maxBytes);
            const std::string k = key(candidate);
            if (!taken.count(k) && given.insert(k).second) {
                out.push_back(std::move(candidate));
                break;
            }
        }
    }
    return out;
}

bool isLink(const fs::DirEntry& e) { return (e.mode & 0170000) == 0120000; }

bool isRegularFile(const fs::DirEntry& e)
{
    // Type bits of zero mean that the mode names no type; such an entry still counts as a regular
    // file unless it is a folder.
    const uint32_t type = e.mode & 0170000;
    return !e.isDir && (type == 0 || type == 0100000);
}

void VolumeFolders::keepListings(bool keep)
{
    keep_ = keep;
    // The index and the count go with the listings, so keeping them again later starts from fresh
    // reads.
    if (!keep) {
        kept_.clear();
        keptIndex_.clear();
        keptItems_ = 0;
    }
}

std::vector<FolderItem> VolumeFolders::list(const fs::DirEntry& folder)
{
    if (keep_) {
        auto it = kept_.find(folder.node);
        if (it != kept_.end())
            return it->second;
    }
    return read(folder);
}

// The result points into the kept listing or into `scratch`. It holds only until a read() empties
// the cache or `scratch` goes, so a caller copies what it needs before the next search.
const FolderItem* VolumeFolders::find(const fs::DirEntry& folder, const std::string& name,
                                      std::vector<FolderItem>& scratch)
{
    const std::vector<FolderItem>* items = nullptr;
    if (keep_) {
        auto it = kept_.find(folder.node);
        if (it == kept_.end()) {
            // The returned copy is not needed: read() has just put the same items into kept_,
            // where the next lookup finds them.
            read(folder);
            it = kept_.find(folder.node);
        }
        if (it != kept_.end()) {
            items = &it->second;
            std::unordered_map<std::string, size_t>& index = keptIndex_[folder.node];
            if (index.empty())
                for (size_t i = items->size(); i-- > 0;)
                    index[(*items)[i].name] = i; // the first of equal names wins
            const auto at = index.find(name);
            if (at != index.end())
                return &(*items)[at->second];
        }
    }
    if (items == nullptr) {
        scratch = read(folder);
        items = &scratch;
    }
    // For a kept listing the index has already ruled out this spelling; the scan is there for a
    // listing in `scratch`.
    auto it = std::find_if(items->begin(), items->end(), [&](const FolderItem& i) { return i.name == name; });
    if (it == items->end()) {
        // With "README" and "readme" in one folder, each is found by its own spelling above, while
        // "Readme" gets whichever the reader lists first.
        const std::string folded = fs::foldName(name);
        it = std::find_if(items->begin(), items->end(), [&](const FolderItem& i) { return fs::foldName(i.name) == folded; });
    }
    return it == items->end() ? nullptr : &*it;
}

std::vector<FolderItem> VolumeFolders::read(const fs::DirEntry& folder)
{
    std::vector<fs::DirEntry> entries = reader_.list(folder, fs::BadEntries::Report);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const fs::DirEntry& e : entries)
        names.push_back(e.name);
    names = distinctNames(names);
    std::vector<FolderItem> out;
    out.reserve(entries.size());
    // distinctNames() keeps order and count, so name i still belongs to entry i.
    for (size_t i = 0; i < entries.size(); ++i)
        out.push_back({std::move(names[i]), std::move(entries[i])});
    if (keep_) {
        // A bound on what is kept: a huge image is read again rather than
        // held whole in memory.
        constexpr size_t kMaxKeptItems = 1000000;
        // The whole cache is dropped at once, but the new listing is kept even when it alone
        // exceeds the bound, because find() looks for it there right after reading.
        if (keptItems_ + out.size() > kMaxKeptItems) {
            kept_.clear();
            keptIndex_.clear();
            keptItems_ = 0;
        }
        keptItems_ += out.size();
        // Callers read only after a miss in the cache, so the key is new here and keptItems_
        // matches what is stored.
        kept_.emplace(folder.node, out);
    }
    return out;
}

VolumeFolders::Found VolumeFolders::resolve(const DiscPath& path)
{
    if (path.parts.size() > static_cast<size_t>(kMaxDepth))
        throw fs::FsError(fs::errCorruptImage,
                          "The path goes deeper than " + std::to_string(kMaxDepth) + " folders");
    std::optional<fs::DirEntry> root = reader_.stat("\\");
    if (!root)
        throw fs::FsError(fs::errPathNotFound, "The disc has no root folder");
    Found found{std::move(*root), {}};
    std::unordered_set<uint64_t> passed{found.entry.node};
    for (const std::string& part : path.parts) {
        // Checked before a part is looked up, so a file may end a path but cannot stand in the
        // middle of one.
        if (!found.entry.isDir)
            throw fs::FsError(fs::errPathNotFound, "No folder at " + found.path.text());
        std::vector<FolderItem> scratch;
        const FolderItem* item = find(found.entry, part, scratch);
        if (item == nullptr)
            throw fs::FsError(fs::errPathNotFound, "Nothing is at " + path.text());
        found.path.parts.push_back(item->name);
        found.entry = item->entry;
        // The root's node is in the set from the start, so a folder that leads back to the root is
        // caught too.
        if (found.entry.isDir && !passed.insert(found.entry.node).second)
            throw fs::FsError(fs::errCorruptImage, "The path " + path.text() + " passes through one folder twice");
    }
    return found;
}

} // namespace pyrovane::engine::jobs

namespace pyrovane::engine::jobs {

FolderTree VolumeFolders::tree(const Found& top)
{
    FolderTree t;
    FolderTree::Node first;
    first.item = {top.path.root() ? std::string() : top.path.parts.back(), top.entry};
    first.path = top.path.text();
    t.nodes.push_back(std::move(first));
    // Folders already listed, by their identity and by their first sector: in
    // a sound volume no two folders share either.
    std::unordered_set<uint64_t> nodes, sectors;
    // All ones stands for a folder without extents. Such folders are not compared by sector, or
    // the second of them would pass for a loop.
    auto firstSector = [](const fs::DirEntry& e) { return e.extents.empty() ? ~uint64_t{0} : e.extents.front().lba; };
    struct Pending {
        size_t index;
        int depth;
    };
    std::vector<Pending> stack{{0, static_cast<int>(top.path.parts.size())}};
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        // Appending children to t.nodes can move its elements and leave this reference dangling,
        // so the code after that goes through t.nodes[p.index].
        FolderTree::Node& node = t.nodes[p.index];
        if (!node.item.entry.error.empty()) {
            node.error = node.item.entry.error; // a damaged record of its own
            t.hasErrors = true;
            continue;
        }
        if (!node.item.entry.isDir) {
            if (isRegularFile(node.item.entry))
                t.fileBytes += node.item.entry.size;
            continue;
        }
        const uint64_t sector = firstSector(node.item.entry);
        if (!nodes.insert(node.item.entry.node).second || (sector != ~uint64_t{0} && !sectors.insert(sector).second)) {
            node.error = "A folder that contains itself or one of the folders it is in";
        } else if (p.depth >= kMaxDepth) {
            node.error = "Folders nested deeper than " + std::to_string(kMaxDepth) + " levels";
        } else {
            try {
                std::vector<FolderItem> items = list(node.item.entry);
                // The root's own path is already a backslash; an empty parent keeps its children
                // at "\a" instead of "\\a".
                const std::string parent = node.path == "\\" ? std::string() : node.path;
                std::vector<size_t> children;
                for (FolderItem& item : items) {
                    FolderTree::Node child;
                    child.path = parent + "\\" + item.name;
                    child.item = std::move(item);
                    children.push_back(t.nodes.size());
                    t.nodes.push_back(std::move(child));
                }
                t.nodes[p.index].children = children;
                // Pushed last to first, so the first child is popped next and the walk follows the
                // reader's order.
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    stack.push_back({*it, p.depth + 1});
                // Skips the line that sets hasErrors, which the branches that stored an error fall
                // through to.
                continue;
            } catch (const fs::FsError& e) {
                t.nodes[p.index].error = e.what();
            }
        }
        t.hasErrors = true;
    }
    return t;
}

} // namespace pyrovane::engine::jobs
