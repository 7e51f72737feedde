// The ECMA-130 sector codec against sectors written by vcdimager, read by
// bchunk, cd-info and isoinfo, and its error correction against damage.

#include "engine/images/cd_sector.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/msf.h"
#include "tests/engine_images/fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace pyrovane::images;
using namespace imagetest;
namespace fs = std::filesystem;

// vcdimager writes a Video CD: mode 2 form 1 sectors for its file system and
// form 2 sectors for the MPEG stream, EDC and ECC computed by that program.
// Every sector rebuilt from its header, subheader and user data must come out
// byte for byte as vcdimager wrote it.
TEST(CdSector, Mode2SectorsEqualThoseVcdimagerWrites)
{
    pyrovane::test::TempDir dir;
    ASSERT_EQ(run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=352x240:rate=29.97", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100", "-t", "1", "-target", "ntsc-vcd", (dir / "a.mpg").string()}),
              0);
    std::string out;
    ASSERT_EQ(run({"vcdimager", "--bin-file=" + (dir / "v.bin").string(), "--cue-file=" + (dir / "v.cue").string(),
                   (dir / "a.mpg").string()},
                  &out),
              0)
        << out;
    const Bytes bin = load(dir / "v.bin");
    ASSERT_EQ(bin.size() % kRawSectorSize, 0u);
    int form1 = 0, form2 = 0;
    for (size_t i = 0; i < bin.size() / kRawSectorSize; ++i) {
        const uint8_t* s = bin.data() + i * kRawSectorSize;
        const SectorCheck c = checkSector(s);
        ASSERT_TRUE(c.headerValid) << i;
        ASSERT_TRUE(c.edcOk) << i;
        uint8_t rebuilt[kRawSectorSize];
        if (c.kind == SectorKind::Mode2Form1) {
            ++form1;
            encodeMode2Form1(c.lba, s + 16, s + 24, rebuilt);
            EXPECT_TRUE(eccConsistent(s, true)) << i;
        } else {
            ASSERT_EQ(c.kind, SectorKind::Mode2Form2) << i;
            ++form2;
            encodeMode2Form2(c.lba, s + 16, s + 24, rebuilt);
        }
        ASSERT_EQ(std::memcmp(rebuilt, s, kRawSectorSize), 0) << "sector " << i;
    }
    EXPECT_GT(form1, 100);
    EXPECT_GT(form2, 100);
}

// A mode 1 BIN of a genisoimage image: bchunk extracts the image unchanged,
// cd-info sees one data track of the right length and the ISO 9660 volume,
// isoinfo reads the extracted image.
TEST(CdSector, Mode1BinOfAnIsoIsReadByIndependentTools)
{
    pyrovane::test::TempDir dir;
    const Bytes iso = load(makeIso(dir.path(), "src"));
    save(dir / "disc.bin", mode1Raw(iso, 0));
    Disc disc;
    CdTrack t;
    t.format = TrackFormat::Mode1;
    t.sectorSize = 2352;
    t.pregapStart = -150;
    t.end = int32_t(iso.size() / 2048);
    disc.sessions.push_back({1, {t}});
    std::ofstream(dir / "disc.cue") << writeCueSheet(disc, {"disc.bin", true, ""});

    std::string out;
    ASSERT_EQ(run({"bchunk", (dir / "disc.bin").string(), (dir / "disc.cue").string(), (dir / "out").string()}, &out), 0) << out;
    EXPECT_EQ(load(dir / "out01.iso"), iso);

    ASSERT_EQ(run({"cd-info", "--no-cddb", "--no-device-info", "-q", "--cue-file", (dir / "disc.cue").string()}, &out), 0) << out;
    EXPECT_NE(out.find("  1: 00:02:00  000000 data"), std::string::npos) << out;
    EXPECT_NE(out.find("170: " + formatMsf(absoluteMsf(t.end))), std::string::npos) << out;
    EXPECT_NE(out.find("IMGTEST"), std::string::npos) << out;

    ASSERT_EQ(run({"isoinfo", "-d", "-i", (dir / "out01.iso").string()}, &out), 0);
    EXPECT_NE(out.find("Volume id: IMGTEST"), std::string::npos) << out;
}

TEST(CdSector, HeaderCarriesTheAbsoluteTimeInBcd)
{
    struct Row {
        int32_t lba;
        uint8_t m, s, f;
    } rows[] = {{0, 0x00, 0x02, 0x00}, {-150, 0x00, 0x00, 0x00}, {74, 0x00, 0x02, 0x74}, {4350, 0x01, 0x00, 0x00},
                {404849, 0x89, 0x59, 0x74}, {-1000, 0x99, 0x48, 0x50}}; // minutes 90 and up are lead-in addresses
    const Bytes user = pattern(2048, 1);
    for (const Row& r : rows) {
        uint8_t raw[kRawSectorSize];
        encodeMode1(r.lba, user.data(), raw);
        EXPECT_EQ(raw[12], r.m) << r.lba;
        EXPECT_EQ(raw[13], r.s) << r.lba;
        EXPECT_EQ(raw[14], r.f) << r.lba;
        EXPECT_EQ(raw[15], 1);
        const SectorCheck c = checkSector(raw);
        EXPECT_EQ(c.lba, r.lba);
        EXPECT_EQ(c.kind, SectorKind::Mode1);
        EXPECT_TRUE(c.edcOk);
    }
}

