// libFuzzer entry for the file-system reader.
//
// Input: a little-endian 32-bit sector count (0 taken as 1) followed by
// records of a 32-bit sector number and up to 2048 bytes of that sector;
// sectors no record names read as zeros. A sparse form keeps inputs small
// while UDF's anchor sits at sector 256 and a claimed medium may be as large
// as 8 TB: the reader's budget, not the input's form, has to keep a walk of
// it short.
//
// Every name space is listed, walked both ways (failing at the first bad
// entry and reporting bad entries) and every file read (its first 64 KiB).
// FsError is the reader's way to refuse input; anything else, a sanitizer
// report, a hang or a huge allocation is a finding.

#include "engine/fs/fs_error.h"
#include "engine/fs/volume_reader.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

using namespace pyrovane::fs;

class SparseSource final : public SectorSource {
public:
    SparseSource(const uint8_t* data, size_t size)
    {
        uint32_t count = uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) |
                         (uint32_t(data[3]) << 24);
        sectors_ = count ? count : 1;
        for (size_t at = 4; at + 4 < size; at += 4 + 2048) {
            uint32_t sector = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at + 2]) << 16) |
                              (uint32_t(data[at + 3]) << 24);
            std::vector<uint8_t>& s = map_[sector % sectors_];
            s.assign(2048, 0);
            std::memcpy(s.data(), data + at + 4, std::min<size_t>(2048, size - at - 4));
        }
    }

    uint64_t sectorCount() const override { return sectors_; }

    bool read(uint64_t lba, uint32_t count, uint8_t* out) override
    {
        if (lba > sectors_ || count > sectors_ - lba)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            auto it = map_.find(lba + i);
            if (it == map_.end())
                std::memset(out + size_t(i) * 2048, 0, 2048);
            else
                std::memcpy(out + size_t(i) * 2048, it->second.data(), 2048);
        }
        return true;
    }

private:
    uint64_t sectors_ = 1;
    std::map<uint64_t, std::vector<uint8_t>> map_;
};

struct Enough {};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    SparseSource source(data, size);
    try {
        VolumeReader reader(source);
        for (VolumeKind k : {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660}) {
            if (!reader.has(k))
                continue;
            reader.use(k);
            for (BadEntries mode : {BadEntries::Fail, BadEntries::Report}) {
                try {
                    reader.list("\\");
                    for (const TreeEntry& t : reader.listTree(mode)) {
                        if (t.entry.name.find_first_of("/\\") != std::string::npos || t.entry.name == "." ||
                            t.entry.name == ".." || t.entry.name.empty())
                            __builtin_trap();
                        if (mode == BadEntries::Fail && !t.entry.error.empty())
                            __builtin_trap();
                        if (t.entry.isDir || !t.entry.error.empty())
                            continue;
                        size_t got = 0;
                        try {
                            reader.readFile(t.entry, [&](const uint8_t*, size_t n) {
                                got += n;
                                if (got >= 65536)
                                    throw Enough{};
                            });
                        } catch (const Enough&) {
                        }
                    }
                } catch (const FsError&) {
                }
            }
        }
    } catch (const FsError&) {
    }
    return 0;
}
