/*
 * Decodes an audio file whole into an unnamed temporary file and serves the result as a byte
 * source. The decoder's output is written to a descriptor piece by piece; after a good end a
 * TemporaryPcm takes that descriptor over and closes it when the last reader lets go. The cache
 * keeps these sources by path, so a later request for the same path gets the same object.
 */
#include "engine/jobs/decoded_audio.h"

#include "engine/audio/cd_audio_decoder.h"
#include "engine/images/image_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pyrovane::engine::jobs {

namespace {

using images::ImageError;
using images::ImageErrorCode;

// A file without a name in `folder`: O_TMPFILE where the file system has
// it, else a file removed right after it was made.
int unnamedFile(const std::filesystem::path& folder)
{
    // O_TMPFILE takes the folder itself as the path. Whatever makes it fail, the named file is
    // tried next, and errno then tells of that second attempt.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string pattern = (folder / ".pyrovane-pcm-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

class TemporaryPcm final : public images::ByteSource {
public:
    TemporaryPcm(int fd, uint64_t size, std::string name) : fd_(fd), size_(size), name_(std::move(name)) {}
    ~TemporaryPcm() override { ::close(fd_); }
    uint64_t size() const override { return size_; }
    void readAt(uint64_t offset, uint8_t* out, size_t n) override
    {
        // Compared by subtraction, so that offset + n cannot overflow: with size 100 and offset
        // 90, n may be 10 at most.
        if (offset > size_ || n > size_ - offset)
            throw ImageError(ImageErrorCode::OutOfRange, "a read beyond the end of " + name_);
        size_t done = 0;
        while (done < n) {
            // pread leaves the file position alone, so readers that share this source do not
            // disturb each other.
            const ssize_t got = ::pread(fd_, out + done, n - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            // Zero bytes mean the file ended before its recorded size; going on would loop for
            // ever.
            if (got <= 0)
                throw ImageError(ImageErrorCode::Io, "cannot read the decoded audio of " + name_);
            done += size_t(got);
        }
    }
    std::string name() const override { return name_; }

private:
    int fd_;
    uint64_t size_;
    std::string name_;
};

} // namespace

std::shared_ptr<images::ByteSource> decodeAudioFile(const std::filesystem::path& file,
                                                    const std::filesystem::path& folder,
                                                    const std::atomic<bool>* stop)
{
    const int fd = unnamedFile(folder);
    if (fd < 0)
        throw ImageError(ImageErrorCode::Io,
                         "cannot make a temporary file in " + folder.string() + ": " + std::strerror(errno));
    uint64_t written = 0;
    std::string writeError;
    const audio::DecodeResult r = audio::decodeToCdAudio(
        file,
        [&](const uint8_t* data, size_t size) {
            size_t done = 0;
            while (done < size) {
                const ssize_t n = ::write(fd, data + done, size - done);
                if (n < 0 && errno == EINTR)
                    continue;
                // Returning false ends the decoding, and the text kept here tells a failed write
                // from a decoder error below. A write of zero bytes sets no errno, so it counts as
                // a full disk.
                if (n <= 0) {
                    writeError = std::strerror(n < 0 ? errno : ENOSPC);
                    return false;
                }
                done += size_t(n);
            }
            written += size;
            return true;
        },
        stop);
    if (!r.ok()) {
        ::close(fd);
        if (!writeError.empty())
            throw ImageError(ImageErrorCode::Io, "cannot keep the decoded audio of " + file.filename().string() + ": " + writeError);
        throw ImageError(ImageErrorCode::Io, r.error.text);
    }
    return std::make_shared<TemporaryPcm>(fd, written, file.filename().string());
}

std::shared_ptr<images::ByteSource> DecodedAudioCache::open(const std::filesystem::path& file)
{
    // Held through the decoding, so two threads asking for one file cannot both decode it;
    // requests for other files wait as well.
    std::lock_guard lock(lock_);
    auto it = decoded_.find(file);
    if (it != decoded_.end())
        return it->second;
    auto source = decodeAudioFile(file, folder_);
    decoded_.emplace(file, source);
    return source;
}

images::ImageOpenOptions DecodedAudioCache::imageOptions(bool allowFilesOutsideFolder)
{
    images::ImageOpenOptions o;
    o.allowFilesOutsideSheetFolder = allowFilesOutsideFolder;
    // The callback holds a bare pointer to this cache, which must outlive the options and their
    // users.
    o.openDecodedAudio = [this](const std::filesystem::path& p, images::CueFileType) { return open(p); };
    return o;
}

} // namespace pyrovane::engine::jobs