TEST(CdSector, CheckTellsTheKindAndWhereTheUserDataIs)
{
    const Bytes user = pattern(2336, 2);
    const uint8_t sub[4] = {1, 2, 0x08, 0};
    uint8_t raw[kRawSectorSize];
    struct Row {
        const char* name;
        SectorKind kind;
        size_t offset, size;
    };
    auto expect = [&](const Row& r) {
        const SectorCheck c = checkSector(raw);
        EXPECT_EQ(c.kind, r.kind) << r.name;
        EXPECT_EQ(c.userOffset, r.offset) << r.name;
        EXPECT_EQ(c.userSize, r.size) << r.name;
        EXPECT_TRUE(c.edcOk) << r.name;
        EXPECT_EQ(c.lba, 1000) << r.name;
    };
    encodeMode1(1000, user.data(), raw);
    expect({"mode 1", SectorKind::Mode1, 16, 2048});
    encodeMode2Form1(1000, sub, user.data(), raw);
    expect({"form 1", SectorKind::Mode2Form1, 24, 2048});
    EXPECT_EQ(raw[18] & 0x20, 0);
    encodeMode2Form2(1000, sub, user.data(), raw);
    expect({"form 2", SectorKind::Mode2Form2, 24, 2324});
    EXPECT_EQ(raw[18] & 0x20, 0x20);
    encodeMode2Formless(1000, user.data(), raw);
    expect({"formless", SectorKind::Mode2Formless, 16, 2336});
    std::memset(raw, 0x55, sizeof raw);
    EXPECT_EQ(checkSector(raw).kind, SectorKind::Audio);
}

// One wrong byte anywhere in the parity region is found by the EDC and put
// right by the P or Q parity; a burst across several bytes of one P column
// is put right by Q; damage beyond what the code carries leaves the sector
// as it was and says so.
TEST(CdSector, RepairPutsBackSingleErrorsAndRefusesWhatItCannot)
{
    const Bytes user = pattern(2048, 3);
    const uint8_t sub[4] = {0, 0, 0x08, 0};
    for (bool mode2 : {false, true}) {
        uint8_t good[kRawSectorSize];
        if (mode2)
            encodeMode2Form1(777, sub, user.data(), good);
        else
            encodeMode1(777, user.data(), good);
        const size_t positions[] = {mode2 ? size_t(16) : size_t(12), 100, 1000, 2063, 2065, 2070, 2076, 2200, 2248, 2351};
        for (size_t at : positions) {
            uint8_t bad[kRawSectorSize];
            std::memcpy(bad, good, sizeof bad);
            bad[at] ^= 0x5A;
            EXPECT_FALSE(eccConsistent(bad, mode2)) << at;
            EXPECT_EQ(repairSector(bad), Repair::Corrected) << "mode2 " << mode2 << " byte " << at;
            EXPECT_EQ(std::memcmp(bad, good, sizeof bad), 0) << at;
        }
        {
            // Three bytes of one P column (86 bytes apart): P gives up on
            // the column, the Q diagonals through them each see one error.
            uint8_t bad[kRawSectorSize];
            std::memcpy(bad, good, sizeof bad);
            for (size_t at : {size_t(12 + 86 * 3 + 10), size_t(12 + 86 * 7 + 10), size_t(12 + 86 * 15 + 10)})
                bad[at] ^= 0xFF;
            EXPECT_FALSE(eccConsistent(bad, mode2));
            EXPECT_EQ(repairSector(bad), Repair::Corrected);
            EXPECT_EQ(std::memcmp(bad, good, sizeof bad), 0);
        }
        {
            uint8_t bad[kRawSectorSize];
            std::memcpy(bad, good, sizeof bad);
            for (size_t i = 200; i < 700; ++i)
                bad[i] ^= uint8_t(i);
            uint8_t before[kRawSectorSize];
            std::memcpy(before, bad, sizeof bad);
            EXPECT_EQ(repairSector(bad), Repair::Uncorrectable);
            EXPECT_EQ(std::memcmp(bad, before, sizeof bad), 0);
        }
        uint8_t intact[kRawSectorSize];
        std::memcpy(intact, good, sizeof intact);
        EXPECT_EQ(repairSector(intact), Repair::Intact);
    }
}

TEST(CdSector, DamagedUserDataFailsTheEdc)
{
    const Bytes user = pattern(2048, 4);
    uint8_t raw[kRawSectorSize];
    encodeMode1(5, user.data(), raw);
    raw[500] ^= 1;
    EXPECT_FALSE(checkSector(raw).edcOk);
    const uint8_t sub[4] = {0, 0, 0, 0};
    encodeMode2Form2(5, sub, pattern(2324, 5).data(), raw);
    raw[1000] ^= 1;
    EXPECT_FALSE(checkSector(raw).edcOk);
}
