/*
 * Builds and edits the tree of a disc project from files and folders of the host file system.
 * Adding a folder creates its destination level by level, then walks the source and sends each
 * accepted file through the same readability check as a single added file. A continued session is
 * imported into that same tree, while a flag and the list of imported items record that state
 * beside it. Stopping the continuation or failing an import therefore resets the tree together
 * with both.
 */
#include "engine/data_project.h"

#include "engine/engine_error.h"
#include "engine/fs/fs_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pyrovane::engine {

namespace {

// An empty folder means the root, and a separator is added only where one is lacking: "" with
// "a.txt" gives "\a.txt", "\d" gives "\d\a.txt".
std::string joined(const std::string& folder, const std::string& name)
{
    std::string f = folder.empty() ? std::string("\\") : folder;
    if (f.back() != '\\')
        f += '\\';
    return f + name;
}

// Trailing separators are dropped first, so "\a\b\" gives "b". A lone "\" gives an empty name.
std::string lastName(std::string path)
{
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Letter case is ignored for ASCII only, and "?" takes one byte, not one multi-byte character.
bool wildcardMatch(std::string_view name, std::string_view mask)
{
    // Iterative matching with one back-track point per "*".
    size_t n = 0, m = 0, starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || lowerAscii(mask[m]) == lowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (starMask != std::string_view::npos) {
            // After a mismatch the last "*" takes one more byte and matching resumes behind it.
            // With "a.b.txt" and "*.txt", "b" fails against "t", so the "*" grows from "a" to
            // "a.b".
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

void addFolderContents(DataProject& project, const std::string& folder, const std::filesystem::path& source,
                       const std::string& mask, bool hidden, bool recursive)
{
    std::vector<std::filesystem::directory_entry> entries(std::filesystem::directory_iterator(source), {});
    // Directory iteration has no defined order; sorting makes the order of insertion repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        // A skipped dot folder takes its whole subtree with it.
        if (!hidden && !name.empty() && name.front() == '.')
            continue;
        // The link itself is examined, so symbolic links are neither files nor folders here and
        // are skipped, which also prevents endless recursion.
        const std::filesystem::file_status status = entry.symlink_status();
        if (std::filesystem::is_regular_file(status)) {
            if (maskMatches(name, mask))
                project.addFile(folder, name, entry.path());
        } else if (recursive && std::filesystem::is_directory(status)) {
            // The mask filters files only; a subfolder is created even when nothing in it matches.
            project.createDir(folder, name);
            addFolderContents(project, joined(folder, name), entry.path(), mask, hidden, recursive);
        }
    }
}

} // namespace

bool maskMatches(const std::string& name, const std::string& mask)
{
    // "*.*" must also take names without a dot, such as "README", which the matcher would reject.
    if (mask == "*.*" || mask == "*")
        return true;
    return wildcardMatch(name, mask);
}

void DataProject::addFolder(const std::string& folder, const std::filesystem::path& source, const std::string& mask,
                            bool hidden, bool recursive)
{
    std::error_code ec;
    // A link to a folder is refused too, and a failed status query ends in this same error.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(source, ec)))
        throw fs::FsError(fs::errSourceMissing, "The source folder \"" + source.string()
                                                    + "\" cannot be found or is not a folder.");
    std::string path;
    for (const std::string_view name : fs::splitPath(folder)) {
        createDir(path, std::string(name));
        path = joined(path, std::string(name));
    }
    addFolderContents(*this, path.empty() ? std::string("\\") : path, source, mask, hidden, recursive);
}

void DataProject::continueSession(jobs::SessionImportJob& session, fs::FileSystemKind kind)
{
    // Checked before anything changes, so a refused session leaves the project as it was.
    if (!session.fits(kind))
        throw EngineError(eeIncompatibleSession, "The file system of the session does not fit the project type");
    reload(session);
    continues_ = true;
}

void DataProject::reload(jobs::SessionImportJob& session)
{
    // The old list goes first, so a failed import cannot leave items of the earlier session
    // behind.
    imported_.clear();
    try {
        imported_ = session.importInto(tree_);
    } catch (...) {
        // Nothing of a session that cannot be read is continued.
        tree_.clear();
        continues_ = false;
        throw;
    }
}

void DataProject::stopContinuing()
{
    // Clearing also drops files the user added to a continued project; a project that continues
    // nothing keeps its tree.
    if (continues_)
        tree_.clear();
    continues_ = false;
    imported_.clear();
}

void DataProject::createDir(const std::string& folder, const std::string& name)
{
    tree_.createDir(joined(folder, name));
}

void DataProject::addFile(const std::string& folder, const std::string& name, const std::filesystem::path& source)
{
    // Runs before the tree is touched, so an unreadable source adds no entry.
    checkReadable(source);
    tree_.addFile(folder.empty() ? std::string("\\") : folder, name, source);
}

void DataProject::checkReadable(const std::filesystem::path& source)
{
    // Opened once now, while nothing is written: a file whose data cannot
    // be read must fail here, not half-way through a write-once disc.
    // Non-blocking, so a pipe put in the file's place does not hang.
    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, because building the message may overwrite errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return; // the tree reports a missing source with its own words
        throw fs::FsError(fs::errSourceRead,
                          "The source file \"" + source.string() + "\" cannot be read: " + std::strerror(error) + ".");
    }
    struct stat st {};
    // Opening read-only also succeeds on a folder, so the type is checked, on the open descriptor
    // rather than by a second path lookup.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        throw fs::FsError(fs::errSourceMissing, "The source \"" + source.string() + "\" is not a file.");
}

fs::Node& DataProject::node(const std::string& path)
{
    fs::Node* n = tree_.find(path);
    if (!n)
        throw fs::FsError(fs::errPathNotFound, "\"" + path + "\" is not in the project.");
    return *n;
}

void DataProject::setTimes(const std::string& path, std::optional<fs::FileTime> created,
                           std::optional<fs::FileTime> modified, std::optional<fs::FileTime> accessed)
{
    fs::Node& n = node(path);
    // A time that is not given keeps its present value.
    n.created = created.value_or(n.created);
    n.modified = modified.value_or(n.modified);
    n.accessed = accessed.value_or(n.accessed);
}

void DataProject::removeFile(const std::string& folder, const std::string& name)
{
    const std::string path = joined(folder, name);
    const fs::Node* n = tree_.find(path);
    if (!n || n->isDir)
        throw fs::FsError(fs::errPathNotFound, "\"" + path + "\" is not a file of the project.");
    tree_.remove(path);
}

void DataProject::removeDir(const std::string& path)
{
    const fs::Node* n = tree_.find(path);
    // The root has no parent and cannot be removed.
    if (!n || !n->isDir || n->parent == nullptr)
        throw fs::FsError(fs::errPathNotFound, "\"" + path + "\" is not a folder of the project.");
    tree_.remove(path);
}

void DataProject::rename(const std::string& path, const std::string& target)
{
    // Only the last name of the target counts: "\x\new.txt" passes on "new.txt", and the folder
    // part is ignored.
    tree_.rename(path, lastName(target));
}

} // namespace pyrovane::engine
