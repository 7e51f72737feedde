#include "engine/fs/reader/medium.h"

#include "engine/fs/fs_error.h"

namespace pyrovane::fs::reader {

void corrupt(const std::string& what)
{
    throw FsError(errCorruptImage, "Corrupt file system: " + what);
}

void Medium::requireSectors(uint64_t lba, uint64_t count, const char* what) const
{
    if (lba > sectors_ || count > sectors_ - lba)
        corrupt(std::string(what) + " lies beyond the end of the medium");
}

void Medium::requireExtent(uint64_t lba, uint64_t length, const char* what) const
{
    requireSectors(lba, (length + 2047) / 2048, what);
}

void Medium::read(uint64_t lba, uint32_t count, uint8_t* out, const char* what)
{
    requireSectors(lba, count, what);
    if (!source_.read(lba, count, out))
        throw FsError(errUnreadableSector,
                      "Cannot read sector " + std::to_string(lba) + " (" + what + ")");
}

std::vector<uint8_t> Medium::read(uint64_t lba, uint32_t count, const char* what)
{
    requireSectors(lba, count, what);
    std::vector<uint8_t> out(size_t(count) * 2048);
    read(lba, count, out.data(), what);
    return out;
}

std::vector<uint8_t> Medium::tryRead(uint64_t lba, uint32_t count)
{
    if (lba > sectors_ || count > sectors_ - lba)
        return {};
    std::vector<uint8_t> out(size_t(count) * 2048);
    if (!source_.read(lba, count, out.data()))
        return {};
    return out;
}

} // namespace pyrovane::fs::reader
