// The mapping of CD sessions onto libburn, checked without a drive (the
// "stdio:" drives libburn offers are no CDs): the CD-Text packs libburn makes
// of the texts the writer sets equal the engine's own packs, which the
// virtual recorders keep; and what each track and write mode become.

#include "engine/devices/libburn_session.h"
#include "engine/images/cd_text.h"
#include "tests/engine_cd/cd_test_support.h"

#include <libburn/libburn.h>

// libburn declares itself in namespace burn when compiled as C++.
using namespace burn;

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

using namespace engine::devices;

// Builds a disc of 300-sector audio tracks, each with a 150-sector pregap. The pregap of track 1
// lies before address 0, so only the later starts are moved on by 150: three tracks start at 0,
// 450 and 900. A count of 0 gives a layout without tracks.
CdLayout layoutOfTracks(int count)
{
    CdLayout l;
    uint32_t at = 0;
    for (int n = 1; n <= count; ++n) {
        TrackRecord t = trackRecord(n, 1, at + (n == 1 ? 0 : 150), 300, TrackFormat::Audio);
        t.pregap = 150;
        l.tracks.push_back(t);
        at = t.start + t.count;
    }
    return l;
}

// Joins the packs in order with nothing between them, so byte i of the result is byte i % 18 of
// pack i / 18; differs relies on this to name the place.
std::vector<uint8_t> flat(const std::vector<images::CdTextPack>& packs)
{
    std::vector<uint8_t> out;
    for (const images::CdTextPack& p : packs)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Where two pack arrays first differ, for the failure message.
std::string differs(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs)
{
    // The first unequal byte decides: at i = 40 the message names pack 2, byte 4. Only the length
    // both arrays share is compared, so neither is read past its end.
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
        if (ours[i] != theirs[i])
            return "pack " + std::to_string(i / 18) + " byte " + std::to_string(i % 18) + ": ours " +
                   std::to_string(ours[i]) + ", libburn's " + std::to_string(theirs[i]);
    // Reached when one array is the beginning of the other, where only the number of packs tells
    // them apart.
    return "ours " + std::to_string(ours.size() / 18) + " packs, libburn's " + std::to_string(theirs.size() / 18);
}

// Encodes each row's texts with the engine, then hands libburnCdTextOf the layout that holds those
// packs. The layout is all that function gets, so the texts reach it through layout.cdText and not
// from the CdText object.
TEST(LibburnMappingTest, CdTextPacksEqualThoseLibburnMakesOfTheSameTexts)
{
    struct Row {
        const char* what;
        int tracks;
        bool doubleByte;
        std::function<void(images::CdText&)> texts;
    };
    const std::vector<Row> rows{
        {"disc title only", 2, false, [](images::CdText& t) { t.disc.title = "Only the Disc"; }},
        {"titles and performers", 3, false,
         [](images::CdText& t) {
             t.disc.title = "Joyful Nights";
             t.disc.performer = "United Cat Orchestra";
             t.entry(1).title = "Song of Joy";
             t.entry(1).performer = "Felix and The Purrs";
             t.entry(2).title = "Humpty Dumpty";
             t.entry(3).title = "Mee Owwww";
             t.entry(3).performer = "Catwalk Beauties";
         }},
        {"a track without texts between others", 3, false,
         [](images::CdText& t) {
             // Neither the disc nor track 2 gets a title, yet the packs must still tie "Third" to
             // track 3.
             t.entry(1).title = "First";
             t.entry(3).title = "Third";
         }},
        {"every field, texts across packs", 2, false,
         [](images::CdText& t) {
             for (int n = 0; n <= 2; ++n) {
                 images::CdTextEntry& e = t.entry(n);
                 // This title has 44 bytes, 45 with its closing zero. A pack has room for 12 bytes
                 // of text, so the title is spread over at least four packs.
                 e.title = "A title that runs over more than one pack, " + std::to_string(n);
                 e.performer = "Performer " + std::to_string(n);
                 e.songwriter = "Songwriter " + std::to_string(n);
                 e.composer = "Composer with a longer name " + std::to_string(n);
                 // The opposite case: "Arr." takes 5 bytes with its closing zero, so the texts of
                 // several entries can share one pack.
                 e.arranger = "Arr.";
                 e.message = "Message";
             }
         }},
        {"ISO 8859-1 letters", 1, false,
         [](images::CdText& t) {
             t.disc.title = "Ça va très bien";
             t.entry(1).performer = "Björk Guðmundsdóttir";
         }},
        {"the double-byte code", 2, true,
         [](images::CdText& t) {
             t.disc.title = "日本の歌";
             t.entry(1).title = "さくら";
             t.entry(2).title = "富士山 Live";
         }},
        {"the same performer on every track", 3, false,
         [](images::CdText& t) {
             for (int n = 1; n <= 3; ++n) {
                 t.entry(n).performer = "Same Band";
                 t.entry(n).title = "Part " + std::to_string(n);
             }
             t.disc.performer = "Same Band";
         }},
        {"many tracks", 40, false,
         [](images::CdText& t) {
             // With their closing zeros these titles take 9 x 15 + 31 x 16 = 631 bytes, at least
             // 53 packs, which gives a slip in the numbering room to show.
             for (int n = 1; n <= 40; ++n)
                 t.entry(n).title = "Track number " + std::to_string(n);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        images::CdText text;
        row.texts(text);
        CdLayout layout = layoutOfTracks(row.tracks);
        layout.cdText = images::encodeCdText(text, {1, row.tracks, row.doubleByte});
        // Two empty arrays would compare equal, so without this check an encoder that returns
        // nothing could pass.
        ASSERT_FALSE(layout.cdText.empty());
        const std::vector<uint8_t> ours = flat(layout.cdText), theirs = libburnCdTextOf(layout);
        // Compared as a bool, so that a failure prints the one place differs finds instead of both
        // arrays.
        EXPECT_TRUE(ours == theirs) << differs(ours, theirs);
    }
    EXPECT_TRUE(libburnCdTextOf(layoutOfTracks(2)).empty());
}

// Each block makes a layout, asks libburnPlanOf for a plan in one write mode and checks the fields
// that the mode or the track format decides.
TEST(LibburnMappingTest, TracksModesAndIndexesAsLibburnTakesThem)
{
    CdLayout audio = layoutOfTracks(2);
    audio.tracks[0].pregap = 225; // a 3 s pause before track 1
    // A pregap of 225 sectors before address 75 begins at -150, so start and pregap have to change
    // together.
    audio.tracks[0].start = 75;
    // Track 1 ends at 75 + 300 = 375, and 90 sectors of pregap put track 2 at 465.
    audio.tracks[1].start = 75 + 300 + 90;
    audio.tracks[1].pregap = 90;
    // Index points are disc addresses in the layout, here 565 for index 2, while the plan counts
    // them from the start of the track's source.
    audio.tracks[1].indexes = {audio.tracks[1].start + 100};
    audio.tracks[1].flags.dcp = true;
    audio.tracks[1].flags.preEmphasis = true;
    audio.tracks[1].isrc = "GBAYE6800001";

    LibburnSessionPlan sao = libburnPlanOf(audio, WriteMode::Auto);
    EXPECT_EQ(sao.writeType, BURN_WRITE_SAO);
    EXPECT_EQ(sao.blockType, BURN_BLOCK_SAO);
    ASSERT_EQ(sao.tracks.size(), 2u);
    // The drive makes the first 150 sectors; the source holds the rest of
    // each pregap, index 0 at its start.
    EXPECT_EQ(sao.tracks[0].firstSector, 0u);
    EXPECT_EQ(sao.tracks[0].sourceSectors, 75u + 300u);
    EXPECT_EQ(sao.tracks[0].indexes, (std::vector<uint32_t>{0, 75}));
    EXPECT_TRUE(sao.tracks[0].pregapInSource);
    EXPECT_EQ(sao.tracks[1].firstSector, 375u);
    // The source of track 2 begins with its pregap at 375: index 1 is 465 - 375 = 90 and index 2
    // is 565 - 375 = 190.
    EXPECT_EQ(sao.tracks[1].indexes, (std::vector<uint32_t>{0, 90, 190}));
    EXPECT_EQ(sao.tracks[1].mode, BURN_AUDIO | BURN_COPY | BURN_PREEMPHASIS);
    EXPECT_EQ(sao.tracks[1].isrc, "GBAYE6800001");
    EXPECT_EQ(sao.tracks[1].sectorBytes, 2352u);
    EXPECT_EQ(libburnPlanOf(audio, WriteMode::Raw).blockType, BURN_BLOCK_RAW96R);

    // Track at once: pregaps of 150 sectors made by the drive, none in the source.
    CdLayout tao = layoutOfTracks(3);
    const LibburnSessionPlan t = libburnPlanOf(tao, WriteMode::Tao);
    EXPECT_EQ(t.writeType, BURN_WRITE_TAO);
    for (const LibburnTrackPlan& p : t.tracks) {
        EXPECT_EQ(p.sourceSectors, 300u);
        EXPECT_TRUE(p.indexes.empty());
        EXPECT_FALSE(p.pregapInSource);
    }
    // Disc at once with only the standard pregap: the source starts at index 1.
    const LibburnSessionPlan plain = libburnPlanOf(layoutOfTracks(1), WriteMode::Sao);
    EXPECT_FALSE(plain.tracks[0].pregapInSource);
    // With no pregap in the source the first entry is index 1, not index 0, so the list has to be
    // read together with pregapInSource.
    EXPECT_EQ(plain.tracks[0].indexes, (std::vector<uint32_t>{0}));

    // Data and audio in one session go track at once; mode 1 sends user data.
    CdLayout mixed = layoutOfTracks(2);
    mixed.tracks[0].format = TrackFormat::Mode1;
    const LibburnSessionPlan m = libburnPlanOf(mixed, WriteMode::Auto);
    EXPECT_EQ(m.writeType, BURN_WRITE_TAO);
    EXPECT_EQ(m.tracks[0].mode, BURN_MODE1);
    // Sync, header and error correction are not part of the source, which leaves 2048 of the
    // sector's 2352 bytes.
    EXPECT_EQ(m.tracks[0].sectorBytes, 2048u);

    // What libburn cannot write is refused naming the track.
    struct Row {
        const char* what;
        std::function<void(CdLayout&)> change;
        WriteMode mode;
        const char* says;
    };
    // Each row spoils one thing in a plain layout of two audio tracks. Where the write mode does
    // not suit the disc, the message must name the mode that does.
    const std::vector<Row> rows{
        {"mode 2", [](CdLayout& l) { l.tracks[1].format = TrackFormat::Mode2; }, WriteMode::Auto, "track 2"},
        {"data and audio disc at once", [](CdLayout& l) { l.tracks[0].format = TrackFormat::Mode1; }, WriteMode::Sao,
         "track at once"},
        {"CD-Text track at once",
         [](CdLayout& l) {
             images::CdText t;
             t.disc.title = "x";
             l.cdText = images::encodeCdText(t, {1, 2, false});
         },
         WriteMode::Tao, "disc at once"},
        {"a long pause track at once", [](CdLayout& l) { l.tracks[1].pregap = 300; }, WriteMode::Tao, "track 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CdLayout l = layoutOfTracks(2);
        row.change(l);
        try {
            libburnPlanOf(l, row.mode);
            // Reached only when nothing was thrown. The failure does not end the test, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const DeviceError& e) {
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace pyrovane::test
