// The CD-Text pack codec: published packs, round trips, the double-byte
// code, the lead-in limit, damaged packs, and cd-info reading our packs.

#include "engine/images/cd_text.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/image_error.h"
#include "tests/engine_images/fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace pyrovane::images;
using namespace imagetest;

namespace {

CdTextPack pack(std::initializer_list<int> bytes)
{
    CdTextPack p{};
    size_t i = 0;
    for (int b : bytes)
        p[i++] = uint8_t(b);
    return p;
}

CdText sampleText()
{
    CdText t;
    t.disc.title = "Joyful Nights";
    t.disc.performer = "United Cat Orchestra";
    t.entry(1).title = "Song of Joy";
    t.entry(1).performer = "Felix and The Purrs";
    t.entry(1).composer = "Ludwig van Beethoven";
    t.entry(2).title = "Humpty Dumpty";
    t.entry(2).performer = "Catwalk Beauties";
    t.entry(3).title = "Mee Owwww";
    t.entry(3).message = "Ça va très bien, merci";
    return t;
}

} // namespace

// Packs published with their CRCs in the CD-Text description of
// libburnia/libcdio (a size-information group and a TOC pack).
TEST(CdTextPacks, PublishedPacksHaveMatchingCrcs)
{
    const CdTextPack published[] = {
        pack({0x8f, 0x00, 0x2a, 0x00, 0x01, 0x01, 0x03, 0x00, 0x06, 0x05, 0x04, 0x05, 0x07, 0x06, 0x01, 0x02, 0x48, 0x65}),
        pack({0x8f, 0x01, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x03, 0x2c, 0x00, 0x00, 0x00, 0xc0, 0x20}),
        pack({0x8f, 0x02, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x45}),
        pack({0x88, 0x00, 0x23, 0x00, 0x01, 0x0e, 0x00, 0x3f, 0x02, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x00}),
    };
    for (const CdTextPack& p : published) {
        EXPECT_TRUE(packCrcOk(p));
        CdTextPack resealed = p;
        resealed[16] = resealed[17] = 0;
        sealPack(resealed);
        EXPECT_EQ(resealed, p);
    }
    const CdTextDecoded d = decodeCdText({published[0], published[1], published[2]});
    EXPECT_EQ(d.text.language, 0x09);
    EXPECT_EQ(d.crcErrors, 0);
}

// The table-of-contents packs of the published example (14 tracks, lead-out
// 63:02:18): the first pack carries first, last and lead-out, the next ones
// four track starts each, named by their first track.
TEST(CdTextPacks, TocPacksLayTheStartsOutAsPublished)
{
    CdText t;
    t.disc.title = "x";
    t.toc.firstTrack = 1;
    t.toc.lastTrack = 14;
    t.toc.leadOut[0] = 63;
    t.toc.leadOut[1] = 2;
    t.toc.leadOut[2] = 18;
    const int starts[14][3] = {{0, 2, 0},  {4, 11, 25}, {8, 2, 50},  {11, 47, 62}, {15, 0, 0},  {20, 0, 0},  {25, 0, 0},
                               {30, 0, 0}, {35, 0, 0},  {40, 0, 0},  {45, 0, 0},   {50, 0, 0},  {53, 24, 25}, {57, 3, 25}};
    for (const auto& s : starts)
        t.toc.starts.push_back({s[0], s[1], s[2]});
    const auto packs = encodeCdText(t, {1, 14, false});
    std::vector<CdTextPack> toc;
    for (const auto& p : packs)
        if (p[0] == 0x88)
            toc.push_back(p);
    ASSERT_EQ(toc.size(), 5u);
    auto payload = [](const CdTextPack& p) { return std::vector<uint8_t>(p.begin() + 1, p.begin() + 16); };
    // The published packs with our sequence numbers in place of theirs.
    CdTextPack first = pack({0x88, 0x00, 0x23, 0x00, 0x01, 0x0e, 0x00, 0x3f, 0x02, 0x12, 0, 0, 0, 0, 0, 0});
    CdTextPack second = pack({0x88, 0x01, 0x24, 0x00, 0x00, 0x02, 0x00, 0x04, 0x0b, 0x19, 0x08, 0x02, 0x32, 0x0b, 0x2f, 0x3e});
    CdTextPack last = pack({0x88, 0x0d, 0x27, 0x00, 0x35, 0x18, 0x19, 0x39, 0x03, 0x19, 0, 0, 0, 0, 0, 0});
    for (CdTextPack* p : {&first, &second, &last})
        (*p)[2] = 0;
    for (CdTextPack* p : {&toc[0], &toc[1], &toc[4]})
        (*p)[2] = 0;
    EXPECT_EQ(payload(toc[0]), payload(first));
    EXPECT_EQ(payload(toc[1]), payload(second));
    EXPECT_EQ(payload(toc[4]), payload(last));
    EXPECT_EQ(decodeCdText(packs).text.toc, t.toc);
}

