#pragma once

// The project: the tree of folders and files an image is built from. Items
// are addressed by disc path: "\" is the root, names are joined with "\" and
// found ignoring letter case. The tree keeps the order items were added in
// ("tree order"); a hashed index per folder keeps lookups constant-time even
// for folders with very many entries.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pyrovane::fs {

// A moment with the zone offset it was recorded in: `seconds` counts from the
// Unix epoch in UTC, `utcOffsetMinutes` is the local zone's offset at that
// moment (east positive). File systems that store local time plus offset
// (ISO 9660, UDF) write both, so the time shown on the disc equals the source's.
struct FileTime {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
    int16_t utcOffsetMinutes = 0;

    bool operator==(const FileTime&) const = default;
};

// A contiguous run of sectors already on the medium (imported session items).
struct Extent {
    uint32_t lba = 0;
    uint64_t length = 0; // bytes
};

struct Node {
    // As given by the caller; empty for the root. Normally UTF-8, but a
    // name taken from a source file's own name may hold any bytes but "/"
    // and control characters, "\\" included: each name space writes what
    // it can hold of it ("_" for the rest), and disc paths address it with
    // "_" for each "\\" (see addressName).
    std::string name;
    bool isDir = false;
    bool hidden = false;
    // Files of this session only: the source's path as the system spells it.
    // A plain string, not a std::filesystem::path, which would keep a list
    // of its components beside the text: for a large compilation that list
    // was the biggest single cost per file.
    std::string source;
    uint64_t size = 0;            // bytes; 0 for folders
    FileTime created, modified, accessed;
    int32_t userParam = 0;

    // An item of an imported session: its data stays where it is on the
    // medium and the new file systems point at these extents.
    bool imported = false;
    std::vector<Extent> importedExtents;

    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children; // tree order

    // Filled by the builder's layout pass: a dense number of the node
    // (root 0, then depth-first in tree order) that name-space writers use
    // to index their own per-node data, and the first sector of the file's
    // data in this session's image (files of this session only).
    uint32_t id = 0;
    uint32_t dataLba = 0;

    Node* child(std::string_view name) const; // ignoring letter case
    std::string discPath() const;             // "\a\b"; "\" for the root; names in address form

private:
    friend class Project;
    // Key: nameKey of the child's name. Made on the first child, so files (most of
    // the nodes) carry no empty table.
    std::unordered_map<std::string, Node*>& index();
    std::unique_ptr<std::unordered_map<std::string, Node*>> index_;
};

// The names of a disc path ("\\a\\b"); empty names (doubled or trailing
// "\\") are skipped.
std::vector<std::string_view> splitPath(std::string_view path);

// Folds a name for case-insensitive lookups (Unicode simple case folding of
// the letters the file systems treat as equal).
std::string foldName(std::string_view name);
// The form of a name in disc paths: "\\" is their separator, so a name that
// holds one is found with "_" in its place.
std::string addressName(std::string_view name);
// The key two names of one folder must differ in: the address form with
// "_" for bytes that are no UTF-8, folded. Names equal in it would be equal
// in one of the name spaces.
std::string nameKey(std::string_view name);

class Project {
public:
    Project();

    Node& root() { return *root_; }
    const Node& root() const { return *root_; }

    // nullptr when no item is at that path.
    Node* find(std::string_view discPath) const;

    // Creating a folder that exists succeeds and returns it; the parent
    // folders must exist. Errors throw FsError (errPathNotFound,
    // errAlreadyExists when a file has that name, errInvalidName).
    Node& createDir(std::string_view discPath);
    // Adds a file under an existing folder; a file of that name is replaced.
    // `source` is the file's path as the system spells it, any bytes; it is
    // opened as it stands and never decoded.
    Node& addFile(std::string_view folderPath, std::string_view name,
                  const std::filesystem::path& source);
    // Adds an item of an imported session with its extents on the medium.
    Node& addImportedFile(std::string_view folderPath, std::string_view name, uint64_t size,
                          std::vector<Extent> extents);

    void remove(std::string_view discPath);                          // file or folder with contents
    void rename(std::string_view discPath, std::string_view newName); // file or folder

    void clear();

    // Counts the changes of the tree's shape (items added, removed, renamed);
    // a prepared layout is valid only for the revision it was made from.
    uint64_t revision() const { return revision_; }

    // Every node in depth-first tree order (root first).
    void forEach(const std::function<void(Node&)>& visit);
    void forEach(const std::function<void(const Node&)>& visit) const;

private:
    std::unique_ptr<Node> root_;
    uint64_t revision_ = 0;
};

} // namespace pyrovane::fs
