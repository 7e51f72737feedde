/*
 * Serves exact-length reads at any offset, from an open file or from a byte vector. openFileSource
 * checks the file and passes the descriptor, with the size fstat gave, to FileSource, which then
 * owns and closes it. Both readAt versions test the range before copying and throw instead of
 * returning a short count.
 */
#include "engine/images/byte_source.h"

#include "engine/images/image_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::images {

namespace {

class FileSource final : public ByteSource {
public:
    FileSource(int fd, uint64_t size, std::string name) : fd_(fd), size_(size), name_(std::move(name)) {}
    ~FileSource() override { ::close(fd_); }
    // A copy would close the same descriptor twice.
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t size() const override { return size_; }
    std::string name() const override { return name_; }

    void readAt(uint64_t offset, uint8_t* out, size_t n) override
    {
        // Subtracting after the first test avoids offset + n, which could wrap around for a huge
        // offset.
        if (offset > size_ || n > size_ - offset)
            throw ImageError(ImageErrorCode::OutOfRange, "a read past the end of " + name_);
        // pread may deliver less than asked, so the loop continues until n reaches zero.
        while (n > 0) {
            const ssize_t got = ::pread(fd_, out, n, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero means the file now ends before size_; errno says nothing then and is left out.
            if (got <= 0)
                throw ImageError(ImageErrorCode::Io, "cannot read " + name_ + (got < 0 ? ": " + std::string(std::strerror(errno)) : ""));
            out += got;
            n -= size_t(got);
            offset += uint64_t(got);
        }
    }

private:
    int fd_;
    uint64_t size_;
    std::string name_;
};

} // namespace

std::shared_ptr<ByteSource> openFileSource(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ImageError(ImageErrorCode::FileMissing, "the file " + file.string() + " does not exist");
        throw ImageError(ImageErrorCode::Io, "cannot open " + file.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    // fstat examines the descriptor, not the path, so the file checked is the file read later. No
    // FileSource owns fd yet, so this branch closes it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ImageError(ImageErrorCode::NotRegularFile, file.string() + " is not a regular file");
    }
    // Opened non-blocking so that a FIFO cannot hang the open; a regular
    // file reads the same either way.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_shared<FileSource>(fd, uint64_t(st.st_size), file.string());
}

void MemorySource::readAt(uint64_t offset, uint8_t* out, size_t n)
{
    if (offset > bytes_.size() || n > bytes_.size() - offset)
        throw ImageError(ImageErrorCode::OutOfRange, "a read past the end of " + name_);
    if (n > 0)
        std::memcpy(out, bytes_.data() + offset, n);
}

} // namespace pyrovane::images
