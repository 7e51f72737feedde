/*
 * Makes image files through a session writer and presents an existing image file as the medium of
 * a drive. A write goes from beginWrite() to an ImageWriter, which counts the sectors it takes and
 * gives the file its final name in finish() once the count equals the one it was opened for.
 * Reading goes through image(), which opens the target on demand; the functions that give out a
 * medium, sector sources or CD-Text call it with lock_ held. The open image is shared state:
 * setTarget() drops it when the path changes, and beginWrite() drops it before a new one is made.
 */
#include "engine/devices/image_device.h"

#include "engine/devices/stored_copy.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/replacing_file.h"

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
    // target_ copies the path for later error texts before the parameter is moved into the file.
    ImageWriter(fsys::path target, uint32_t sectors) : target_(target), sectors_(sectors)
    {
        // Failures to create the file leave here as DeviceError, whereas claim() reports through
        // fs::FsError while data is coming in.
        try {
            file_ = std::make_unique<fs::ReplacingFile>(std::move(target));
        } catch (const fs::FsError& e) {
            throw DeviceError(eeWriteFailed, e.what());
        }
        ::fchmod(file_->fd(), 0644);
    }
    ~ImageWriter() override { abandon(); }

    void write(const uint8_t* data, uint32_t count) override
    {
        claim(count);
        file_->write(data, size_t{count} * fs::kSectorSize);
        written_ += count;
        startWriteback(false);
    }
    bool writeStored(const StoredSectors& from, uint32_t count) override
    {
        claim(count);
        // written_ advances only after the copy succeeded, so a false return leaves the sector
        // count where it was.
        if (!copyStored(from, file_->fd(), -1, uint64_t{count} * fs::kSectorSize))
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
        if (!file_)
            throw DeviceError(eeWriteFailed, "the image is already closed");
        if (written_ != sectors_) {
            abandon();
            throw DeviceError(eeWriteFailed, "the image ended before all its sectors were written");
        }
        startWriteback(true);
        // Taking the file out of the member closes the writer whatever follows: if the sync or the
        // commit throws, the local pointer still destroys the file, and another finish() reports
        // the image as already closed.
        std::unique_ptr<fs::ReplacingFile> file = std::move(file_);
        if (::fdatasync(file->fd()) != 0)
            throw DeviceError(eeWriteFailed,
                              "cannot write the image " + target_.string() + ": " + std::strerror(errno));
        try {
            file->commit();
        } catch (const fs::FsError& e) {
            throw DeviceError(eeWriteFailed, e.what());
        }
    }
    void abandon() noexcept override { file_.reset(); }

private:
    void claim(uint32_t count) const
    {
        // The sum is made in 64 bits. In 32 bits, 4294967290 sectors written plus 10 more would
        // wrap to 4 and pass the test.
        if (!file_ || uint64_t{written_} + count > sectors_)
            throw fs::FsError(fs::errWriteFailed, "more sectors than the image was opened for");
    }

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
        // With sectors of 2048 bytes the step is 4096 sectors: at 4000 nothing happens, at 4100
        // the range of all 4100 is started and flushed_ moves to its end. With `all` set, a
        // shorter tail goes too, but an empty one does not.
        if (end - flushed_ < kWritebackStep && !(all && end > flushed_))
            return;
        ::sync_file_range(file_->fd(), static_cast<off_t>(flushed_), static_cast<off_t>(end - flushed_),
                          SYNC_FILE_RANGE_WRITE);
        flushed_ = end;
    }

    static constexpr uint64_t kWritebackStep = 8u << 20;

    fsys::path target_;
    std::unique_ptr<fs::ReplacingFile> file_;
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

void ImageDevice::setAudioDecoder(AudioDecoder decoder)
{
    std::lock_guard lock(lock_);
    decoder_ = std::move(decoder);
}

void ImageDevice::setTarget(fsys::path target)
{
    std::lock_guard lock(lock_);
    // Setting the same path again keeps the open image and its state.
    if (target != target_)
        image_.reset();
    target_ = std::move(target);
}

// Called with lock_ held.
ReadableImage* ImageDevice::image()
{
    if (!image_) {
        std::error_code ec;
        // A missing file is not remembered, so the next call looks again. The error_code form
        // makes a failed lookup count as missing instead of throwing.
        if (target_.empty() || !fsys::exists(target_, ec))
            return nullptr;
        images::ImageOpenOptions options;
        // The lambda holds its own copy of the decoder, so a later setAudioDecoder() has no effect
        // on an image already open.
        if (decoder_)
            options.openDecodedAudio = [decoder = decoder_](const fsys::path& file, images::CueFileType) {
                return decoder(file);
            };
        image_ = openReadableImage(target_, options);
    }
    return image_.get();
}

std::optional<uint64_t> ImageDevice::folderFreeBytes(const fsys::path& folder)
{
    std::error_code ec;
    const fsys::space_info s = fsys::space(folder, ec);
    if (ec || s.available == static_cast<std::uintmax_t>(-1))
        return std::nullopt;
    return static_cast<uint64_t>(s.available);
}

std::optional<uint64_t> ImageDevice::roomSectors() const
{
    fsys::path folder;
    {
        std::lock_guard lock(lock_);
        // Only the path is read under the lock; the replaceable freeBytes function runs without
        // it.
        folder = target_.parent_path();
    }
    // A bare name such as "image.iso" has an empty parent path and means the working folder.
    if (folder.empty())
        folder = ".";
    const std::optional<uint64_t> bytes = freeBytes ? freeBytes(folder) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    return *bytes / fs::kSectorSize;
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
    // A folder that cannot be asked gives capacity 0, while the medium still counts as present.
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
