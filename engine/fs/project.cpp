/*
 * Builds and edits a tree of nodes in memory and finds them by backslash-separated paths. A
 * folder's children vector owns the nodes and holds their order, while index_ maps nameKey values
 * to raw pointers into that vector, so an edit must change both together. Lookups go from find
 * through splitPath to Node::child. The editing methods resolve their target and check names
 * before they touch the tree, and they raise revision_ so that holders of a layout can tell it is
 * out of date.
 */
#include "engine/fs/project.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/local_time.h"
#include "engine/fs/utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pyrovane::fs {

namespace {

// Simple case folding for the scripts users name files in: Latin, Greek,
// Cyrillic and the full-width forms. Everything else compares exactly.
char32_t foldChar(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0x80)
        return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // The small form of this capital sits in Latin-1, outside the block, so no step of one
        // reaches it.
        if (c == 0x178)
            return 0xFF;
        // In these two stretches the capitals have odd numbers, so 0x139 becomes 0x13A; in the
        // rest of the block they are even, so 0x100 becomes 0x101.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) ? c + 1 : c;
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c == 0x386)
        return 0x3AC;
    // Accented Greek capitals do not keep the distance of 32 used above: 0x388 plus 37 gives
    // 0x3AD.
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    // Capitals and small letters alternate here with the capital on the even number, so 0x460
    // becomes 0x461 and odd values stay.
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x1E00 && c <= 0x1E95) ||
        (c >= 0x1EA0 && c <= 0x1EFF))
        return (c & 1) ? c : c + 1;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 32;
    return c;
}

// A backslash passes, because addressName gives such a name a form that paths can hold.
void checkName(std::string_view name)
{
    bool bad = name.empty() || name == "." || name == "..";
    for (char ch : name) {
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up would be negative
        // and count as control characters.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/')
            bad = true;
    }
    if (bad)
        throw FsError(errInvalidName, "The name \"" + std::string(name) + "\" cannot be used on a disc.");
}

FileTime fromTimespec(const timespec& ts)
{
    FileTime t;
    t.seconds = ts.tv_sec;
    t.nanoseconds = static_cast<int32_t>(ts.tv_nsec);
    t.utcOffsetMinutes = localUtcOffsetMinutes(ts.tv_sec);
    return t;
}

std::unique_ptr<Node> makeNode(std::string_view name, bool isDir, Node* parent)
{
    auto node = std::make_unique<Node>();
    node->name = std::string(name);
    node->isDir = isDir;
    node->parent = parent;
    // One reading of the clock serves all three stamps, so a new node starts with equal times. The
    // node knows its parent here, but the parent does not list it yet.
    node->created = node->modified = node->accessed = currentTime();
    return node;
}

} // namespace

// The views point into the caller's text, so they must not outlive it. "\a\\b\" gives "a" and "b";
// "" and "\" give an empty list, which find takes as the root.
std::vector<std::string_view> splitPath(std::string_view path)
{
    std::vector<std::string_view> names;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > pos)
            names.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return names;
}

std::string foldName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        // decodeUtf8 moves i, so the start is kept for copying a malformed byte unchanged.
        size_t start = i;
        char32_t c = decodeUtf8(name, i);
        if (c == kInvalidUtf8)
            out += name[start]; // malformed bytes compare as they are
        else
            appendUtf8(foldChar(c), out);
    }
    return out;
}

std::string addressName(std::string_view name)
{
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '_');
    return out;
}

// The order matters: backslashes are replaced and the bytes made valid UTF-8 before folding. "A\B"
// and "a_b" both give "a_b", so one folder cannot hold both.
std::string nameKey(std::string_view name) { return foldName(validUtf8(addressName(name))); }

Node* Node::child(std::string_view name) const
{
    // A folder without an index has had no child since it was made or cleared; the lookup does not
    // create the table.
    if (!index_)
        return nullptr;
    auto it = index_->find(nameKey(name));
    return it == index_->end() ? nullptr : it->second;
}

std::unordered_map<std::string, Node*>& Node::index()
{
    if (!index_)
        index_ = std::make_unique<std::unordered_map<std::string, Node*>>();
    return *index_;
}

std::string Node::discPath() const
{
    if (parent == nullptr)
        return "\\";
    std::vector<const Node*> chain;
    // The walk stops before the root, whose name is empty, and the reversed chain then reads from
    // the top down. The result can be given back to Project::find.
    for (const Node* n = this; n->parent != nullptr; n = n->parent)
        chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += "\\" + addressName((*it)->name);
    return path;
}

Project::Project() : root_(makeNode("", true, nullptr)) {}

Node* Project::find(std::string_view discPath) const
{
    Node* node = root_.get();
    for (auto name : splitPath(discPath)) {
        // A path that goes on below a file leads nowhere, even if the file itself was found.
        if (!node->isDir)
            return nullptr;
        node = node->child(name);
        if (node == nullptr)
            return nullptr;
    }
    return node;
}

namespace {

Node& folderAt(const Project& project, std::string_view path)
{
    Node* folder = project.find(path);
    if (folder == nullptr || !folder->isDir)
        throw FsError(errPathNotFound, "The folder \"" + std::string(path) + "\" is not in the project.");
    return *folder;
}

} // namespace

