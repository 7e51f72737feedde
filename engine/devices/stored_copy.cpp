/*
 * Lets the kernel move the bytes, then writes zeros for what the source could not supply. The
 * count in done carries over from the first loop to the second, so the zeros begin exactly where
 * the copied bytes stop.
 */
#include "engine/devices/stored_copy.h"

#include "engine/fs/fs_error.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace pyrovane::engine::devices {

bool copyStored(const StoredSectors& from, int to, int64_t toOffset, uint64_t bytes)
{
    loff_t in = static_cast<loff_t>(from.offset);
    loff_t out = toOffset;
    uint64_t done = 0;
    auto fail = [](int error) {
        throw fs::FsError(fs::errWriteFailed, std::string("cannot write: ") + std::strerror(error));
    };
    while (done < bytes) {
        // A null output offset makes the kernel use and advance the target's own position.
        const ssize_t n = ::copy_file_range(from.fd, &in, to, toOffset >= 0 ? &out : nullptr, bytes - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            // These errors mean a refused method only while nothing is copied; later they throw,
            // because a caller starting over would write the copied bytes twice at an advanced
            // position.
            if (done == 0 && (error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP))
                return false;
            fail(error);
        }
        if (n == 0)
            break; // the source file ends: the rest was never written and reads as zeros
        done += static_cast<uint64_t>(n);
    }
    if (done < bytes) {
        const std::vector<uint8_t> zeros(1 << 16, 0);
        while (done < bytes) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(zeros.size(), bytes - done));
            const ssize_t n = toOffset >= 0 ? ::pwrite(to, zeros.data(), want, out) : ::write(to, zeros.data(), want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(n < 0 ? errno : ENOSPC);
            done += static_cast<uint64_t>(n);
            out += n;
        }
    }
    return true;
}

} // namespace pyrovane::engine::devices
