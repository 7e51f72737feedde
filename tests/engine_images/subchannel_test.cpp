// Q subchannel frames, the two 96-byte layouts and the frames generated from
// a track table.

#include "engine/images/crc16.h"
#include "engine/images/msf.h"
#include "engine/images/subchannel.h"
#include "tests/engine_images/fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pyrovane::images;

// Checks the builders of the 12-byte Q frame, the converters between the packed and interleaved
// 96-byte layouts, and the generator that derives both P and Q from a track table. The early tests
// pin the CRC and the bytes of single frames. The later ones lean on that: they accept a generated
// frame by qCrcOk and then read its fields. The generator tests share one small disc,
// twoTrackDisc, whose sector numbers are the source of their expected values.
TEST(Subchannel, CrcIsTheCcittPolynomialFromZero)
{
    // The published check value of CRC-16 x^16+x^12+x^5+1 started at zero.
    const char* check = "123456789";
    EXPECT_EQ(crc16Ccitt(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
    // The cast matters: ~0x31C3 is a negative int after promotion and would not equal a 16-bit
    // result.
    EXPECT_EQ(invertedCrc16(reinterpret_cast<const uint8_t*>(check), 9), uint16_t(~0x31C3));
}

TEST(Subchannel, PositionFramesCarryBcdTimesAndAnInvertedCrc)
{
    uint8_t q[12];
    makeQPosition(0x4, 1, 1, 0, 0, q);
    // Control 4 sits in the high nibble and ADR 1 in the low one, giving 0x41. Sector 0 reads
    // 00:02:00 because absolute time runs 150 frames ahead of the sector number.
    const uint8_t expected[10] = {0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    EXPECT_EQ(std::memcmp(q, expected, 10), 0);
    EXPECT_TRUE(qCrcOk(q));
    const uint16_t crc = uint16_t(~crc16Ccitt(q, 10));
    EXPECT_EQ(q[10], crc >> 8);
    EXPECT_EQ(q[11], crc & 0xFF);
    q[5] ^= 1;
    EXPECT_FALSE(qCrcOk(q));

    // 4500 + 525 + 3 frames is 01:07:03, and track 12 must read 0x12 rather than 0x0C. Sector
    // 200000 is absolute frame 200150, or 44:28:50.
    makeQPosition(0x0, 12, 2, 4500 + 75 * 7 + 3, 200000, q);
    EXPECT_EQ(q[1], 0x12);
    EXPECT_EQ(q[2], 0x02);
    EXPECT_EQ(q[3], 0x01);
    EXPECT_EQ(q[4], 0x07);
    EXPECT_EQ(q[5], 0x03);
    const Msf a = absoluteMsf(200000);
    EXPECT_EQ(q[7], toBcd(a.minute));
    EXPECT_EQ(q[8], toBcd(a.second));
    EXPECT_EQ(q[9], toBcd(a.frame));

    makeQLeadOut(0x4, 10, 5000, q);
    EXPECT_EQ(q[1], 0xAA);
    EXPECT_EQ(q[2], 0x01);
    EXPECT_TRUE(qCrcOk(q));
}

TEST(Subchannel, CatalogAndIsrcFramesPackTheirDigits)
{
    uint8_t q[12];
    makeQCatalog(0x0, "1234567890123", 0, q);
    const uint8_t mcn[10] = {0x02, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x30, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(q, mcn, 10), 0);
    EXPECT_TRUE(qCrcOk(q));

    // "US" "SM1" then 7 digits: 6-bit codes (letters from 0x11), two zero
    // bits, BCD digits, four zero bits, then the absolute frame.
    makeQIsrc(0x0, "USSM19912345", 10, q);
    // U, S, S, M and 1 give 0x25, 0x23, 0x23, 0x1D and 0x01. These thirty bits shifted left by two
    // make the four bytes 96 38 DD 04.
    const uint32_t codes[5] = {0x11 + ('U' - 'A'), 0x11 + ('S' - 'A'), 0x11 + ('S' - 'A'), 0x11 + ('M' - 'A'), 1};
    uint32_t bits = 0;
    for (uint32_t c : codes)
        bits = bits << 6 | c;
    bits <<= 2;
    EXPECT_EQ(q[0], 0x03);
    EXPECT_EQ(q[1], uint8_t(bits >> 24));
    EXPECT_EQ(q[2], uint8_t(bits >> 16));
    EXPECT_EQ(q[3], uint8_t(bits >> 8));
    EXPECT_EQ(q[4], uint8_t(bits));
    EXPECT_EQ(q[5], 0x99);
    EXPECT_EQ(q[6], 0x12);
    EXPECT_EQ(q[7], 0x34);
    EXPECT_EQ(q[8], 0x50);
    EXPECT_EQ(q[9], toBcd(absoluteMsf(10).frame));
    EXPECT_TRUE(qCrcOk(q));
}

TEST(Subchannel, LayoutsConvertBothWays)
{
    // Packed, a channel has 12 consecutive bytes; interleaved, byte i holds bit i of all eight
    // channels, from P at 0x80 down to W at 0x01. Hence Q's bit 7 lands in byte 7 as 0x40.
    uint8_t packed[96] = {};
    packed[0] = 0x80;  // P, bit 0
    packed[12] = 0x01; // Q, bit 7
    packed[95] = 0x01; // W, bit 95
    uint8_t interleaved[96];
    interleaveSubchannel(packed, interleaved);
    EXPECT_EQ(interleaved[0], 0x80);
    EXPECT_EQ(interleaved[7], 0x40);
    EXPECT_EQ(interleaved[95], 0x01);
    for (int i = 0; i < 96; ++i)
        if (i != 0 && i != 7 && i != 95) {
            EXPECT_EQ(interleaved[i], 0) << i;
        }
    const imagetest::Bytes random = imagetest::pattern(96, 9);
    uint8_t a[96], b[96];
    interleaveSubchannel(random.data(), a);
    packSubchannel(a, b);
    EXPECT_EQ(std::memcmp(b, random.data(), 96), 0);
}

namespace {

Disc twoTrackDisc()
{
    Disc d;
    d.mcn = "0123456789012";
    CdTrack t1;
    t1.number = 1;
    t1.format = TrackFormat::Audio;
    t1.sectorSize = 2352;
    t1.pregapStart = -150;
    t1.start = 0;
    t1.end = 1000;
    t1.isrc = "GBAYE0000001";
    t1.flags.preEmphasis = true;
    // Copied from track 1, so the ISRC and the pre-emphasis flag have to be cleared below or track
    // 2 would carry them too.
    CdTrack t2 = t1;
    t2.number = 2;
    t2.isrc.clear();
    t2.flags = {};
    t2.format = TrackFormat::Mode1;
    t2.pregapStart = 1000;
    t2.start = 1100;
    t2.indexes = {1500};
    t2.end = 2000;
    d.sessions.push_back({1, {t1, t2}});
    return d;
}

} // namespace

TEST(Subchannel, GeneratedQFollowsTheTrackTable)
{
    const Disc d = twoTrackDisc();
    SubchannelGenerator g(d);
    // Relative time counts down to 0 in a pregap: sector 1000 lies 100 before INDEX 01 at 1100 and
    // shows 99. From INDEX 01 it counts up and INDEX 02 does not restart it, so sector 1500 shows
    // 400.
    struct Row {
        int32_t lba;
        uint8_t adrControl, track, index;
        int32_t relative;
    } rows[] = {
        {-150, 0x11, 0x01, 0x00, 149}, {-1, 0x11, 0x01, 0x00, 0},  {0, 0x11, 0x01, 0x01, 0},    {999, 0x11, 0x01, 0x01, 999},
        {1000, 0x41, 0x02, 0x00, 99},  {1099, 0x41, 0x02, 0x00, 0}, {1100, 0x41, 0x02, 0x01, 0}, {1500, 0x41, 0x02, 0x02, 400},
        {1999, 0x41, 0x02, 0x02, 899}, {2000, 0x41, 0xAA, 0x01, 0}, {2100, 0x41, 0xAA, 0x01, 100},
    };
    for (const Row& r : rows) {
        uint8_t q[12];
        g.q(r.lba, q);
        ASSERT_TRUE(qCrcOk(q)) << r.lba;
        EXPECT_EQ(q[0], r.adrControl) << r.lba;
        EXPECT_EQ(q[1], r.track) << r.lba;
        EXPECT_EQ(q[2], r.index) << r.lba;
        const Msf rel = msfOfFrames(r.relative);
        EXPECT_EQ(q[3], toBcd(rel.minute)) << r.lba;
        EXPECT_EQ(q[4], toBcd(rel.second)) << r.lba;
        EXPECT_EQ(q[5], toBcd(rel.frame)) << r.lba;
        const Msf abs = absoluteMsf(r.lba);
        EXPECT_EQ(q[9], toBcd(abs.frame)) << r.lba;
    }
}

TEST(Subchannel, CatalogAndIsrcComeOnceInEveryHundredSectors)
{
    const Disc d = twoTrackDisc();
    SubchannelGenerator g(d);
    for (int32_t from : {0, 300, 1200}) {
        int mcn = 0, isrc = 0;
        for (int32_t lba = from; lba < from + 100; ++lba) {
            uint8_t q[12];
            g.q(lba, q);
            EXPECT_TRUE(qCrcOk(q));
            mcn += (q[0] & 0x0F) == 2;
            isrc += (q[0] & 0x0F) == 3;
            if ((q[0] & 0x0F) == 2) {
                EXPECT_EQ(q[1], 0x01);
            }
        }
        EXPECT_EQ(mcn, 1) << from;
        EXPECT_EQ(isrc, from < 1000 ? 1 : 0) << from; // track 2 has no ISRC
    }
    // Never in a pregap.
    for (int32_t lba = 1000; lba < 1100; ++lba) {
        uint8_t q[12];
        g.q(lba, q);
        EXPECT_EQ(q[0] & 0x0F, 1) << lba;
    }
}

TEST(Subchannel, PFlagsPausesAndTheLeadOut)
{
    const Disc d = twoTrackDisc();
    SubchannelGenerator g(d);
    EXPECT_TRUE(g.p(-150));
    EXPECT_FALSE(g.p(0));
    EXPECT_FALSE(g.p(949));
    // The 150 sectors reach back past the pregap's start at 1000, so P is already set in the last
    // 50 sectors of track 1.
    EXPECT_TRUE(g.p(950)); // at least 150 sectors before INDEX 01 of track 2
    EXPECT_TRUE(g.p(1099));
    EXPECT_FALSE(g.p(1100));
    EXPECT_FALSE(g.p(2000));
    // P changes within the lead-out: clear at its start, set 150 sectors in and clear again 19
    // sectors later.
    EXPECT_TRUE(g.p(2150));
    EXPECT_FALSE(g.p(2150 + 19));
    uint8_t packed[96], inter[96];
    g.packed(1050, packed);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(packed[i], 0xFF);
    g.interleaved(1050, inter);
    for (int i = 0; i < 96; ++i)
        EXPECT_EQ(inter[i] & 0x80, 0x80);
}
