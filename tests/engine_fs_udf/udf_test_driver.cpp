#include "udf_test_driver.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace pyrovane::test {

namespace {

class SparseFileSink : public fs::SectorSink {
public:
    SparseFileSink(const std::filesystem::path& file, uint64_t offset, bool keep, bool sparse) : sparse_(sparse)
    {
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | (keep ? 0 : O_TRUNC), 0644);
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + file.string());
        pos_ = offset;
    }
    ~SparseFileSink() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void write(const uint8_t* data, uint32_t count) override
    {
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* sector = data + size_t{k} * fs::kSectorSize;
            static const uint8_t zeros[fs::kSectorSize] = {};
            if (!sparse_ || std::memcmp(sector, zeros, fs::kSectorSize) != 0)
                if (::pwrite(fd_, sector, fs::kSectorSize, static_cast<off_t>(pos_)) != fs::kSectorSize)
                    throw fs::FsError(fs::errWriteFailed, "short write");
            pos_ += fs::kSectorSize;
        }
    }
    void finish()
    {
        if (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0)
            throw fs::FsError(fs::errWriteFailed, "truncate failed");
    }

private:
    int fd_ = -1;
    uint64_t pos_ = 0;
    bool sparse_;
};

} // namespace

BuiltImage buildUdfImage(fs::Project& project, const fs::BuildOptions& options, const std::filesystem::path& image,
                         bool append, bool headCopy)
{
    fs::ImageBuilder builder(project, options);
    builder.prepare();
    {
        SparseFileSink sink(image, uint64_t{options.sessionStart} * fs::kSectorSize, append, true);
        builder.write(sink);
        sink.finish();
    }
    if (headCopy) {
        // The head replaces sectors 0..271 as a whole, zeros included.
        SparseFileSink head(image, 0, true, false);
        builder.writeHead(head);
    }
    return BuiltImage{options.sessionStart, builder.layout().end()};
}

} // namespace pyrovane::test
