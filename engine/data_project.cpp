#include "engine/data_project.h"

#include "engine/engine_error.h"
#include "engine/fs/fs_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::engine {

namespace {

std::string joined(const std::string& folder, const std::string& name)
{
    std::string f = folder.empty() ? std::string("\\") : folder;
    if (f.back() != '\\')
        f += '\\';
    return f + name;
}

std::string lastName(std::string path)
{
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    const size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

void DataProject::continueSession(jobs::SessionImportJob& session, fs::FileSystemKind kind)
{
    if (!session.fits(kind))
        throw EngineError(eeIncompatibleSession, "The file system of the session does not fit the project type");
    reload(session);
    continues_ = true;
}

void DataProject::reload(jobs::SessionImportJob& session)
{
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
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return; // the tree reports a missing source with its own words
        throw fs::FsError(fs::errSourceRead,
                          "The source file \"" + source.string() + "\" cannot be read: " + std::strerror(error) + ".");
    }
    struct stat st {};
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
    if (!n || !n->isDir || n->parent == nullptr)
        throw fs::FsError(fs::errPathNotFound, "\"" + path + "\" is not a folder of the project.");
    tree_.remove(path);
}

void DataProject::rename(const std::string& path, const std::string& target)
{
    tree_.rename(path, lastName(target));
}

} // namespace pyrovane::engine