TEST(CdTextPacks, TextsComeBackAsTheyWent)
{
    struct Row {
        const char* name;
        CdText text;
        int last;
    };
    std::vector<Row> rows;
    rows.push_back({"sample", sampleText(), 3});
    {
        CdText t;
        t.entry(2).title = std::string(40, 'x') + "end"; // disc and track 1 empty, a text across packs
        rows.push_back({"sparse", t, 2});
    }
    {
        CdText t;
        for (int i = 1; i <= 99; ++i)
            t.entry(i).title = "T" + std::to_string(i);
        t.disc.code = "1234567890123";
        t.entry(7).code = "USRC17607839";
        rows.push_back({"99 tracks", t, 99});
    }
    {
        CdText t;
        t.disc.title = "Album";
        t.discId = "CAT-0042";
        t.genreCode = 0x0005;
        t.genreText = "Baroque";
        t.closedInfo = "not for players";
        t.copyrighted = true;
        t.entry(1).arranger = "Arr";
        t.entry(1).songwriter = "Song";
        rows.push_back({"all kinds", t, 1});
    }
    for (const Row& r : rows) {
        const auto packs = encodeCdText(r.text, {1, r.last, false});
        for (size_t i = 0; i < packs.size(); ++i) {
            EXPECT_TRUE(packCrcOk(packs[i])) << r.name;
            EXPECT_EQ(packs[i][2], i) << r.name << ": sequence numbers run from 0";
        }
        const CdTextDecoded d = decodeCdText(packs);
        EXPECT_EQ(d.crcErrors, 0) << r.name;
        EXPECT_EQ(d.text, r.text) << r.name;
    }
}

TEST(CdTextPacks, PacksNameTrackAndCharacterPositionAndEndWithTheSizeRecord)
{
    CdText t;
    t.disc.title = "ABCDEFGHIJKLMNOPQRST"; // 20 characters: the text spans two packs
    t.entry(1).title = "ab";
    const auto packs = encodeCdText(t, {1, 1, false});
    ASSERT_EQ(packs.size(), 2u + 3u);
    EXPECT_EQ(packs[0][0], 0x80);
    EXPECT_EQ(packs[0][1], 0);
    EXPECT_EQ(packs[0][3], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packs[0].data() + 4), 12), "ABCDEFGHIJKL");
    EXPECT_EQ(packs[1][1], 0);
    EXPECT_EQ(packs[1][3], 12); // 12 characters of this text came before
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packs[1].data() + 4), 12), std::string("MNOPQRST\0ab\0", 12));
    // Size information: ISO 8859-1, tracks 1 to 1, 2 title packs, 3 size
    // packs, last sequence number 4, English.
    EXPECT_EQ(packs[2][0], 0x8F);
    EXPECT_EQ(packs[2][1], 0);
    EXPECT_EQ(packs[2][4], 0x00);
    EXPECT_EQ(packs[2][5], 1);
    EXPECT_EQ(packs[2][6], 1);
    EXPECT_EQ(packs[2][8], 2);
    EXPECT_EQ(packs[3][1], 1);
    EXPECT_EQ(packs[3][4 + 7], 3);  // record byte 19: packs of type 0x8F
    EXPECT_EQ(packs[3][4 + 8], 4);  // record byte 20: last sequence number of block 0
    EXPECT_EQ(packs[4][1], 2);
    EXPECT_EQ(packs[4][4 + 4], 0x09); // record byte 28: language of block 0
}

TEST(CdTextPacks, TextsOutsideLatin1UseMsJisOrBecomeQuestionMarks)
{
    CdText t;
    t.disc.title = "東京 Tokyo";
    t.entry(1).title = "ümlaut";
    t.entry(1).performer = "한국"; // Hangul: MS-JIS has no such characters
    {
        const CdTextDecoded d = decodeCdText(encodeCdText(t, {1, 1, false}));
        EXPECT_EQ(d.charset, CdTextCharset::Latin1);
        EXPECT_EQ(d.text.disc.title, "?? Tokyo");
        EXPECT_EQ(d.text.entry(1).title, "ümlaut");
        EXPECT_EQ(d.text.entry(1).performer, "??");
    }
    {
        const auto packs = encodeCdText(t, {1, 1, true});
        EXPECT_EQ(packs.back()[0], 0x8F);
        EXPECT_EQ(packs[packs.size() - 3][4], 0x80); // character code MS-JIS
        EXPECT_EQ(packs[0][3] & 0x80, 0x80);          // double-byte packs
        const CdTextDecoded d = decodeCdText(packs);
        EXPECT_EQ(d.charset, CdTextCharset::MsJis);
        // Every character takes two bytes: ASCII comes back full-width.
        EXPECT_EQ(d.text.disc.title, "東京\u3000Ｔｏｋｙｏ");
        EXPECT_EQ(d.text.entry(1).title, "？ｍｌａｕｔ"); // JIS has no ü
        EXPECT_EQ(d.text.entry(1).performer, "？？");
    }
    // Texts that fit ISO 8859-1 stay single-byte even when double bytes are allowed.
    const auto latin = encodeCdText(sampleText(), {1, 3, true});
    EXPECT_EQ(decodeCdText(latin).charset, CdTextCharset::Latin1);
}

