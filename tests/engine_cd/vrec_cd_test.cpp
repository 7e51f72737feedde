// pyrovane-vrec on CD media: sheets, CD-Text and mixed-mode discs in and
// out unchanged, mode 2 data, appended sessions at the next writable
// address, the subchannel's Q frames, and its refusals.

#include "engine/images/cd_sector.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/engine_cd/cd_test_support.h"
#include "tests/engine_images/fixtures.h"

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

namespace fsys = std::filesystem;

// Gives each test a recorder of its own, named E, inside a temporary directory that also takes the
// test's sources and exports, so no medium is shared between tests.
struct Disc {
    TempDir dir;
    std::string rec;
    // rec is built from dir, so dir must stay declared before it: members are initialised in the
    // order of their declaration.
    Disc() : rec((dir / "E").string()) { vrecOk({"create", dir.path().string(), "E"}); }
    fsys::path operator/(const std::string& name) const { return dir / name; }
};

// Inserts a sheet, reads the medium back through show, then exports it with the CD-Text in either
// form. cd-info and bchunk read the exports as well, so a mistake that the program's own reader
// and writer share can still show.
TEST(VrecCdTest, AudioSheetWithCdTextIsExportedUnchanged)
{
    Disc d;
    // At 75 sectors a second the tones fill 150 and 225 sectors. Their different pitches make
    // swapped or shifted tracks visible.
    const std::string one = sinePcm(d.dir.path(), 440, 2), two = sinePcm(d.dir.path(), 660, 3);
    writeFile(d / "disc.bin", one + two);
    writeFile(d / "disc.cue", albumSheet("disc.bin"));
    vrecOk({"insert", d.rec, "CD-R", "--from", (d / "disc.cue").string()});

    const std::vector<std::string> shown = lines(vrecOk({"show", d.rec}));
    // Sectors 150 to 189 are the pregap of track 2, which therefore starts at 190; 190 + 185 = 375
    // is the end of the disc.
    const std::vector<std::string> expected{
        "track 1 session 1 start 0 sectors 150 audio",
        "track 2 session 1 start 190 sectors 185 audio",
        "mcn 4006381333931",
        "isrc 1 GBAYE6800001",
        "cdtext 0 title Album",
        "cdtext 0 performer The Band",
        "cdtext 1 title First Song",
        "cdtext 1 performer Alice",
        "cdtext 2 title Second Song",
        "cdtext 2 performer Bob",
    };
    // Only the last lines are compared, as show may print others before them. With fewer lines
    // than expected, the subtraction below would step before the beginning of the vector.
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(shown.end() - long(expected.size()), shown.end()), expected);

    for (bool cdt : {false, true}) {
        SCOPED_TRACE(cdt ? "--cdt" : "text lines");
        // Each form gets its own directory; otherwise the .cdt file of one pass could be found by
        // the check of the other.
        const fsys::path out = d / (cdt ? "cdt/out.bin" : "lines/out.bin");
        fsys::create_directories(out.parent_path());
        std::vector<std::string> args{"export", d.rec, out.string(), "--cue"};
        if (cdt)
            args.push_back("--cdt");
        vrecOk(args);
        EXPECT_EQ(md5sum(out), md5sum(d / "disc.bin"));
        const std::string sheet = readFile(fsys::path(out).replace_extension(".cue"));
        EXPECT_TRUE(contains(sheet, "FILE \"out.bin\" BINARY"));
        // Sheet times are minutes, seconds and frames, 75 frames to the second: sector 150 is
        // 00:02:00, 190 is 00:02:40 and 225 is 00:03:00.
        EXPECT_TRUE(contains(sheet, "    INDEX 00 00:02:00\n    INDEX 01 00:02:40\n    INDEX 02 00:03:00"));
        // The texts go either into the .cdt file or into lines of the sheet, so this check and the
        // next two turn on cdt together.
        EXPECT_EQ(contains(sheet, "CDTEXTFILE \"out.cdt\""), cdt);
        EXPECT_EQ(contains(sheet, "TITLE \"Second Song\""), !cdt);
        EXPECT_EQ(fsys::exists(fsys::path(out).replace_extension(".cdt")), cdt);

        ToolResult info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file",
                                   fsys::path(out).replace_extension(".cue").string()});
        EXPECT_TRUE(contains(info.output, "  1: 00:02:00  000000 audio  false  no "));
        // cd-info's times include the 150 sectors before address 0: 190 + 150 = 340 sectors are 4
        // seconds and 40 frames, and the lead-out at 375 comes to 00:07:00.
        EXPECT_TRUE(contains(info.output, "  2: 00:04:40  000190 audio  false  yes "));
        EXPECT_TRUE(contains(info.output, "170: 00:07:00  000375 leadout"));
        EXPECT_TRUE(contains(info.output, "Media Catalog Number (MCN): 4006381333931"));
        EXPECT_TRUE(contains(info.output, "CD-TEXT for Disc:\n\tTITLE: Album\n\tPERFORMER: The Band"));
        EXPECT_TRUE(contains(info.output, "CD-TEXT for Track  2:\n\tTITLE: Second Song\n\tPERFORMER: Bob")) << info.output;

        // bchunk cuts the tracks out as WAVE files: each holds its track's
        // samples, track 2 from its last index point (bchunk starts a track
        // there), 75 sectors into the second file.
        ToolResult cut = runTool({"bchunk", "-w", out.string(), fsys::path(out).replace_extension(".cue").string(),
                                  (out.parent_path() / "t").string()});
        ASSERT_EQ(cut.exitCode, 0) << cut.output;
        const std::string w1 = readFile(out.parent_path() / "t01.wav"), w2 = readFile(out.parent_path() / "t02.wav");
        // The samples follow a 44-byte WAVE header. substr throws when it starts past the end, so
        // a missing or cut file has to stop the test here.
        ASSERT_GT(w1.size(), 44u);
        EXPECT_TRUE(w1.substr(44) == one) << firstDifference(w1.substr(44), one);
        EXPECT_TRUE(w2.substr(44) == two.substr(75 * 2352)) << firstDifference(w2.substr(44), two.substr(75 * 2352));
    }
}

