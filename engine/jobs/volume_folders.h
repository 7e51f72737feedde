#pragma once

// The folders of a read session as the engine shows them and finds items
// in them, for listing, extraction and verification alike:
// - a folder's items keep the reader's (escaped) names, except that items
//   of one folder whose names came out alike get " (2)", " (3)", ... before
//   the extension, so that each stays reachable under a name of its own;
// - a path is "\"-joined from "\"; in each folder a name of the same letter
//   case is taken before one that differs only in case;
// - a path that passes through one folder twice (a folder that contains
//   itself) or goes deeper than kMaxDepth folders is refused.

#include "engine/fs/volume_reader.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pyrovane::engine::jobs {

struct FolderItem {
    std::string name;   // the name the engine shows
    fs::DirEntry entry; // what the reader read
};

// Disc paths by their parts.
struct DiscPath {
    std::vector<std::string> parts;
    bool root() const { return parts.empty(); }
    std::string text() const; // "\\a\\b", "\\" for the root
};
// The parts of `path` ("\\" and "" the root). With `strict`, an empty part
// (a doubled or trailing "\\"), "." and ".." are refused; without it a
// trailing "\\" and a missing leading one are taken, "." and ".." never.
// Throws fs::FsError(errPathNotFound).
DiscPath splitDiscPath(std::string_view path, bool strict);

// The longest name a local file system takes, in bytes.
constexpr size_t kMaxNameBytes = 255;

// `name` shortened to `maxBytes` bytes at a UTF-8 character boundary,
// keeping its extension (from the last "." that does not begin the name,
// when it has at most 32 bytes).
std::string fitName(const std::string& name, size_t maxBytes = kMaxNameBytes);

// The names a folder's items are shown by: alike names after the first get
// " (n)" before their extension, with n the lowest number that makes a name
// no other item has. With `ignoreCase`, names that differ only in letter
// case count as alike (a target folder that ignores case). With `maxBytes`,
// every name is first fitted to it, numbered ones too.
std::vector<std::string> distinctNames(const std::vector<std::string>& names, bool ignoreCase = false,
                                       size_t maxBytes = 0);

// An item and everything below it, as a walk found them.
struct FolderTree {
    struct Node {
        FolderItem item;
        std::string path;            // disc path by the engine's names ("\\a\\b")
        std::vector<size_t> children; // indexes into `nodes`
        std::string error;           // why the folder's contents could not be listed
    };
    std::vector<Node> nodes;         // nodes[0] is the item the walk began at
    uint64_t fileBytes = 0;          // the size of all regular files
    bool hasErrors = false;
};

// What a medium's entry is, by the mode Rock Ridge or UDF gives it: links
// and special files (devices, pipes, sockets) hold no data to read or write.
bool isLink(const fs::DirEntry& entry);
bool isRegularFile(const fs::DirEntry& entry);

class VolumeFolders {
public:
    static constexpr int kMaxDepth = 1000;

    explicit VolumeFolders(fs::VolumeReader& reader) : reader_(reader) {}

    // Keeps what list() read of each folder for the next calls: folders
    // looked up again and again (the root of one extraction after another)
    // are read once. Only for a reader whose medium does not change.
    void keepListings(bool keep);

    fs::VolumeReader& reader() const { return reader_; }
    // The items of a folder entry in the reader's order. An item whose own
    // record is damaged is listed with its error (fs::DirEntry::error).
    std::vector<FolderItem> list(const fs::DirEntry& folder);

    struct Found {
        fs::DirEntry entry;
        DiscPath path; // the parts as the medium spells them
    };
    // Throws fs::FsError: errPathNotFound when a name is not there (or is
    // not a folder on the way), errCorruptImage for a path through one
    // folder twice or deeper than kMaxDepth.
    Found resolve(const DiscPath& path);

    // Walks everything below `top` (itself a file or a folder), depth first
    // and without recursion. An item whose record is damaged, a folder that
    // cannot be listed, one met a second time and one deeper than kMaxDepth
    // (counting the folders `top` lies in) get an error and no children; the
    // walk goes on with the others.
    FolderTree tree(const Found& top);

private:
    // Reads a folder (and keeps it when asked to).
    std::vector<FolderItem> read(const fs::DirEntry& folder);
    // The item `name` of a folder: the same spelling first, else one that
    // differs only in letter case; nullptr when none. `scratch` holds a
    // listing that is not kept.
    const FolderItem* find(const fs::DirEntry& folder, const std::string& name, std::vector<FolderItem>& scratch);

    fs::VolumeReader& reader_;
    bool keep_ = false;
    size_t keptItems_ = 0;
    std::unordered_map<uint64_t, std::vector<FolderItem>> kept_; // by the folder's node
    // Where each name stands in a kept listing, made when the folder is first
    // searched: one item after another looked up in a folder of thousands.
    std::unordered_map<uint64_t, std::unordered_map<std::string, size_t>> keptIndex_;
};

} // namespace pyrovane::engine::jobs
