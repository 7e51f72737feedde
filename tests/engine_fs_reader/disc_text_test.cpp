// Name and time decoding: the rules that keep names from leaving their folder.

#include "engine/fs/reader/disc_text.h"

#include <gtest/gtest.h>

using namespace pyrovane::fs::reader;

TEST(DiscText, NamesNeverCarrySeparatorsOrDotNames)
{
    // The dot rule applies to a whole name only: "..\\..\\etc" just loses its separators and "..."
    // stays. The NUL case passes its length, since a plain literal would end at the NUL.
    struct Row {
        std::string in, out;
    } rows[] = {
        {"plain.txt", "plain.txt"}, {"..", "_.."},       {".", "_."},
        {"", "_"},                  {"a/b", "a_b"},      {"..\\..\\etc", ".._.._etc"},
        {"../x", ".._x"},           {std::string("nul\0x", 5), "nul_x"},
        {"...", "..."},             {"tab\there", "tab_here"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(safeName(r.in), r.out) << r.in;
}

TEST(DiscText, SixteenBitNamesDecodeSurrogatesAndRejectLoneHalves)
{
    // The halves combine as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone half becomes U+FFFD
    // without swallowing the next character, and an odd last byte is dropped.
    const uint8_t pair[] = {0xD8, 0x3D, 0xDE, 0x00, 0x00, 'a'}; // U+1F600, 'a'
    EXPECT_EQ(utf16beToUtf8(pair, sizeof pair), "\xF0\x9F\x98\x80" "a");
    const uint8_t lone[] = {0xDC, 0x00, 0x00, 'b'};
    EXPECT_EQ(utf16beToUtf8(lone, sizeof lone), "\xEF\xBF\xBD" "b");
    const uint8_t odd[] = {0x00, 'c', 0x00};
    EXPECT_EQ(utf16beToUtf8(odd, sizeof odd), "c");

    // The first byte selects the width: 8 for one byte per character, 16 for two. Another value
    // yields an empty name.
    const uint8_t cs8[] = {8, 'A', 0xE9};
    EXPECT_EQ(cs0ToUtf8(cs8, sizeof cs8), "A\xC3\xA9");
    const uint8_t cs16[] = {16, 0x04, 0x44, 0x00, 'z'};
    EXPECT_EQ(cs0ToUtf8(cs16, sizeof cs16), "\xD1\x84z");
    const uint8_t unknown[] = {3, 'q'};
    EXPECT_EQ(cs0ToUtf8(unknown, sizeof unknown), "");
    // A dstring's used length larger than its field is clamped, not trusted.
    uint8_t d[8] = {8, 'L', 'A', 'B', 0, 0, 0, 200};
    EXPECT_EQ(dstringToUtf8(d, sizeof d), "LAB");
}

TEST(DiscText, EightBitNamesThatAreNotUtf8AreTakenAsLatin1)
{
    const uint8_t utf8[] = {0xC3, 0xA9};
    EXPECT_EQ(bytesToUtf8(utf8, 2), "\xC3\xA9");
    // One invalid sequence switches the whole name to Latin-1, so both high bytes here are
    // converted singly.
    const uint8_t latin[] = {'c', 0xE9, 0xC3};
    EXPECT_EQ(bytesToUtf8(latin, 3), "c\xC3\xA9\xC3\x83");
    // C0 AF is an overlong spelling of a slash. Refusing it as UTF-8 keeps a separator from
    // appearing through decoding.
    const uint8_t overlong[] = {0xC0, 0xAF};
    EXPECT_EQ(bytesToUtf8(overlong, 2), "\xC3\x80\xC2\xAF");
}

TEST(DiscText, FoldCaseMatchesCapitalsOfCommonScripts)
{
    EXPECT_EQ(foldCase("ReadMe.TXT"), "readme.txt");
    EXPECT_EQ(foldCase("\xC3\x9C\xC3\x89"), "\xC3\xBC\xC3\xA9");             // ÜÉ
    EXPECT_EQ(foldCase("\xD0\xA4\xD0\x81"), "\xD1\x84\xD1\x91");             // ФЁ
    EXPECT_EQ(foldCase("\xCE\xA3"), "\xCF\x83");                             // Σ
    EXPECT_EQ(foldCase("\xC5\x81"), "\xC5\x82");                             // Ł
    // Adding 0x20, as for the letters around it, would turn this sign into the division sign.
    EXPECT_EQ(foldCase("\xC3\x97"), "\xC3\x97");                             // × has no small form
    EXPECT_EQ(foldCase("\xE2\x82\xAC"), "\xE2\x82\xAC");                     // €
}

TEST(DiscText, CivilTimesHonourTheZoneAndRejectNonsense)
{
    // 2020-09-13 17:56:40 at +05:30 is 12:26:40 UTC.
    auto t = civilTime(2020, 9, 13, 17, 56, 40, 0, 330);
    EXPECT_EQ(t.seconds, 1600000000);
    EXPECT_EQ(t.utcOffsetMinutes, 330);
    // 19:00 at five hours west is midnight UTC, so day, month and year all roll over.
    auto west = civilTime(1999, 12, 31, 19, 0, 0, 500, -300);
    EXPECT_EQ(west.seconds, 946684800); // 2000-01-01 00:00 UTC
    EXPECT_EQ(west.nanoseconds, 500);
    // Times before 1970 are valid, so -1 is no error mark; rejected input yields a default
    // FileTime instead.
    EXPECT_EQ(civilTime(1969, 12, 31, 23, 59, 59, 0, 0).seconds, -1);
    for (auto bad : {civilTime(2020, 13, 1, 0, 0, 0, 0, 0), civilTime(2020, 0, 1, 0, 0, 0, 0, 0),
                     civilTime(2020, 1, 1, 24, 0, 0, 0, 0), civilTime(2020, 1, 1, 0, 0, 0, 0, 2000)})
        EXPECT_EQ(bad, pyrovane::fs::FileTime{});
}
