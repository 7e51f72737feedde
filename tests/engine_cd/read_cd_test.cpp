// The READ CD command that whole sectors of real drives are read with, as
// MMC lays it out; a file that is no drive gives no source. (Reads from a
// drive need one, so they do not run here.)

#include "engine/devices/read_cd.h"
#include "tests/support/temp_dir.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

using engine::devices::readCdCommand;

TEST(ReadCd, CommandAsksForWholeSectorsOfAnyTypeWithRawSubchannelOnRequest)
{
    struct Row {
        uint32_t lba, count;
        bool subchannel;
        std::array<uint8_t, 12> cdb;
    };
    const std::vector<Row> rows{
        {0, 1, false, {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0xF8, 0, 0}},
        {0x12345678, 26, false, {0xBE, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 26, 0xF8, 0, 0}},
        {359999, 0x010203, true, {0xBE, 0, 0x00, 0x05, 0x7E, 0x3F, 0x01, 0x02, 0x03, 0xF8, 0x01, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.lba);
        EXPECT_EQ(readCdCommand(r.lba, r.count, r.subchannel), r.cdb);
    }
    // A transfer of the most sectors one command asks for stays within 64 KiB.
    EXPECT_LE(engine::devices::kReadCdSectors * (2352 + 96), 65536u);
}

TEST(ReadCd, AFileThatIsNoDriveGivesNoSource)
{
    TempDir dir("pyrovane-readcd");
    writeFile(dir / "not-a-drive", std::string(2352 * 4, 'x'));
    EXPECT_EQ(engine::devices::openReadCdSource((dir / "not-a-drive").string()), nullptr);
    EXPECT_EQ(engine::devices::openReadCdSource((dir / "missing").string()), nullptr);
}

} // namespace
} // namespace pyrovane::test