// Takes a data track followed by audio through insert and export, then compares the whole sectors,
// the tracks bchunk cuts out and the plain export with the sources.
TEST(VrecCdTest, MixedModeSheetIsExportedUnchanged)
{
    Disc d;
    const fsys::path iso = imagetest::makeIso(d.dir.path(), "mixed");
    const imagetest::Bytes user = imagetest::load(iso);
    // Wraps the ISO's 2048-byte blocks into whole mode 1 sectors of 2352 bytes, numbered from
    // address 0, because the sheet declares MODE1/2352.
    const std::string raw = [&] {
        imagetest::Bytes r = imagetest::mode1Raw(user, 0);
        return std::string(r.begin(), r.end());
    }();
    const uint32_t dataSectors = uint32_t(raw.size() / 2352);
    const std::string audio = sinePcm(d.dir.path(), 550, 2);
    // The audio track's pregap holds silence the sheet names as INDEX 00.
    writeFile(d / "mixed.bin", raw + std::string(150 * 2352, '\0') + audio);
    char sheet[512];
    // A minute has 60 x 75 = 4500 sectors. With 5000 data sectors INDEX 00 would be 01:06:50: 5000
    // / 4500 = 1, 5000 / 75 % 60 = 6 and 5000 % 75 = 50.
    std::snprintf(sheet, sizeof sheet,
                  "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    INDEX 00 %02u:%02u:%02u\n    INDEX 01 %02u:%02u:%02u\n",
                  dataSectors / 4500, dataSectors / 75 % 60, dataSectors % 75, (dataSectors + 150) / 4500,
                  (dataSectors + 150) / 75 % 60, (dataSectors + 150) % 75);
    writeFile(d / "mixed.cue", sheet);
    vrecOk({"insert", d.rec, "CD-ROM", "--from", (d / "mixed.cue").string()});
    const std::string shown = vrecOk({"show", d.rec});
    EXPECT_TRUE(contains(shown, "status closed"));
    EXPECT_TRUE(contains(shown, "track 1 session 1 start 0 sectors " + std::to_string(dataSectors) + " data ISO9660"));
    // The track's start is its INDEX 01, past the 150 sectors of pregap that still lie in the BIN.
    EXPECT_TRUE(contains(shown, "track 2 session 1 start " + std::to_string(dataSectors + 150) + " sectors "));

    vrecOk({"export", d.rec, (d / "out.bin").string(), "--cue"});
    EXPECT_EQ(md5sum(d / "out.bin"), md5sum(d / "mixed.bin"));
    EXPECT_TRUE(contains(readFile(d / "out.cue"), "  TRACK 01 MODE1/2352\n"));
    ToolResult info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", (d / "out.cue").string()});
    EXPECT_TRUE(contains(info.output, "  1: 00:02:00  000000 data   false  no"));
    EXPECT_TRUE(contains(info.output, " audio  false  no ")) << info.output;
    ToolResult cut = runTool({"bchunk", "-w", (d / "out.bin").string(), (d / "out.cue").string(), (d / "t").string()});
    ASSERT_EQ(cut.exitCode, 0) << cut.output;
    EXPECT_EQ(md5sum(d / "t01.iso"), md5sum(iso));
    EXPECT_TRUE(readFile(d / "t02.wav").substr(44) == audio);
    // The plain export holds the data track's user data, the audio as zeros.
    vrecOk({"export", d.rec, (d / "plain.iso").string()});
    const std::string plain = readFile(d / "plain.iso");
    EXPECT_EQ(plain.substr(0, user.size()), std::string(user.begin(), user.end()));
    // The search starts behind the user data; npos means it met no byte other than zero.
    EXPECT_EQ(plain.find_first_not_of('\0', user.size()), std::string::npos);
}

