// The sheet writer: its exact lines, the BIN layout, quoting, reading our
// own sheets back, and cd-info, cueprint and bchunk reading them.

#include "engine/images/cue_sheet.h"
#include "engine/images/image_error.h"
#include "engine/images/msf.h"
#include "tests/engine_images/fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace pyrovane::images;
using namespace imagetest;
namespace fs = std::filesystem;

namespace {

// The three positions are LBAs with `end` exclusive, so neighbouring tracks share a number: one
// ends at 1000 and the next has its pregap start at 1000. The sector size is fixed at 2352; a test
// that needs another size overwrites it afterwards.
CdTrack track(int n, TrackFormat f, int32_t pregapStart, int32_t start, int32_t end)
{
    CdTrack t;
    t.number = n;
    t.format = f;
    t.sectorSize = 2352;
    t.pregapStart = pregapStart;
    t.start = start;
    t.end = end;
    return t;
}

// A mixed disc in two sessions: data, two audio tracks (one with a pregap and
// an index), then a data session.
Disc mixedDisc()
{
    Disc d;
    d.mcn = "4006381333931";
    CdTrack t1 = track(1, TrackFormat::Mode1, -150, 0, 1000);
    CdTrack t2 = track(2, TrackFormat::Audio, 1000, 1150, 2000);
    t2.flags.dcp = true;
    t2.flags.preEmphasis = true;
    t2.isrc = "DEA620100001";
    // The list holds INDEX 02 and later, since INDEX 00 and 01 come from `pregapStart` and
    // `start`; 1500 therefore appears in the sheet as INDEX 02.
    t2.indexes = {1500};
    CdTrack t3 = track(3, TrackFormat::Audio, 2000, 2000, 2300);
    t3.flags.fourChannel = true;
    t3.flags.scms = true;
    // The second session starts 11400 sectors after the first one ends: 2300 + 11400 = 13700, with
    // its pregap from 13550 and its end at 14200. None of that gap takes room in the BIN.
    CdTrack t4 = track(4, TrackFormat::Mode2, 2300 + 11400 - 150, 2300 + 11400, 2300 + 11400 + 500);
    d.sessions.push_back({1, {t1, t2, t3}});
    d.sessions.push_back({2, {t4}});
    // The inner quotes here and the tab below cannot stand in a sheet, so they make the writer's
    // cleaning of values visible in the expected text.
    d.cdText.disc.title = "The \"Best\" Of";
    d.cdText.disc.performer = "Tab\there";
    d.cdText.entry(2).title = "Second";
    d.cdText.entry(2).songwriter = "Writer";
    d.cdText.entry(3).message = "Msg";
    return d;
}

} // namespace

TEST(CueWriter, WritesTheExportDialectExactly)
{
    const Disc d = mixedDisc();
    const std::string sheet = writeCueSheet(d, {"OUT.bin", true, ""});
    // Times are positions in the BIN, not disc addresses, at 75 sectors a second: 1000 is 13 x 75
    // + 25, so 00:13:25. Track 4 lies at LBA 13700 but follows 2300 stored sectors, so it is
    // written as 00:30:50.
    EXPECT_EQ(sheet, "CATALOG 4006381333931\n"
                     "TITLE \"The 'Best' Of\"\n"
                     "PERFORMER \"Tab here\"\n"
                     "FILE \"OUT.bin\" BINARY\n"
                     "  TRACK 01 MODE1/2352\n"
                     "    INDEX 01 00:00:00\n"
                     "  TRACK 02 AUDIO\n"
                     "    FLAGS DCP PRE\n"
                     "    ISRC DEA620100001\n"
                     "    TITLE \"Second\"\n"
                     "    SONGWRITER \"Writer\"\n"
                     "    INDEX 00 00:13:25\n"
                     "    INDEX 01 00:15:25\n"
                     "    INDEX 02 00:20:00\n"
                     "  TRACK 03 AUDIO\n"
                     "    FLAGS 4CH SCMS\n"
                     "    MESSAGE \"Msg\"\n"
                     "    INDEX 01 00:26:50\n"
                     "REM SESSION 02\n"
                     "  TRACK 04 MODE2/2352\n"
                     "    INDEX 01 00:30:50\n");
    const std::string withCdt = writeCueSheet(d, {"OUT.bin", true, "OUT.cdt"});
    // The search includes the newline because CDTEXTFILE itself contains FILE; without it the cut
    // would fall inside that line. The texts must then come from the .cdt alone, so no TITLE line
    // may be left.
    EXPECT_EQ(withCdt.substr(0, withCdt.find("\nFILE") + 1), "CATALOG 4006381333931\nCDTEXTFILE \"OUT.cdt\"\n");
    EXPECT_EQ(withCdt.find("TITLE"), std::string::npos);
    EXPECT_EQ(withCdt.find('\r'), std::string::npos);

    // The BIN holds every track with its INDEX 00, not the standard first pregaps.
    const auto runs = binLayout(d);
    // An assertion that stops the test, as the lines below index up to `runs[3]`.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].lba, 0);
    EXPECT_EQ(runs[0].count, 1000u);
    EXPECT_EQ(runs[1].lba, 1000);
    // Track 2 counts from its INDEX 00: 150 pregap sectors plus 850 of the track proper make 1000.
    EXPECT_EQ(runs[1].count, 1000u);
    EXPECT_EQ(runs[3].lba, 2300 + 11400);
    EXPECT_EQ(runs[3].count, 500u);
}

