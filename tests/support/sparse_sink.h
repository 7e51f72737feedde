#pragma once

// A sector sink into an image file that leaves sectors of zeros as holes, so
// images holding huge empty files stay small on the shared disk.

#include "engine/fs/fs_error.h"
#include "engine/fs/image_layout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace pyrovane::test {

class SparseFileSink : public fs::SectorSink {
public:
    // Writes from byte `offset` of the file on; `keep` leaves what the file
    // already holds, `sparse` skips sectors of zeros.
    SparseFileSink(const std::filesystem::path& file, uint64_t offset, bool keep, bool sparse) : sparse_(sparse)
    {
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (keep ? 0 : O_TRUNC), 0644);
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + file.string());
        pos_ = offset;
    }
    ~SparseFileSink() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SparseFileSink(const SparseFileSink&) = delete;
    SparseFileSink& operator=(const SparseFileSink&) = delete;

    void write(const uint8_t* data, uint32_t count) override
    {
        static const uint8_t zeros[fs::kSectorSize] = {};
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* sector = data + size_t{k} * fs::kSectorSize;
            if (!sparse_ || std::memcmp(sector, zeros, fs::kSectorSize) != 0)
                if (::pwrite(fd_, sector, fs::kSectorSize, static_cast<off_t>(pos_)) != fs::kSectorSize)
                    throw fs::FsError(fs::errWriteFailed, "short write");
            pos_ += fs::kSectorSize;
        }
    }
    // Gives the file its full length (holes at the end included).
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

} // namespace pyrovane::test
