#include "engine/fs/sector_source.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/reader/bytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::fs {

namespace {

// An image file read with pread, so one open file serves any access pattern.
// A partial sector at the end of the file is not readable: an image whose
// length is not a multiple of 2048 was cut short and its tail cannot be trusted.
class ImageFileSource final : public SectorSource {
public:
    ImageFileSource(int fd, uint64_t sectors) : fd_(fd), sectors_(sectors) {}
    ~ImageFileSource() override { ::close(fd_); }
    ImageFileSource(const ImageFileSource&) = delete;
    ImageFileSource& operator=(const ImageFileSource&) = delete;

    uint64_t sectorCount() const override { return sectors_; }

    bool read(uint64_t lba, uint32_t count, uint8_t* out) override
    {
        if (lba > sectors_ || count > sectors_ - lba)
            return false;
        size_t want = size_t(count) * reader::kSectorSize;
        off_t offset = off_t(lba * reader::kSectorSize);
        size_t done = 0;
        while (done < want) {
            ssize_t n = ::pread(fd_, out + done, want - done, offset + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

private:
    int fd_;
    uint64_t sectors_;
};

} // namespace

std::unique_ptr<SectorSource> openImageFile(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FsError(errSourceMissing,
                      "Cannot open image file " + file.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FsError(errSourceMissing, "Not a readable image file: " + file.string());
    }
    return std::make_unique<ImageFileSource>(fd, uint64_t(st.st_size) / reader::kSectorSize);
}

} // namespace pyrovane::fs
