/*
 * Writes files and sub-folders below one open folder descriptor, addressing each item relative to
 * it instead of by its full path. writeFile() goes through writeFileFd(), which first tries a file
 * without a name and otherwise creates a temporary one. Either way the content is filled in first,
 * then the time is set, and only then does the file get its final name. Failures to create or
 * write become an EngineError with the system's text, so errno is saved wherever a cleanup call
 * could change it first.
 */
#include "engine/jobs/target_folder.h"

#include "engine/engine_error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::engine::jobs {

namespace {

[[noreturn]] void fail(const std::string& doing, int error)
{
    throw EngineError(eeWriteFailed, "Cannot " + doing + ": " + std::strerror(error));
}

timespec timeOf(const fs::FileTime& t)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t.seconds);
    ts.tv_nsec = t.nanoseconds;
    return ts;
}

// A time worth setting: a medium without one gives the zero time.
bool known(const fs::FileTime& t) { return t.seconds != 0 || t.nanoseconds != 0; }

// The counter keeps names apart within the process, and the salt makes a clash unlikely with files
// left by an earlier process of the same id. entryNames() recognises these files by the prefix, so
// the two must change together.
std::string temporaryName()
{
    static std::atomic<unsigned> counter{0};
    // Seeded once per process: engine threads are short-lived, one per job.
    static std::mutex lock;
    static std::mt19937 random{std::random_device{}()};
    unsigned salt = 0;
    {
        // The generator is shared by all threads and is not thread-safe, unlike the atomic
        // counter.
        std::lock_guard<std::mutex> guard(lock);
        salt = random() % 1000000;
    }
    return ".pyrovane-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(salt) +
           ".part";
}

} // namespace

TargetFolder::TargetFolder(const std::filesystem::path& folder) : path_(folder)
{
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        fail("open the folder " + folder.string(), errno);
}

TargetFolder::~TargetFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
TargetFolder::TargetFolder(TargetFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    other.fd_ = -1;
}

// A slash would lead out of the one level, and a NUL byte would cut the name short at c_str(), so
// that another name than the checked one was used. The limit counts bytes, not characters, and a
// longer name is refused here, so it has to be shortened beforehand.
void TargetFolder::checkName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > kMaxNameBytes)
        throw EngineError(eeInvalidArgument, "Not a name of one item: '" + name + "'");
}

TargetFolder TargetFolder::child(const std::string& name, bool* created) const
{
    checkName(name);
    // Making the folder first and accepting EEXIST leaves no gap between a check and the creation.
    // Whether the existing item is a folder is settled by the open below.
    bool made = ::mkdirat(fd_, name.c_str(), 0755) == 0;
    if (!made && errno != EEXIST)
        fail("create the folder " + (path_ / name).string(), errno);
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A link stopped by O_NOFOLLOW or a file stopped by O_DIRECTORY ends in one of these two
        // errors.
        if (error == ELOOP || error == ENOTDIR)
            throw EngineError(eeWriteFailed, "Cannot write into " + (path_ / name).string() +
                                                 ": something that is not a folder has that name");
        fail("open the folder " + (path_ / name).string(), error);
    }
    if (created)
        *created = made;
    return TargetFolder(fd, path_ / name);
}

void TargetFolder::writeFile(const std::string& name, const fs::FileTime& modified,
                             const std::function<void(const Writer&)>& fill) const
{
    writeFileFd(name, modified, [&](int fd) {
        fill([&](const uint8_t* data, size_t size) {
            // write() may take less than it is given: if it takes 4 of 10 bytes, the next call
            // starts 4 bytes further on and asks for 6. An interrupted call is repeated, and a
            // call that writes nothing is reported as a full disk.
            while (size > 0) {
                const ssize_t n = ::write(fd, data, size);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    fail("write " + (path_ / name).string(), n < 0 ? errno : ENOSPC);
                data += n;
                size -= static_cast<size_t>(n);
            }
        });
    });
}