// Writes an ISO as mode 2 and exports it twice: as user data, which must equal the ISO and be
// readable by two other programs, and as whole sectors, whose structure is checked.
TEST(VrecCdTest, Mode2DataIsReadByXorrisoAndIsoinfo)
{
    Disc d;
    const fsys::path iso = imagetest::makeIso(d.dir.path(), "form1");
    vrecOk({"insert", d.rec, "CD-R", "--from", iso.string(), "--mode2"});
    EXPECT_TRUE(contains(vrecOk({"show", d.rec}), " mode2 ISO9660"));
    vrecOk({"export", d.rec, (d / "user.iso").string()});
    EXPECT_EQ(md5sum(d / "user.iso"), md5sum(iso));
    ToolResult info = runTool({"isoinfo", "-f", "-i", (d / "user.iso").string()});
    // isoinfo is run without its Rock Ridge option and so lists the plain ISO 9660 name in
    // capitals; xorriso below shows the lower-case one.
    EXPECT_TRUE(contains(info.output, "README.TXT")) << info.output;
    ToolResult x = runTool({"xorriso", "-indev", (d / "user.iso").string(), "-ls", "/"});
    EXPECT_TRUE(contains(x.output, "readme.txt")) << x.output;
    // Whole sectors: mode 2 form 1 with the ISO's user data.
    vrecOk({"export", d.rec, (d / "raw.bin").string(), "--cue"});
    EXPECT_TRUE(contains(readFile(d / "raw.cue"), "TRACK 01 MODE2/2352"));
    const std::string raw = readFile(d / "raw.bin");
    const imagetest::Bytes user = imagetest::load(iso);
    // The same number of sectors on both sides keeps the comparison in the loop within user.
    ASSERT_EQ(raw.size() / 2352, user.size() / 2048);
    // Every seventh sector is taken as a sample, beginning with the first.
    for (size_t i = 0; i < raw.size() / 2352; i += 7) {
        const auto* s = reinterpret_cast<const uint8_t*>(raw.data()) + i * 2352;
        const images::SectorCheck c = images::checkSector(s);
        EXPECT_EQ(c.kind, images::SectorKind::Mode2Form1) << i;
        EXPECT_TRUE(c.edcOk);
        // User data begins at byte 24, after 12 bytes of sync, 4 of header and 8 of subheader.
        EXPECT_TRUE(std::equal(s + 24, s + 24 + 2048, user.begin() + long(i * 2048)));
    }
    ToolResult cd = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", (d / "raw.cue").string()});
    EXPECT_TRUE(contains(cd.output, "XA")) << cd.output;
}

