#include "engine/devices/image_device.h"

#include "engine/devices/stored_copy.h"
#include "engine/fs/fs_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::engine::devices {

namespace fsys = std::filesystem;

namespace {

class ImageWriter : public SessionWriter {
public:
    ImageWriter(fsys::path target, uint32_t sectors) : target_(std::move(target)), sectors_(sectors)
    {
        std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw DeviceError(eeWriteFailed, "cannot create the image " + target_.string() + ": " + std::strerror(errno));
        temp_ = name.data();
        ::fchmod(fd_, 0644);
    }
    ~ImageWriter() override { abandon(); }

    void write(const uint8_t* data, uint32_t count) override
    {
        if (fd_ < 0 || uint64_t{written_} + count > sectors_)
            throw fs::FsError(fs::errWriteFailed, "more sectors than the image was opened for");
        size_t want = size_t{count} * fs::kSectorSize, done = 0;
        while (done < want) {
            ssize_t n = ::write(fd_, data + done, want - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw fs::FsError(fs::errWriteFailed,
                                  "cannot write the image: " + std::string(std::strerror(n < 0 ? errno : ENOSPC)));
            done += static_cast<size_t>(n);
        }
        written_ += count;
        startWriteback(false);
    }
    bool writeStored(const StoredSectors& from, uint32_t count) override
    {
        if (fd_ < 0 || uint64_t{written_} + count > sectors_)
            throw fs::FsError(fs::errWriteFailed, "more sectors than the image was opened for");
        if (!copyStored(from, fd_, -1, uint64_t{count} * fs::kSectorSize))
            return false;
        written_ += count;
        startWriteback(false);
        return true;
    }
    void writeAt(uint32_t, const uint8_t*, uint32_t) override
    {
        throw fs::FsError(fs::errWriteFailed, "an image file has no earlier session to update");
    }
    void finish() override
    {
        if (fd_ < 0)
            throw DeviceError(eeWriteFailed, "the image is already closed");
        if (written_ != sectors_) {
            abandon();
            throw DeviceError(eeWriteFailed, "the image ended before all its sectors were written");
        }
        startWriteback(true);
        bool ok = ::fdatasync(fd_) == 0;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (!ok || ::rename(temp_.c_str(), target_.c_str()) != 0) {
            int err = errno;
            ::unlink(temp_.c_str());
            temp_.clear();
            throw DeviceError(eeWriteFailed, "cannot write the image " + target_.string() + ": " + std::strerror(err));
        }
        temp_.clear();
    }
    void abandon() noexcept override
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

private:
    // The image must be on the disk before it is renamed into place. Left to
    // the final fdatasync, the whole image would be written back only after
    // the last sector is made; asking the kernel to start writing each few
    // megabytes as soon as they are in lets the disk work while the rest is
    // built, so the sync at the end waits for little more than the tail.
    // Only a hint: a refusal changes nothing, as fdatasync still writes
    // everything and reports the errors that count.
    void startWriteback(bool all)
    {
        const uint64_t end = uint64_t{written_} * fs::kSectorSize;
        if (end - flushed_ < kWritebackStep && !(all && end > flushed_))
            return;
        ::sync_file_range(fd_, static_cast<off_t>(flushed_), static_cast<off_t>(end - flushed_),
                          SYNC_FILE_RANGE_WRITE);
        flushed_ = end;
    }

    static constexpr uint64_t kWritebackStep = 8u << 20;

    fsys::path target_;
    fsys::path temp_;
    int fd_ = -1;
    uint32_t sectors_;
    uint32_t written_ = 0;
    uint64_t flushed_ = 0;
};

} // namespace

DriveInfo ImageDevice::info() const
{
    DriveInfo i;
    i.name = "Image";
    i.vendor = "Pyrovane";
    i.product = "Image Writer";
    i.revision = "1.00";
    {
        std::lock_guard lock(lock_);
        i.path = target_.string();
    }
    i.recorder = true;
    i.imageDevice = true;
    return i;
}

ImageDevice::~ImageDevice() = default;

void ImageDevice::setTarget(fsys::path target)
{
    std::lock_guard lock(lock_);
    if (target != target_)
        image_.reset();
    target_ = std::move(target);
}

// Called with lock_ held.
ReadableImage* ImageDevice::image()
{
    if (!image_) {
        std::error_code ec;
        if (target_.empty() || !fsys::exists(target_, ec))
            return nullptr;
        image_ = openReadableImage(target_);
    }
    return image_.get();
}

MediumState ImageDevice::medium()
{
    std::lock_guard lock(lock_);
    if (ReadableImage* read = image())
        return read->medium();
    // A blank medium as large as the free space of the target's folder.
    MediumState m;
    m.present = true;
    m.type = MediumType::DvdPlusR;
    std::error_code ec;
    fsys::path folder = target_.empty() ? fsys::current_path(ec) : target_.parent_path();
    if (folder.empty())
        folder = ".";
    fsys::space_info s = fsys::space(folder, ec);
    m.capacity = ec ? 0 : s.available / fs::kSectorSize;
    return m;
}

std::unique_ptr<fs::SectorSource> ImageDevice::openSectors()
{
    std::lock_guard lock(lock_);
    ReadableImage* read = image();
    return read ? read->openSectors() : nullptr;
}

std::unique_ptr<RawSectorSource> ImageDevice::openRawSectors()
{
    std::lock_guard lock(lock_);
    ReadableImage* read = image();
    return read ? read->openRawSectors() : nullptr;
}

std::vector<uint8_t> ImageDevice::cdTextPacks()
{
    std::lock_guard lock(lock_);
    ReadableImage* read = image();
    return read ? read->cdTextPacks() : std::vector<uint8_t>{};
}

std::unique_ptr<SessionWriter> ImageDevice::beginWrite(const WriteRequest& request)
{
    if (target_.empty())
        throw DeviceError(eeNoImagePath, "no image file was given");
    if (request.start != 0)
        throw DeviceError(eeInvalidArgument, "an image file holds one session");
    // The new image replaces the one read so far.
    {
        std::lock_guard lock(lock_);
        image_.reset();
    }
    return std::make_unique<ImageWriter>(target_, request.sectors);
}

void ImageDevice::erase(bool)
{
    throw DeviceError(eeMediumNotErasable, "an image file cannot be erased");
}

void ImageDevice::closeSession()
{
    throw DeviceError(eeNotSupported, "an image file has no session to close");
}

} // namespace pyrovane::engine::devices