bool TargetFolder::writeUnnamedFile(const std::string& name, const fs::FileTime& modified,
                                    const std::function<void(int fd)>& fill) const
{
    // A file written without a name and linked into the folder once it is
    // complete: no temporary name is made and renamed (two changes of the
    // folder instead of one), and nothing is left when writing fails. The
    // link goes through /proc; a folder whose file system has no unnamed
    // files, or no /proc, takes the temporary name instead.
    static const bool procLinks = ::access("/proc/self/fd", X_OK) == 0;
    if (!procLinks)
        return false;
    // Such a file has no entry in any folder, so until it is linked, closing the descriptor is
    // enough to make it disappear.
    const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    // `fill` has not run yet at this point, so the caller can still start over with a temporary
    // name without producing the data twice.
    if (fd < 0)
        return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The entry in /proc is itself a symbolic link; the flag makes linkat() link the open file
    // behind it.
    auto linkAs = [&](const std::string& linkName) {
        return ::linkat(AT_FDCWD, self.c_str(), fd_, linkName.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    try {
        fill(fd);
        if (known(modified)) {
            // The first element is the access time and the second the modification time; both get
            // the same value.
            const timespec times[2] = {timeOf(modified), timeOf(modified)};
            ::futimens(fd, times);
        }
        if (!linkAs(name)) {
            if (errno != EEXIST)
                fail("write " + (path_ / name).string(), errno);
            // An item of that name is there (a file, or a link, which is
            // replaced itself and never followed): the complete file takes
            // its place at once through a temporary name.
            std::string temp;
            for (int attempt = 0;; ++attempt) {
                temp = temporaryName();
                if (linkAs(temp))
                    break;
                // Only a clash of names is worth another try, and the limit keeps the loop from
                // running forever.
                if (errno != EEXIST || attempt > 100)
                    fail("write into " + path_.string(), errno);
            }
            if (::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0) {
                const int error = errno;
                ::unlinkat(fd_, temp.c_str(), 0);
                fail("write " + (path_ / name).string(), error);
            }
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A delayed write error can surface only at close(). The file already has its final name by
    // then, so that name is removed.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlinkat(fd_, name.c_str(), 0);
        fail("write " + (path_ / name).string(), error);
    }
    return true;
}

void TargetFolder::writeFileFd(const std::string& name, const fs::FileTime& modified,
                               const std::function<void(int fd)>& fill) const
{
    checkName(name);
    if (writeUnnamedFile(name, modified, fill))
        return;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = temporaryName();
        // O_EXCL makes the call fail on a name that is taken, so an existing file is never opened
        // and written over.
        fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || attempt > 100))
            fail("write into " + path_.string(), errno);
    }
    // A descriptor of -1 means already closed. Closing it twice could hit one that another thread
    // has just been given under the same number.
    auto discard = [&] {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ::unlinkat(fd_, temp.c_str(), 0);
    };
    try {
        fill(fd);
        if (known(modified)) {
            const timespec times[2] = {timeOf(modified), timeOf(modified)};
            ::futimens(fd, times);
        }
        // Closed before the rename, so that a write error reported this late still leaves the
        // existing file in place.
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0)
            fail("write " + (path_ / name).string(), errno);
        if (::renameat(fd_, temp.c_str(), fd_, name.c_str()) != 0)
            fail("write " + (path_ / name).string(), errno);
    } catch (...) {
        discard();
        throw;
    }
}

// Adding items to a folder changes its modification time, so this has to come after the last write
// into it. A failure to set the time is ignored.
void TargetFolder::setFolderTime(const std::string& name, const fs::FileTime& modified) const
{
    if (!known(modified))
        return;
    const timespec times[2] = {timeOf(modified), timeOf(modified)};
    ::utimensat(fd_, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::vector<std::string> TargetFolder::entryNames() const
{
    std::vector<std::string> names;
    // closedir() also closes the descriptor it was given, so the folder is opened anew and fd_
    // stays usable. A fresh descriptor also starts reading at the first entry.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name.rfind(".pyrovane-", 0) != 0)
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool TargetFolder::ignoresCase() const
{
    // A folder keeps its way with names: probed once per folder and process
    // (a probe file made and removed for every item would cost the file
    // system more than writing a small item does).
    struct stat self {};
    const bool known = ::fstat(fd_, &self) == 0;
    static std::mutex lock;
    static std::map<std::pair<dev_t, ino_t>, bool> probed;
    if (known) {
        std::lock_guard<std::mutex> guard(lock);
        // Device and inode identify the folder itself, so one reached by another path shares the
        // answer.
        auto it = probed.find({self.st_dev, self.st_ino});
        if (it != probed.end())
            return it->second;
    }
    // The lock is not held during the probe. Two threads may both probe a new folder, each with
    // its own file name, and store their answers one after the other.
    const bool result = probeIgnoresCase();
    if (known) {
        std::lock_guard<std::mutex> guard(lock);
        probed[{self.st_dev, self.st_ino}] = result;
    }
    return result;
}

bool TargetFolder::probeIgnoresCase() const
{
    // Only the letters a to z change, so ".pyrovane-7-0-5.part-case" is looked up as
    // ".PYROVANE-7-0-5.PART-CASE". Finding it means that both names lead to the same file.
    const std::string lower = temporaryName() + "-case";
    std::string upper = lower;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const int fd = ::openat(fd_, lower.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // a folder we cannot probe is written as if it kept case
    ::close(fd);
    struct stat st {};
    const bool same = ::fstatat(fd_, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    ::unlinkat(fd_, lower.c_str(), 0);
    return same;
}

} // namespace pyrovane::engine::jobs