TEST(CueWriter, DvdImagesAreMode1Of2048Bytes)
{
    Disc d;
    // Two million sectors are far more than a minute:second:frame address of two digits each can
    // express. The sheet still works because it states only where the track starts, never its
    // length.
    CdTrack t = track(1, TrackFormat::Mode1, -150, 0, 2000000);
    t.sectorSize = 2048;
    d.sessions.push_back({1, {t}});
    EXPECT_EQ(writeCueSheet(d, {"dvd.bin", false, ""}), "FILE \"dvd.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    // With the same options, an audio track of 2352-byte sectors has to be refused by a throw
    // instead of being written out.
    d.sessions[0].tracks[0].format = TrackFormat::Audio;
    d.sessions[0].tracks[0].sectorSize = 2352;
    EXPECT_THROW(writeCueSheet(d, {"dvd.bin", false, ""}), ImageError);
}

TEST(CueWriter, ValuesLoseQuotesAndControlCharacters)
{
    EXPECT_EQ(cueValue("a\"b\"c"), "a'b'c");
    // Each control character becomes one space, with no merging or trimming: the newline gives the
    // space in the middle, and CR, 0x01 and 0x7F give the three at the end.
    EXPECT_EQ(cueValue("line\nbreak\r\x01\x7f"), "line break   ");
    // The UTF-8 bytes here are 0x80 and above, which are negative where `char` is signed; a plain
    // "less than space" test would wrongly replace them.
    EXPECT_EQ(cueValue("Ünïcödé ok"), "Ünïcödé ok");
}

TEST(CueWriter, OurSheetsReadBackToTheSameTable)
{
    pyrovane::test::TempDir dir;
    Disc d = mixedDisc();
    // Quotes and controls change on the way; compare with what the sheet can say.
    d.cdText.disc.title = "The 'Best' Of";
    d.cdText.disc.performer = "Tab here";
    Bytes bin;
    // A sheet gives no track lengths, so the last track's end can only come from the file size.
    // The BIN must have exactly 1000 + 1000 + 300 + 500 = 2800 sectors for track 4 to end at 14200
    // again.
    for (const BinRun& r : binLayout(d))
        bin.resize(bin.size() + size_t(r.count) * 2352, 0);
    save(dir / "OUT.bin", bin);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // sheet before it is read on the next line.
    std::ofstream(dir / "OUT.cue") << writeCueSheet(d, {"OUT.bin", true, ""});
    const CueSheet back = readCueSheet(dir / "OUT.cue");
    // This also covers the session gap: the sheet places track 4 at BIN sector 2300, and the
    // reader has to turn that back into LBA 13700.
    EXPECT_EQ(back.disc.sessions, d.sessions);
    EXPECT_EQ(back.disc.mcn, d.mcn);
    EXPECT_EQ(back.disc.cdText, d.cdText);

    // With the packs in a .cdt.
    save(dir / "OUT.cdt", cdtFileBytes(encodeCdText(d.cdText, {1, 4, false})));
    std::ofstream(dir / "OUT.cue", std::ios::trunc) << writeCueSheet(d, {"OUT.bin", true, "OUT.cdt"});
    const CueSheet packed = readCueSheet(dir / "OUT.cue");
    EXPECT_EQ(packed.disc.cdText, d.cdText);
    EXPECT_EQ(packed.disc.cdTextPacks.size(), encodeCdText(d.cdText, {1, 4, false}).size());
}

// An audio BIN/CUE as the exports write it: cd-info gives the tracks and
// their starts (the previous start + its sectors + the pause), cueprint the
// texts and ISRC, bchunk splits the BIN into the tracks.
TEST(CueWriter, IndependentReadersAgreeWithOurSheet)
{
    pyrovane::test::TempDir dir;
    Disc d;
    CdTrack t1 = track(1, TrackFormat::Audio, -150, 0, 500);
    t1.isrc = "USRC17607839";
    CdTrack t2 = track(2, TrackFormat::Audio, 500, 650, 900);
    CdTrack t3 = track(3, TrackFormat::Audio, 900, 900, 1000);
    d.sessions.push_back({1, {t1, t2, t3}});
    d.mcn = "0724354526329";
    d.cdText.disc.title = "Album";
    d.cdText.disc.performer = "Artist";
    d.cdText.entry(1).title = "Intro";
    d.cdText.entry(2).title = "Middle";
    d.cdText.entry(2).performer = "Guest";
    d.cdText.entry(3).title = "End";
    Bytes bin;
    // Every sector gets its own seed, so a reader that is off by even one sector produces
    // different bytes.
    for (int i = 0; i < 1000; ++i) {
        const Bytes s = pattern(2352, uint32_t(i));
        bin.insert(bin.end(), s.begin(), s.end());
    }
    save(dir / "disc.bin", bin);
    std::ofstream(dir / "disc.cue") << writeCueSheet(d, {"disc.bin", true, ""});

    std::string out;
    ASSERT_EQ(run({"cd-info", "--no-cddb", "--no-device-info", "-q", "--cue-file", (dir / "disc.cue").string()}, &out), 0) << out;
    for (const CdTrack* t : d.tracks()) {
        char line[64];
        // Builds the line cd-info should print. For track 2, LBA 650 is 800 sectors from the
        // absolute zero, that is 10 x 75 + 50, giving "  2: 00:10:50  000650 audio".
        std::snprintf(line, sizeof line, "%3d: %s  %06d audio", t->number, formatMsf(absoluteMsf(t->start)).c_str(), t->start);
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(out.find("Media Catalog Number (MCN): 0724354526329"), std::string::npos) << out;
    EXPECT_NE(out.find("TITLE: Middle"), std::string::npos);
    EXPECT_NE(out.find("PERFORMER: Guest"), std::string::npos);

    ASSERT_EQ(run({"cueprint", "-i", "cue", (dir / "disc.cue").string()}, &out), 0) << out;
    EXPECT_NE(out.find("title:\t\tAlbum"), std::string::npos) << out;
    EXPECT_NE(out.find("ISRC:\t\tUSRC17607839"), std::string::npos) << out;
    EXPECT_NE(out.find("title:\t\tMiddle"), std::string::npos) << out;

    ASSERT_EQ(run({"bchunk", "-w", (dir / "disc.bin").string(), (dir / "disc.cue").string(), (dir / "t").string()}, &out), 0) << out;
    // bchunk cuts at INDEX 01: track 2's pregap goes with track 1.
    const Bytes wav2 = load(dir / "t02.wav");
    // A WAV file of this plain kind has a 44-byte header; this check must come first because the
    // comparison below starts 44 bytes in.
    ASSERT_GT(wav2.size(), 44u);
    EXPECT_TRUE(std::equal(wav2.begin() + 44, wav2.end(), bin.begin() + 650 * 2352));
    // The comparison above runs only over the bytes the WAV has, so a file cut short would pass
    // it. The length is checked separately: 250 sectors of 2352 bytes.
    EXPECT_EQ(wav2.size() - 44, size_t(900 - 650) * 2352);
}
