#include "engine/fs/source_reader.h"

#include "engine/fs/fs_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pyrovane::fs {

namespace {

[[noreturn]] void changed(const std::string& file)
{
    throw FsError(errSourceChanged,
                  "The source file \"" + file + "\" changed its size after the compilation was prepared.");
}

uint64_t currentSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return UINT64_MAX;
    return static_cast<uint64_t>(st.st_size);
}

} // namespace

SourceReader::~SourceReader()
{
    close();
}

void SourceReader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    file_.clear();
}

void SourceReader::open(const std::string& file, uint64_t expectedSize)
{
    close();
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FsError(errSourceMissing, "The source file \"" + file + "\" cannot be opened: " +
                                            std::strerror(errno) + ".");
    fd_ = fd;
    file_ = file;
    expectedSize_ = expectedSize;
    if (currentSize(fd_) != expectedSize) {
        close();
        changed(file);
    }
    // Read-ahead advice pays for itself on large files only; for the many
    // small files of a big compilation it is one more call each.
    if (expectedSize > (1u << 20))
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void SourceReader::read(const std::string& file, uint64_t expectedSize, uint64_t offset, uint8_t* out,
                        uint64_t bytes)
{
    if (fd_ < 0 || file_ != file || expectedSize_ != expectedSize)
        open(file, expectedSize);
    if (offset + bytes > expectedSize)
        changed(file);
    uint64_t done = 0;
    while (done < bytes) {
        ssize_t got = ::pread(fd_, out + done, bytes - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            std::string why = std::strerror(errno);
            close();
            throw FsError(errSourceRead, "The source file \"" + file + "\" cannot be read: " + why + ".");
        }
        if (got == 0) {
            close();
            changed(file);
        }
        done += static_cast<uint64_t>(got);
    }
    if (offset + bytes == expectedSize) {
        // The last bytes are in; a file that grew meanwhile would be cut short
        // on the disc without anyone noticing, so it fails like a shrunk one.
        bool grew = currentSize(fd_) != expectedSize;
        close();
        if (grew)
            changed(file);
    }
}

} // namespace pyrovane::fs
