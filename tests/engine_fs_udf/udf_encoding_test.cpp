/*
 * Checks the small encoders from which UDF structures are put together, comparing their output
 * byte by byte with values worked out by hand. Text becomes a form id followed by 8-bit or 16-bit
 * characters, and the fixed-width string fields build on that form. The tag test first pins the
 * CRC to a known value and then relies on the same function to judge a finished tag. The tests
 * share no state and need neither an image nor outside programs.
 */
#include "engine/fs/udf/udf_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace pyrovane::fs;
using namespace pyrovane::fs::udf;

TEST(UdfEncoding, Cs0ChoosesTheNarrowestFormAndRefusesBrokenText)
{
    struct Case {
        const char* utf8;
        std::optional<std::string> expected;
    };
    // Lengths are given because some results contain zero bytes. "\x08" stands apart from "abc"
    // because a hex escape takes in every hex digit that follows it.
    const std::vector<Case> cases = {
        {"", std::string()},
        {"abc", std::string("\x08" "abc", 4)},
        {"K\xC3\xB6ln", std::string("\x08K\xF6ln", 5)},                                  // U+00F6 stays 8-bit
        {"\xC3\xBF", std::string("\x08\xFF", 2)},                                         // U+00FF, the last narrow one
        {"a\xC4\x80", std::string("\x10\x00" "a\x01\x00", 5)},                            // U+0100 needs 16 bits, big-endian
        {"\xE6\x97\xA5", std::string("\x10\x65\xE5", 3)},                                 // U+65E5
        {"\xF0\x9F\x8E\xB5", std::string("\x10\xD8\x3C\xDF\xB5", 5)},                     // beyond the BMP: a surrogate pair
        {"\xC3", std::nullopt},                                                           // truncated sequence
        {"\xC0\xAF", std::nullopt},                                                       // overlong "/"
        {"\xED\xA0\x80", std::nullopt},                                                   // a lone surrogate
        {"\xF4\x90\x80\x80", std::nullopt},                                               // beyond U+10FFFF
        {"\x80", std::nullopt},                                                           // stray continuation byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeCs0(c.utf8), c.expected) << "input: " << c.utf8;
    // This case stays outside the table, where a plain C string would end at the zero and test
    // only "a".
    EXPECT_EQ(encodeCs0(std::string("a\0b", 3)), std::nullopt);
}

TEST(UdfEncoding, DstringCutsAtCharacterBoundariesAndRecordsItsLength)
{
    uint8_t field[32];
    putDstring(field, sizeof field, "LABEL");
    EXPECT_EQ(field[0], 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field + 1), 5), "LABEL");
    // The last byte counts the form id and the characters: 1 + 5.
    EXPECT_EQ(field[31], 6);

    // 40 narrow characters: 30 fit (compression id + 30 + length byte).
    putDstring(field, sizeof field, std::string(40, 'x'));
    EXPECT_EQ(field[31], 31);
    EXPECT_EQ(field[30], 'x');

    // 16-bit text: 15 units fit; a surrogate pair is never split.
    std::string wide;
    // Fourteen units and a pair make 16, one more than fits. Cutting before the pair leaves byte
    // 29 unused, and it must be cleared, as the previous call left an 'x' there.
    for (int i = 0; i < 14; ++i)
        wide += "\xE6\x97\xA5";
    wide += "\xF0\x9F\x8E\xB5";
    putDstring(field, sizeof field, wide);
    EXPECT_EQ(field[0], 16);
    EXPECT_EQ(field[31], 1 + 14 * 2);
    EXPECT_EQ(field[29], 0);
}

TEST(UdfEncoding, TagChecksumAndCrc)
{
    // CRC-ITU-T with initial value 0 of "123456789".
    const char* check = "123456789";
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);

    std::vector<uint8_t> d(64, 0);
    for (size_t i = 16; i < d.size(); ++i)
        d[i] = static_cast<uint8_t>(i * 7);
    // The CRC covers what follows the 16-byte tag, 64 - 16 = 48 bytes. The location is
    // little-endian, so byte 12 is 4 and byte 15 is 1.
    finishTag(d.data(), 257, 3, 0x01020304, d.size());
    EXPECT_EQ(d[0] | d[1] << 8, 257);
    EXPECT_EQ(d[2] | d[3] << 8, 3);
    EXPECT_EQ(d[10] | d[11] << 8, 48);
    EXPECT_EQ(d[8] | d[9] << 8, crc16(d.data() + 16, 48));
    EXPECT_EQ(d[12], 4);
    EXPECT_EQ(d[15], 1);
    // Byte 4 is the sum of the other 15 tag bytes modulo 256, so it depends on the CRC already
    // being in place.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = static_cast<uint8_t>(sum + d[i]);
    EXPECT_EQ(d[4], sum);
}

TEST(UdfEncoding, TimestampsKeepTheLocalTimeAndItsZone)
{
    struct Case {
        FileTime time;
        uint16_t typeAndZone;
        int year, month, day, hour, minute, second, centi, hundredsOfMicro, micro;
    };
    // 2024-02-29 23:30:15.123456789 UTC
    const int64_t t = 1709249415;
    // The top four bits, 1, mean local time; the lower twelve hold the offset in minutes as a
    // signed number, so -300 becomes 0xED4. The fraction 123456789 splits into 12, 34 and 56, and
    // the last 789 nanoseconds are dropped.
    const std::vector<Case> cases = {
        {{t, 123456789, 0}, 0x1000, 2024, 2, 29, 23, 30, 15, 12, 34, 56},
        {{t, 0, 60}, 0x1000 | 60, 2024, 3, 1, 0, 30, 15, 0, 0, 0},                  // east: next day
        {{t, 0, -300}, 0x1000 | (static_cast<uint16_t>(-300) & 0xFFF), 2024, 2, 29, 18, 30, 15, 0, 0, 0},
        {{-62167219200 - 86400, 0, 0}, 0x1000, 1, 1, 1, 0, 0, 0, 0, 0, 0},         // before year 1: clamped
    };
    for (const auto& c : cases) {
        uint8_t p[12] = {};
        putTimestamp(p, c.time);
        EXPECT_EQ(p[0] | p[1] << 8, c.typeAndZone);
        EXPECT_EQ(p[2] | p[3] << 8, c.year);
        EXPECT_EQ(p[4], c.month);
        EXPECT_EQ(p[5], c.day);
        EXPECT_EQ(p[6], c.hour);
        EXPECT_EQ(p[7], c.minute);
        EXPECT_EQ(p[8], c.second);
        EXPECT_EQ(p[9], c.centi);
        EXPECT_EQ(p[10], c.hundredsOfMicro);
        EXPECT_EQ(p[11], c.micro);
    }
}