TEST(CdTextPacks, MoreThanALeadInHoldsIsRefused)
{
    // 253 text packs and the 3 size packs fill a block exactly: the disc
    // title and its NUL, then track 1's empty title (a NUL).
    CdText full;
    full.disc.title = std::string(253 * 12 - 2, 'a');
    full.entry(1).title = "";
    const auto packs = encodeCdText(full, {1, 1, false});
    EXPECT_EQ(packs.size(), 256u);
    EXPECT_EQ(packs[packs.size() - 1][2], 255);
    CdText over = full;
    over.disc.title += "aa";
    try {
        encodeCdText(over, {1, 1, false});
        ADD_FAILURE() << "257 packs accepted";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.code(), ImageErrorCode::CdTextTooLarge);
        EXPECT_STREQ(e.what(), "more CD-Text than a lead-in holds");
    }
    CdText many;
    for (int i = 1; i <= 99; ++i)
        many.entry(i).title = std::string(40, char('A' + i % 26));
    EXPECT_THROW(encodeCdText(many, {1, 99, false}), ImageError);
}

TEST(CdTextPacks, DamagedPacksAreCountedAndTheRestStillReads)
{
    const auto good = encodeCdText(sampleText(), {1, 3, false});
    auto damaged = good;
    damaged[1][5] ^= 0x20; // a text byte changed; its CRC no longer matches
    CdTextDecoded d = decodeCdText(damaged);
    EXPECT_EQ(d.crcErrors, 1);
    EXPECT_EQ(d.text.entry(2).title, "Humpty Dumpty");
    // A lost pack costs the texts it carried, not the ones after it.
    auto lost = good;
    lost.erase(lost.begin() + 1);
    d = decodeCdText(lost);
    EXPECT_EQ(d.text.disc.performer, "United Cat Orchestra");
    EXPECT_EQ(d.text.entry(3).title, "Mee Owwww");
    // Packs written without CRCs (as some control files keep them) are no errors.
    auto bare = good;
    for (auto& p : bare)
        p[16] = p[17] = 0;
    EXPECT_EQ(decodeCdText(bare).crcErrors, 0);
    EXPECT_EQ(decodeCdText(bare).text, sampleText());
    // Nothing usable at all is an error.
    EXPECT_THROW(decodeCdText({pack({0x10, 0, 0})}), ImageError);
    EXPECT_THROW(decodeCdText({}), ImageError);
}

TEST(CdTextPacks, PackBytesWithAndWithoutTheirHeader)
{
    const auto packs = encodeCdText(sampleText(), {1, 3, false});
    Bytes plain;
    for (const auto& p : packs)
        plain.insert(plain.end(), p.begin(), p.end());
    const size_t len = plain.size() + 2;
    Bytes header(4 + plain.size(), 0);
    header[0] = uint8_t(len >> 8);
    header[1] = uint8_t(len);
    std::copy(plain.begin(), plain.end(), header.begin() + 4);
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {{"plain", plain}, {"plain + NUL", plain}, {"header", header}, {"header + NUL", header}};
    rows[1].bytes.push_back(0);
    rows[3].bytes.push_back(0);
    for (const Row& r : rows)
        EXPECT_EQ(packsFromBytes(r.bytes.data(), r.bytes.size()), packs) << r.name;
    EXPECT_EQ(cdtFileBytes(packs), plain);
    Bytes odd = plain;
    odd.resize(odd.size() - 7);
    EXPECT_THROW(packsFromBytes(odd.data(), odd.size()), ImageError);
    Bytes huge((2048 + 1) * 18, 0x80);
    EXPECT_THROW(packsFromBytes(huge.data(), huge.size()), ImageError);
}

// cd-info, through a sheet naming our .cdt with CDTEXTFILE, reads the texts.
TEST(CdTextPacks, CdInfoReadsOurPacksThroughCdTextFile)
{
    pyrovane::test::TempDir dir;
    Disc disc;
    for (int i = 1; i <= 3; ++i) {
        CdTrack t;
        t.number = i;
        t.format = TrackFormat::Audio;
        t.sectorSize = 2352;
        t.start = (i - 1) * 200;
        t.pregapStart = i == 1 ? -150 : t.start;
        t.end = t.start + 200;
        if (disc.sessions.empty())
            disc.sessions.push_back({1, {}});
        disc.sessions[0].tracks.push_back(t);
    }
    save(dir / "disc.bin", Bytes(600 * 2352, 0));
    save(dir / "disc.cdt", cdtFileBytes(encodeCdText(sampleText(), {1, 3, false})));
    std::ofstream(dir / "disc.cue") << writeCueSheet(disc, {"disc.bin", true, "disc.cdt"});
    std::string out;
    ASSERT_EQ(run({"cd-info", "--no-cddb", "--no-device-info", "-q", "--cue-file", (dir / "disc.cue").string()}, &out), 0) << out;
    for (const char* line : {"TITLE: Joyful Nights", "PERFORMER: United Cat Orchestra", "TITLE: Song of Joy",
                             "COMPOSER: Ludwig van Beethoven", "TITLE: Humpty Dumpty", "TITLE: Mee Owwww"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("CD-TEXT for Track  3"), std::string::npos);
}