// Grows a disc by two sessions as a multisession user would: ask for the next address, export the
// disc so far, build an image for that address on top of it, append it. The order matters, since
// each image depends on the address and on the old contents.
TEST(VrecCdTest, AppendedSessionsLandAtTheNextWritableAddress)
{
    Disc d;
    writeFile(d / "one/first.txt", "first session\n");
    writeFile(d / "two/second.txt", "second session\n");
    writeFile(d / "three/third.txt", "third session\n");
    ASSERT_EQ(runTool({"xorriso", "-as", "mkisofs", "-o", (d / "s1.iso").string(), (d / "one").string()}).exitCode, 0);
    vrecOk({"insert", d.rec, "CD-R", "--from", (d / "s1.iso").string()});
    // Start of the newest session on the disc; it moves on only after an append has succeeded.
    uint32_t last = 0;
    std::vector<uint32_t> starts{0};
    for (const char* tree : {"two", "three"}) {
        SCOPED_TRACE(tree);
        const std::string next = lines(vrecOk({"next", d.rec})).at(0);
        starts.push_back(uint32_t(std::stoul(next)));
        vrecOk({"export", d.rec, (d / "old.iso").string()});
        const fsys::path image = d / (std::string(tree) + ".iso");
        // -C takes the start of the last session and the address of the new one, 0 and next in the
        // first pass. -M merges the old tree in, so each new session also lists the earlier files.
        ToolResult made = runTool({"xorriso", "-as", "mkisofs", "-C", std::to_string(last) + "," + next, "-M",
                                   (d / "old.iso").string(), "-o", image.string(), (d / tree).string()});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        vrecOk({"append", d.rec, image.string()});
        last = starts.back();
    }
    // 11,400 sectors after the first session, 6,900 after the second.
    const std::string shown = vrecOk({"show", d.rec});
    // starts[0] is 0, so this holds only if session 1 starts at address 0.
    EXPECT_EQ(starts[1], sessionStart(shown, 1) + (starts[1] - starts[0]));
    EXPECT_EQ(starts[2] - starts[1], sessionStart(shown, 3) - sessionStart(shown, 2));
    EXPECT_EQ(sessionStart(shown, 2), starts[1]);
    EXPECT_EQ(sessionStart(shown, 3), starts[2]);
    const uint32_t firstSectors = uint32_t(fsys::file_size(d / "s1.iso") / 2048);
    // Ties the address to the size of the image: a first session of 200 sectors would give 11600
    // as the next address.
    EXPECT_EQ(starts[1], firstSectors + 11400);

    vrecOk({"export", d.rec, (d / "all.iso").string()});
    // Loads each session by its start address. Session s must show its own file and those before
    // it but none added later: for s = 1 the first two files, not the third.
    for (size_t s = 0; s < starts.size(); ++s) {
        ToolResult x = runTool({"xorriso", "-indev", (d / "all.iso").string(), "-load", "sbsector",
                                std::to_string(starts[s]), "-ls", "/"});
        EXPECT_EQ(x.exitCode, 0) << x.output;
        EXPECT_TRUE(contains(x.output, "'first.txt'")) << x.output;
        EXPECT_EQ(contains(x.output, "'second.txt'"), s >= 1) << x.output;
        EXPECT_EQ(contains(x.output, "'third.txt'"), s >= 2) << x.output;
    }
    // Closed, the disc takes no session and tells no next address.
    vrecOk({"append", d.rec, (d / "s1.iso").string(), "--closed"});
    // Once the disc is closed, next has to fail rather than print an address that append would
    // refuse.
    EXPECT_TRUE(vrec({"next", d.rec}).exitedWith(1));
    ProgramResult more = vrec({"append", d.rec, (d / "s1.iso").string()});
    EXPECT_TRUE(more.exitedWith(1));
    EXPECT_TRUE(contains(more.err, "closed")) << more.err;
}

// Exports the subchannel beside the BIN and decodes the Q frame of each sector. A frame carries
// either a position, the MCN or an ISRC, told apart by adr, so each kind is counted and checked on
// its own.
TEST(VrecCdTest, SubchannelExportCarriesPositionsMcnAndIsrc)
{
    Disc d;
    writeFile(d / "disc.bin", sinePcm(d.dir.path(), 440, 2) + sinePcm(d.dir.path(), 660, 3));
    writeFile(d / "disc.cue", albumSheet("disc.bin"));
    vrecOk({"insert", d.rec, "CD-R", "--from", (d / "disc.cue").string()});
    vrecOk({"export", d.rec, (d / "out.bin").string(), "--cue", "--sub"});
    const std::string sub = readFile(d / "out.sub");
    // The .sub file holds 96 bytes for each sector of the BIN: 375 sectors give 36000 bytes.
    ASSERT_EQ(sub.size(), fsys::file_size(d / "out.bin") / 2352 * 96);
    int mcn = 0, isrc1 = 0, isrc2 = 0, positions = 0;
    for (size_t i = 0; i < sub.size() / 96; ++i) {
        const QFrame q = qFrameOf(sub, i);
        // The fields of a frame with a wrong checksum mean nothing, so the test stops before it
        // compares them.
        ASSERT_TRUE(q.crcOk) << "sector " << i;
        if (q.adr == 1) {
            ++positions;
            // The BIN's sector i is the disc's LBA i (track 1 from LBA 0).
            EXPECT_EQ(q.absoluteFrames, int(i) + 150) << i;
            // The pregap counts as part of the track it precedes: sectors 150 to 189 already carry
            // track 2, with index 0.
            EXPECT_EQ(q.track, i < 150 ? 1 : 2) << i;
            // Index 1 of track 2 runs from 190 to 224 and index 2 from 225 on, as in the sheet.
            EXPECT_EQ(q.index, i < 150 ? 1 : i < 190 ? 0 : i < 225 ? 1 : 2) << i;
            EXPECT_EQ(q.control, i < 150 ? 0 : 2) << i; // the copy flag of track 2
        } else if (q.adr == 2) {
            ++mcn;
            EXPECT_EQ(q.mcn, "4006381333931");
        } else if (q.adr == 3) {
            (i < 150 ? isrc1 : isrc2)++;
            EXPECT_EQ(q.isrc, "GBAYE6800001");
        }
    }
    // Of 375 frames at least 301 must be positions, which leaves at most 74 for the MCN and the
    // ISRC together.
    EXPECT_GT(positions, 300);
    EXPECT_GE(mcn, 3);
    EXPECT_GE(isrc1, 1);
    EXPECT_EQ(isrc2, 0); // track 2 has no ISRC
}