// Makes one level only: for "\a\b\c" the folder "\a\b" must be there and "c" is created in it. A
// path without names returns the root, and an existing folder comes back with revision_ unchanged.
Node& Project::createDir(std::string_view discPath)
{
    auto names = splitPath(discPath);
    if (names.empty())
        return *root_;
    std::string_view name = names.back();
    std::string parentPath;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        parentPath += '\\';
        parentPath += names[i];
    }
    Node& parent = folderAt(*this, parentPath);
    checkName(name);
    if (Node* existing = parent.child(name)) {
        if (existing->isDir)
            return *existing;
        throw FsError(errAlreadyExists, "A file named \"" + std::string(name) + "\" is already in " + parent.discPath() + ".");
    }
    ++revision_;
    parent.children.push_back(makeNode(name, true, &parent));
    // The node lives on the heap, so this reference and the index entry stay good when the vector
    // grows and moves its pointers.
    Node& node = *parent.children.back();
    parent.index()[nameKey(name)] = &node;
    return node;
}

namespace {

// Puts a new file item into the folder; a file of that name is replaced in
// its place so tree order stays as the caller built it.
Node& placeFile(Node& folder, std::unordered_map<std::string, Node*>& index, std::unique_ptr<Node> node)
{
    // The key is taken while node still owns the name; further down it has been moved from.
    auto key = nameKey(node->name);
    if (Node* existing = folder.child(node->name)) {
        if (existing->isDir)
            throw FsError(errAlreadyExists, "A folder named \"" + node->name + "\" is already in " + folder.discPath() + ".");
        for (auto& slot : folder.children) {
            if (slot.get() == existing) {
                // The assignment destroys the old node, so existing dangles from here on and the
                // index entry must be pointed at the new one.
                slot = std::move(node);
                index[key] = slot.get();
                return *slot;
            }
        }
    }
    folder.children.push_back(std::move(node));
    index[key] = folder.children.back().get();
    return *folder.children.back();
}

} // namespace

Node& Project::addFile(std::string_view folderPath, std::string_view name, const std::filesystem::path& source)
{
    Node& folder = folderAt(*this, folderPath);
    checkName(name);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted and described by its
    // target; folders and devices are refused.
    if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw FsError(errSourceMissing, "The source file \"" + source.string() + "\" cannot be found or is not a file.");
    auto node = makeNode(name, false, &folder);
    node->source = source.native();
    node->size = static_cast<uint64_t>(st.st_size);
    node->modified = fromTimespec(st.st_mtim);
    node->accessed = fromTimespec(st.st_atim);
    // Linux keeps no portable birth time in stat; the change time is the
    // oldest moment the system can vouch for, but the modification time is
    // what users recognise as the file's date.
    node->created = node->modified;
    ++revision_;
    return placeFile(folder, folder.index(), std::move(node));
}

Node& Project::addImportedFile(std::string_view folderPath, std::string_view name, uint64_t size,
                               std::vector<Extent> extents)
{
    Node& folder = folderAt(*this, folderPath);
    checkName(name);
    // The times are those of makeNode, the current moment, until the caller sets others through
    // the returned reference.
    auto node = makeNode(name, false, &folder);
    node->size = size;
    node->imported = true;
    node->importedExtents = std::move(extents);
    ++revision_;
    return placeFile(folder, folder.index(), std::move(node));
}

void Project::remove(std::string_view discPath)
{
    Node* node = find(discPath);
    if (node == nullptr)
        throw FsError(errPathNotFound, "\"" + std::string(discPath) + "\" is not in the project.");
    // The root cannot be taken out of the tree, so removing "\" empties it instead.
    if (node->parent == nullptr) {
        clear();
        return;
    }
    Node& parent = *node->parent;
    ++revision_;
    // This must come before the erase below, which frees the node and with it the name the key is
    // made from.
    parent.index().erase(nameKey(node->name));
    std::erase_if(parent.children, [node](const std::unique_ptr<Node>& c) { return c.get() == node; });
}

void Project::rename(std::string_view discPath, std::string_view newName)
{
    Node* node = find(discPath);
    if (node == nullptr || node->parent == nullptr)
        throw FsError(errPathNotFound, "\"" + std::string(discPath) + "\" is not in the project.");
    checkName(newName);
    Node& parent = *node->parent;
    Node* other = parent.child(newName);
    // Finding the node itself is allowed, so a change of letter case alone, "readme" to "README",
    // goes through.
    if (other != nullptr && other != node)
        throw FsError(errAlreadyExists, "An item named \"" + std::string(newName) + "\" is already in " + parent.discPath() + ".");
    ++revision_;
    // The old key can only be derived from the old name, so it is erased before the name changes.
    parent.index().erase(nameKey(node->name));
    node->name = std::string(newName);
    parent.index()[nameKey(node->name)] = node;
}

void Project::clear()
{
    ++revision_;
    // Frees all nodes below the root but keeps the root object, so references to it stay good.
    root_->children.clear();
    root_->index_.reset();
}

void Project::forEach(const std::function<void(Node&)>& visit)
{
    // An explicit stack keeps deep trees off the call stack. It holds raw pointers, so visit must
    // not remove nodes.
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        visit(*n);
        // Pushed last to first, so that the first child is popped next and its whole subtree comes
        // before its siblings.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

void Project::forEach(const std::function<void(const Node&)>& visit) const
{
    std::vector<const Node*> stack{root_.get()};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        visit(*n);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

} // namespace pyrovane::fs
