#include "engine/fs/replacing_file.h"

#include "engine/fs/fs_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

namespace pyrovane::fs {

namespace {

std::atomic<bool> refuseUnnamed{false};

// ".NAME." : temporary files of NAME are this prefix and six characters.
std::string tempPrefix(const std::filesystem::path& target) { return "." + target.filename().string() + "."; }

bool isTempName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::filesystem::path folderOf(const std::filesystem::path& target)
{
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A fresh name for linking the finished unnamed file; it exists only for the
// moment between the link and the rename over the target.
std::string randomSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string s(6, 'a');
    for (char& c : s)
        c = letters[random() % (sizeof letters - 1)];
    return s;
}

} // namespace

void ReplacingFile::refuseUnnamedFilesForTesting(bool refuse) { refuseUnnamed = refuse; }

int ReplacingFile::removeStaleTemporaries(const std::filesystem::path& target)
{
    std::filesystem::path folder = folderOf(target);
    std::string prefix = tempPrefix(target);
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> candidates;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (isTempName(name, prefix))
            candidates.push_back(std::move(name));
    }
    int removed = 0;
    for (const std::string& name : candidates) {
        int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {}, named {};
        // A writer holds its lock from the moment it made the file: a lock
        // that can be taken means no live process is writing it.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
            named.st_dev == opened.st_dev && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target))
{
    std::filesystem::path folder = folderOf(target_);
    // Linking an unnamed file goes through /proc/self/fd; without it the
    // finished file could not be named, so the named kind is used.
    if (!refuseUnnamed && ::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            unnamed_ = true;
            // Locked too, for the moment it has a name before the rename.
            ::flock(fd_, LOCK_EX);
            ::fchmod(fd_, 0644);
            removeStaleTemporaries(target_);
            return;
        }
        // EOPNOTSUPP, EISDIR (a kernel without O_TMPFILE) and the like: the
        // named kind below either works or reports the folder's real fault.
    }
    removeStaleTemporaries(target_);
    for (int attempt = 0;; ++attempt) {
        std::string pattern = (folder / (tempPrefix(target_) + "XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            fail("created", errno);
        temp_ = name.data();
        ::flock(fd_, LOCK_EX);
        // Another make's clean-up may have removed the file between its
        // creation and the lock; then it is made anew.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_nlink > 0)
            break;
        ::close(fd_);
        fd_ = -1;
        if (attempt >= 8)
            fail("created", EAGAIN);
    }
    ::fchmod(fd_, 0644);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

void ReplacingFile::fail(const std::string& doing, int error)
{
    discard();
    throw FsError(errWriteFailed, "The file \"" + target_.string() + "\" cannot be " + doing + ": " +
                                      std::strerror(error) + ".");
}

void ReplacingFile::write(const uint8_t* data, size_t size)
{
    if (fd_ < 0)
        throw FsError(errWriteFailed, "The file \"" + target_.string() + "\" is already closed.");
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("written", n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void ReplacingFile::commit()
{
    if (fd_ < 0)
        throw FsError(errWriteFailed, "The file \"" + target_.string() + "\" is already closed.");
    if (unnamed_) {
        std::string procPath = "/proc/self/fd/" + std::to_string(fd_);
        std::filesystem::path folder = folderOf(target_);
        for (int attempt = 0;; ++attempt) {
            std::filesystem::path name = folder / (tempPrefix(target_) + randomSuffix());
            if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temp_ = name;
                break;
            }
            if (errno != EEXIST || attempt >= 16)
                fail("saved", errno);
        }
    }
    // The lock lives as long as any descriptor of the file: a second one
    // keeps it over the rename, so no clean-up takes the named file for a
    // stale one, while closing the first reports a late write error.
    int lockFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    int fd = fd_;
    fd_ = lockFd;
    if (::close(fd) != 0)
        fail("completed", errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        fail("saved", errno);
    temp_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace pyrovane::fs