// First come commands refused before any medium is in, then exports refused with one loaded. Each
// must give its exit code and leave nothing behind.
TEST(VrecCdTest, RefusalsLeaveNoMediumAndNoFiles)
{
    Disc d;
    writeFile(d / "disc.bin", sinePcm(d.dir.path(), 440, 1));
    writeFile(d / "disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const fsys::path iso = imagetest::makeIso(d.dir.path(), "plain");
    struct Row {
        std::vector<std::string> args;
        // In these rows 2 goes with options that do not fit the command or its source, 1 with a
        // medium that cannot take the sheet.
        int exit;
        const char* says;
    };
    const std::vector<Row> rows{
        {{"insert", d.rec, "DVD+R", "--from", (d / "disc.cue").string()}, 1, "CD-ROM, CD-R or CD-RW"},
        {{"insert", d.rec, "CD-R", "--mode2"}, 2, "--mode2"},
        {{"insert", d.rec, "DVD+R", "--from", iso.string(), "--mode2"}, 2, "--mode2"},
        {{"insert", d.rec, "CD-R", "--from", (d / "disc.cue").string(), "--mode2"}, 2, "2048-byte"},
        {{"export", d.rec, (d / "x.bin").string(), "--cdt"}, 2, "--cue"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args.back());
        ProgramResult r = vrec(row.args);
        EXPECT_TRUE(r.exitedWith(row.exit)) << r.exitCode << " " << r.err;
        EXPECT_TRUE(contains(r.err, row.says)) << r.err;
    }
    // Checked once after all the rows: had any refused insert left a medium, show would describe
    // it here.
    EXPECT_EQ(vrecOk({"show", d.rec}), "no medium\n");

    // An audio disc holds no CD-Text for --cdt, and a damaged sector stops
    // the export: in both cases none of the files appears.
    vrecOk({"insert", d.rec, "CD-R", "--from", (d / "disc.cue").string()});
    EXPECT_TRUE(vrec({"export", d.rec, (d / "a.bin").string(), "--cue", "--cdt"}).exitedWith(1));
    // Sector 40 lies inside the 75 sectors of the one-second track, so the export has already
    // begun when it meets the damage.
    vrecOk({"damage", d.rec, "40", "1"});
    ProgramResult r = vrec({"export", d.rec, (d / "b.bin").string(), "--cue", "--sub"});
    EXPECT_TRUE(r.exitedWith(1));
    EXPECT_TRUE(contains(r.err, "sector 40")) << r.err;
    // The .part names are in the list because an export that stops halfway must not leave
    // unfinished files either.
    for (const char* f : {"a.bin", "a.cue", "a.cdt", "b.bin", "b.cue", "b.sub", "b.bin.part", "b.sub.part"})
        EXPECT_FALSE(fsys::exists(d / f)) << f;
    // A DVD has no BIN/CUE form.
    vrecOk({"eject", d.rec});
    vrecOk({"insert", d.rec, "DVD+R", "--from", iso.string()});
    EXPECT_TRUE(vrec({"export", d.rec, (d / "c.bin").string(), "--cue"}).exitedWith(1));
    EXPECT_FALSE(fsys::exists(d / "c.bin"));
}

} // namespace
} // namespace pyrovane::test
