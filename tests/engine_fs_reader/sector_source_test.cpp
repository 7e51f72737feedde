// Image files as sector sources.

#include "engine/fs/fs_error.h"
#include "engine/fs/reader/memory_source.h"
#include "engine/fs/sector_source.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace pyrovane::fs;

// Each byte holds its sector's index plus one, so a value tells which sector it came from: 1, 2
// and, in the 100-byte tail, 3. The buffer starts as 0xEE, so byte 4096 keeping that value shows
// that a two-sector read writes exactly 4096 bytes.
TEST(SectorSource, ImageFileReadsWholeSectorsOnly)
{
    pyrovane::test::TempDir dir;
    std::string bytes(2 * 2048 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i / 2048 + 1);
    pyrovane::test::writeFile(dir / "img.iso", bytes);
    auto source = openImageFile(dir / "img.iso");
    // The cut-off tail is not a sector anyone can trust.
    EXPECT_EQ(source->sectorCount(), 2u);
    std::vector<uint8_t> out(3 * 2048, 0xEE);
    ASSERT_TRUE(source->read(0, 2, out.data()));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2047], 1);
    EXPECT_EQ(out[2048], 2);
    EXPECT_EQ(out[4095], 2);
    EXPECT_EQ(out[4096], 0xEE);
    struct Row {
        uint64_t lba;
        uint32_t count;
    } beyond[] = {{2, 1}, {1, 2}, {0, 3}, {~0ull, 1}, {1, 0xFFFFFFFF}};
    // {1, 2} and {0, 3} start inside the image but end one sector past it. The last two rows test
    // overflow: ~0 + 1 wraps to 0 in 64 bits, and 1 + 0xFFFFFFFF does so in 32.
    for (const Row& r : beyond)
        EXPECT_FALSE(source->read(r.lba, r.count, out.data())) << r.lba << "+" << r.count;
}

TEST(SectorSource, MissingOrUnusableImageFilesAreErrors)
{
    pyrovane::test::TempDir dir;
    for (const auto& path : {dir / "missing.iso", dir.path()}) {
        try {
            openImageFile(path);
            ADD_FAILURE() << path << " opened";
        } catch (const FsError& e) {
            EXPECT_EQ(e.code(), errSourceMissing);
        }
    }
}

TEST(SectorSource, MemorySourcePadsItsLastSector)
{
    // 2058 bytes leave ten in the second sector, at 0 to 9. Byte 10 must be overwritten with zero,
    // not left at 0xEE.
    std::vector<uint8_t> bytes(2048 + 10, 7);
    MemorySectorSource source(bytes);
    EXPECT_EQ(source.sectorCount(), 2u);
    std::vector<uint8_t> out(2048, 0xEE);
    ASSERT_TRUE(source.read(1, 1, out.data()));
    EXPECT_EQ(out[9], 7);
    EXPECT_EQ(out[10], 0);
    EXPECT_FALSE(source.read(2, 1, out.data()));
    EXPECT_FALSE(source.read(1, 0xFFFFFFFF, out.data()));
}
