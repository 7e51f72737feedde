// The sheet reader: the dialect's commands, the track table and file ranges
// it builds, the sheets it refuses (naming the line), file resolution and
// the folder check, encodings and bounds.

#include "engine/images/cue_sheet.h"
#include "engine/images/image_error.h"
#include "tests/engine_images/fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace pyrovane::images;
using namespace imagetest;
namespace fs = std::filesystem;

namespace {

void text(const fs::path& p, const std::string& s)
{
    pyrovane::test::writeFile(p, s);
}

// Writes the sheet under the same name s.cue on each call, so a later call in a test replaces the
// sheet before it. FILE and CDTEXTFILE names resolve in dir, so a test must save its payload files
// there before calling this. ImageError passes through to the caller, and the default options
// carry no decodedSize callback.
CueSheet parse(const pyrovane::test::TempDir& dir, const std::string& sheet, const CueReadOptions& o = {})
{
    text(dir / "s.cue", sheet);
    return readCueSheet(dir / "s.cue", o);
}

} // namespace

// One sheet covers the reader's tolerances: a byte order mark, CRLF line ends, commands in mixed
// case, unquoted text with spaces and an ISRC with dashes. The layout it gives is then checked
// twice, once as the track table and once as extents, and the two must agree sector for sector.
TEST(CueReader, ReadsTheWholeDialect)
{
    pyrovane::test::TempDir dir;
    // 300 sectors of audio, then a mode 1 track of 100 raw sectors, in one BIN.
    save(dir / "a b.bin", Bytes(400 * 2352, 1));
    const CueSheet s = parse(dir,
                             "\xEF\xBB\xBF"
                             "REM a comment\r\n"
                             "catalog 0123456789012\r\n"
                             "TITLE \"Disc \"\r\n"
                             "PERFORMER Band Name\r\n"
                             "FILE \"a b.bin\" BINARY\r\n"
                             "  TRACK 01 AUDIO\r\n"
                             "    FLAGS DCP PRE\r\n"
                             "    ISRC USRC1-76-07839\r\n"
                             "    TITLE \"One\"\r\n"
                             "    PREGAP 00:01:00\r\n"
                             "    INDEX 01 00:00:00\r\n"
                             "    INDEX 02 00:01:00\r\n"
                             "  track 02 audio\r\n"
                             "    index 00 00:03:00\r\n"
                             "    Index 01 00:03:50\r\n"
                             "    POSTGAP 00:00:10\r\n"
                             "  TRACK 03 MODE1/2352\r\n"
                             "    FLAGS 4CH SCMS\r\n"
                             "    INDEX 01 00:04:00\r\n");
    const Disc& d = s.disc;
    EXPECT_EQ(d.mcn, "0123456789012");
    // The blank before the closing quote survives: quoted text is not trimmed.
    EXPECT_EQ(d.cdText.disc.title, "Disc ");
    EXPECT_EQ(d.cdText.disc.performer, "Band Name");
    EXPECT_EQ(d.cdText.entry(1).title, "One");
    ASSERT_EQ(d.sessions.size(), 1u);
    const auto& t = d.sessions[0].tracks;
    ASSERT_EQ(t.size(), 3u);
    // Track 1: 75 generated pregap sectors, then the file from LBA 75.
    EXPECT_EQ(t[0].pregapStart, -150);
    EXPECT_EQ(t[0].start, 75);
    // This list leaves out INDEX 01, which is the track's start, and holds disc addresses instead
    // of file times. INDEX 02 at 00:01:00 is file sector 75, and the 75 generated pregap sectors
    // before the file data move it to LBA 150.
    EXPECT_EQ(t[0].indexes, std::vector<int32_t>{150});
    // The track ends where the next one's INDEX 00 begins: 00:03:00 is file sector 3 * 75 = 225,
    // moved on by the 75 pregap sectors to LBA 300.
    EXPECT_EQ(t[0].end, 75 + 225);
    EXPECT_TRUE(t[0].flags.dcp);
    EXPECT_TRUE(t[0].flags.preEmphasis);
    EXPECT_FALSE(t[0].flags.fourChannel);
    EXPECT_EQ(t[0].isrc, "USRC17607839");
    // Track 2: INDEX 00 at file sector 225, INDEX 01 at 275, a 10-sector postgap.
    EXPECT_EQ(t[1].pregapStart, 300);
    EXPECT_EQ(t[1].start, 350);
    // The file part runs from sector 225 to track 3's INDEX 01 at 00:04:00, sector 300, which
    // gives 75 sectors. The postgap counts as part of the track, so the end is 385 and track 3
    // starts there, although its data follows track 2's directly in the file.
    EXPECT_EQ(t[1].end, 300 + 75 + 10);
    EXPECT_EQ(t[1].postgap, 10u);
    EXPECT_EQ(t[2].format, TrackFormat::Mode1);
    EXPECT_EQ(t[2].sectorSize, 2352u);
    EXPECT_EQ(t[2].start, 385);
    EXPECT_EQ(t[2].end, 385 + 100);
    EXPECT_TRUE(t[2].flags.fourChannel && t[2].flags.scms);

    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].path, dir / "a b.bin");
    EXPECT_FALSE(s.files[0].outsideFolder);
    // Extents: pregap zeros, the file in index pieces, the postgap zeros.
    struct X {
        int32_t lba;
        uint32_t count;
        // An index into the sheet's files, or -1 for sectors that are generated and have no file
        // behind them. The extents begin at LBA 0, so the 150 sectors from -150 have none.
        int file;
        uint64_t offset;
    } expected[] = {{0, 75, -1, 0},           {75, 75, 0, 0},       {150, 150, 0, 75 * 2352},  {300, 50, 0, 225 * 2352},
                    {350, 25, 0, 275 * 2352}, {375, 10, -1, 0},     {385, 100, 0, 300 * 2352}};
    // This has to be an ASSERT: the loop below indexes the extents by the size of the expected
    // table and would read past the end of a shorter list.
    ASSERT_EQ(s.extents.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(s.extents[i].lba, expected[i].lba) << i;
        EXPECT_EQ(s.extents[i].count, expected[i].count) << i;
        EXPECT_EQ(s.extents[i].file, expected[i].file) << i;
        // A generated extent has no place in a file, so its offset is not compared.
        if (expected[i].file >= 0) {
            EXPECT_EQ(s.extents[i].offset, expected[i].offset) << i;
        }
    }
}

TEST(CueReader, RefusesBadSheetsNamingTheLine)
{
    pyrovane::test::TempDir dir;
    // A thousand sectors is a little over 13 seconds, so the small times in the rows lie inside
    // the file and each of those rows fails for the reason it names. The 20:00:00 in the last row
    // is sector 90000, well past the end.
    save(dir / "d.bin", Bytes(1000 * 2352, 0));
    const std::string head = "FILE d.bin BINARY\n  TRACK 01 AUDIO\n";
    struct Row {
        const char* name;
        std::string sheet;
        ImageErrorCode code;
        int line;
    } rows[] = {
        {"unknown command", head + "    INDEX 01 00:00:00\n    BOGUS 1\n", ImageErrorCode::SheetSyntax, 4},
        {"75 frames", head + "    INDEX 01 00:00:75\n", ImageErrorCode::SheetSyntax, 3},
        {"60 seconds", head + "    INDEX 01 00:60:00\n", ImageErrorCode::SheetSyntax, 3},
        {"time not mm:ss:ff", head + "    INDEX 01 0:0\n", ImageErrorCode::SheetSyntax, 3},
        {"track 2 first", "FILE d.bin BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n", ImageErrorCode::SheetSyntax, 2},
        {"tracks skip", head + "    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n", ImageErrorCode::SheetSyntax, 4},
        {"track 100", head + "    INDEX 01 00:00:00\n  TRACK 100 AUDIO\n", ImageErrorCode::SheetSyntax, 4},
        {"no INDEX 01", head + "    INDEX 00 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n", ImageErrorCode::SheetSyntax, 2},
        {"no INDEX 01 at the end", head, ImageErrorCode::SheetSyntax, 2},
        {"index 02 first", head + "    INDEX 02 00:00:00\n", ImageErrorCode::SheetSyntax, 3},
        {"indexes skip", head + "    INDEX 01 00:00:00\n    INDEX 03 00:01:00\n", ImageErrorCode::SheetSyntax, 4},
        {"index going back", head + "    INDEX 01 00:01:00\n    INDEX 02 00:00:10\n", ImageErrorCode::SheetSyntax, 4},
        {"track going back", head + "    INDEX 01 00:01:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n", ImageErrorCode::SheetSyntax, 5},
        {"mode refused", "FILE d.bin BINARY\n  TRACK 01 MODE2/2048\n", ImageErrorCode::UnsupportedMode, 2},
        {"CDI mode refused", "FILE d.bin BINARY\n  TRACK 01 CDI/2352\n", ImageErrorCode::UnsupportedMode, 2},
        {"file type", "FILE d.bin FLAC\n", ImageErrorCode::SheetSyntax, 1},
        {"track before file", "TRACK 01 AUDIO\n", ImageErrorCode::SheetSyntax, 1},
        {"index before track", "FILE d.bin BINARY\n    INDEX 01 00:00:00\n", ImageErrorCode::SheetSyntax, 2},
        {"unterminated quote", "FILE \"d.bin BINARY\n", ImageErrorCode::SheetSyntax, 1},
        {"bad flag", head + "    FLAGS DCP XYZ\n", ImageErrorCode::SheetSyntax, 3},
        {"bad ISRC", head + "    ISRC 12ABC1234567\n", ImageErrorCode::SheetSyntax, 3},
        {"bad catalog", "CATALOG 12345\n" + head, ImageErrorCode::SheetSyntax, 1},
        {"pregap after index", head + "    INDEX 01 00:00:00\n    PREGAP 00:02:00\n", ImageErrorCode::SheetSyntax, 4},
        {"session out of order", "REM SESSION 01\n" + head + "    INDEX 01 00:00:00\nREM SESSION 03\n", ImageErrorCode::SheetSyntax, 5},
        {"trailing text", head + "    INDEX 01 00:00:00 extra\n", ImageErrorCode::SheetSyntax, 3},
        {"no track", "REM nothing\n", ImageErrorCode::SheetSyntax, 0},
        {"index past the file", head + "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 20:00:00\n",
         ImageErrorCode::TrackPastFileEnd, 5},
    };
    for (const Row& r : rows) {
        try {
            parse(dir, r.sheet);
            // The failure is recorded without throwing, so the loop goes on to the remaining rows.
            // A plain EXPECT_THROW would not give access to the code and line checked below.
            ADD_FAILURE() << r.name << ": accepted";
        } catch (const ImageError& e) {
            EXPECT_EQ(e.code(), r.code) << r.name << ": " << e.what();
            EXPECT_EQ(e.line(), r.line) << r.name << ": " << e.what();
            if (r.line > 0 && r.code == ImageErrorCode::SheetSyntax) {
                EXPECT_NE(std::string(e.what()).find("line " + std::to_string(r.line)), std::string::npos) << e.what();
            }
        }
    }
}

TEST(CueReader, DataTracksAreWholeSectorsAndShortAudioIsPadded)
{
    pyrovane::test::TempDir dir;
    // Ten whole sectors and 100 bytes. The same file is read first as data and then as audio, so
    // the track's mode alone decides between refusal and padding.
    save(dir / "data.bin", Bytes(10 * 2352 + 100, 0));
    try {
        parse(dir, "FILE data.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        ADD_FAILURE() << "a partial data sector was accepted";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.code(), ImageErrorCode::PartialDataSector);
    }
    const CueSheet s = parse(dir, "FILE data.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    EXPECT_EQ(s.disc.sessions[0].tracks[0].end, 11);
    ASSERT_EQ(s.extents.size(), 1u);
    EXPECT_EQ(s.extents[0].count, 11u);
    // The short sector counts as a full one on the disc, hence 11 sectors, while this field keeps
    // how many of its bytes really come from the file. The rest of the sector is padding.
    EXPECT_EQ(s.extents[0].lastSectorBytes, 100u);
    // 2048-byte and 2336-byte tracks in their own sizes.
    save(dir / "m.bin", Bytes(20 * 2048 + 30 * 2336, 0));
    // A time in the sheet counts sectors, and the sectors before it have the size of the track
    // they belong to. INDEX 01 at 00:00:20 is therefore byte 20 * 2048 = 40960, not 20 * 2336 =
    // 46720. The remaining 70080 bytes make 30 sectors of 2336, so track 2 ends at 50.
    const CueSheet m = parse(dir, "FILE m.bin BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                  "  TRACK 02 MODE2/2336\n    INDEX 01 00:00:20\n");
    EXPECT_EQ(m.disc.sessions[0].tracks[1].start, 20);
    EXPECT_EQ(m.disc.sessions[0].tracks[1].end, 50);
    EXPECT_EQ(m.extents[1].offset, 20u * 2048);
    EXPECT_EQ(m.extents[1].sectorSize, 2336u);
}

TEST(CueReader, FilesResolveInTheSheetsFolderAndOnlyRegularFilesAreRead)
{
    pyrovane::test::TempDir dir;
    fs::create_directories(dir / "sheet" / "inner");
    fs::create_directories(dir / "other");
    save(dir / "sheet" / "in.bin", Bytes(2352 * 4, 0));
    save(dir / "sheet" / "inner" / "deep.bin", Bytes(2352 * 4, 0));
    save(dir / "other" / "out.bin", Bytes(2352 * 4, 0));
    fs::create_symlink(dir / "other" / "out.bin", dir / "sheet" / "link.bin");
    // A relative link target is resolved from the folder that holds the link, so this one stays
    // inside the sheet's folder.
    fs::create_symlink("in.bin", dir / "sheet" / "inlink.bin");
    struct Row {
        std::string name;
        bool outside;
    } rows[] = {{"in.bin", false},
                {"inner\\deep.bin", false},
                {"inner/../in.bin", false},
                {"../sheet/in.bin", false},
                {"../other/out.bin", true},
                {(dir / "other" / "out.bin").string(), true},
                {(dir / "sheet" / "in.bin").string(), false},
                {"link.bin", true},
                {"inlink.bin", false}};
    for (const Row& r : rows) {
        text(dir / "sheet" / "s.cue", "FILE \"" + r.name + "\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
        const CueSheet s = readCueSheet(dir / "sheet" / "s.cue");
        // What counts is where the file finally lies, not how its name is written. A path that
        // climbs out and comes back, or an absolute path into the folder, is inside; a link in the
        // folder that points elsewhere is outside. An outside file is still read and merely
        // flagged, leaving the decision to the caller.
        EXPECT_EQ(s.files[0].outsideFolder, r.outside) << r.name;
        EXPECT_EQ(s.pathsOutsideFolder().size(), r.outside ? 1u : 0u) << r.name;
    }
    // Opening a FIFO for reading normally blocks until a writer appears, so the file type must be
    // checked before the file is opened, or this test would hang.
    ASSERT_EQ(::mkfifo((dir / "sheet" / "fifo.bin").c_str(), 0600), 0);
    fs::create_directories(dir / "sheet" / "folder.bin");
    for (const char* name : {"fifo.bin", "folder.bin"}) {
        text(dir / "sheet" / "s.cue", std::string("REM\nFILE ") + name + " BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
        try {
            readCueSheet(dir / "sheet" / "s.cue");
            ADD_FAILURE() << name;
        } catch (const ImageError& e) {
            EXPECT_EQ(e.code(), ImageErrorCode::NotRegularFile) << name;
            EXPECT_EQ(e.line(), 2);
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos);
        }
    }
}

TEST(CueReader, AMissingSingleFileFallsBackToTheSheetsBin)
{
    pyrovane::test::TempDir dir;
    save(dir / "Album.BIN", Bytes(2352 * 10, 0));
    text(dir / "Album.cue", "FILE \"renamed.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
    const CueSheet s = readCueSheet(dir / "Album.cue");
    // The sheet's own base name is tried with the extension in any case. The path is that of the
    // file found, while name keeps what the sheet said.
    EXPECT_EQ(s.files[0].path, dir / "Album.BIN");
    EXPECT_EQ(s.files[0].name, "renamed.bin");
    // With two FILEs nothing is guessed: the missing one is named.
    save(dir / "second.bin", Bytes(2352 * 10, 0));
    text(dir / "Album.cue", "FILE \"renamed.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                            "FILE second.bin BINARY\n TRACK 02 AUDIO\n INDEX 01 00:00:00\n");
    try {
        readCueSheet(dir / "Album.cue");
        ADD_FAILURE() << "accepted";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.code(), ImageErrorCode::FileMissing);
        EXPECT_NE(std::string(e.what()).find("renamed.bin"), std::string::npos);
        EXPECT_EQ(e.line(), 1);
    }
}

TEST(CueReader, SeveralFilesDecodedAudioAndIndexesAcrossFiles)
{
    pyrovane::test::TempDir dir;
    save(dir / "1.wav", Bytes(10, 0));
    save(dir / "2.mp3", Bytes(10, 0));
    save(dir / "3.bin", Bytes(2352 * 50, 0));
    CueReadOptions o;
    // The reader takes the length of a compressed or WAVE file from this callback, not from the 10
    // bytes on disk. The first file decodes to 100 sectors and 4 bytes, which take up 101 sectors.
    // The check inside also proves that the MOTOROLA file, being raw, is not sent here.
    o.decodedSize = [&](const fs::path& p, CueFileType t) -> uint64_t {
        EXPECT_TRUE(t == CueFileType::Wave || t == CueFileType::Mp3);
        return p.filename() == "1.wav" ? 2352 * 100 + 4 : 2352 * 200;
    };
    // Track 2's pregap lies at the end of the first file, its INDEX 01 at the
    // start of the second (as rippers write it).
    const CueSheet s = parse(dir,
                             "FILE 1.wav WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:01:00\n"
                             "FILE 2.mp3 MP3\n  INDEX 01 00:00:00\n"
                             "FILE 3.bin MOTOROLA\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n",
                             o);
    const auto& t = s.disc.sessions[0].tracks;
    EXPECT_EQ(t[0].end, 75);
    EXPECT_EQ(t[1].pregapStart, 75);
    EXPECT_EQ(t[1].start, 101); // 25 whole sectors and a short one
    EXPECT_EQ(t[1].end, 301);
    EXPECT_EQ(t[2].start, 301);
    EXPECT_EQ(t[2].end, 351);
    EXPECT_EQ(s.files[2].type, CueFileType::Motorola);
    // Extent 1 is track 2's pregap, LBA 75 to 101, at the end of the first file. The padding
    // belongs there because the next file must start on a sector boundary.
    EXPECT_EQ(s.extents[1].lastSectorBytes, 4u);
    // Without a decoder such a sheet is refused, naming the file.
    try {
        parse(dir, "FILE 1.wav WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
        ADD_FAILURE() << "decoded file accepted without decoder";
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("1.wav"), std::string::npos);
    }
    // Decoded files hold audio only.
    try {
        // The decoder is passed in here, so the refusal comes from the data mode and not from a
        // missing decoder.
        parse(dir, "FILE 1.wav WAVE\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n", o);
        ADD_FAILURE() << "data in a WAVE file accepted";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.line(), 2);
    }
}

TEST(CueReader, LaterSessionsStartAfterTheStandardGaps)
{
    pyrovane::test::TempDir dir;
    save(dir / "d.bin", Bytes(2352 * 600, 0));
    const CueSheet s = parse(dir, "REM SESSION 01\nFILE d.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n"
                                  "REM SESSION 02\n TRACK 02 MODE1/2352\n  INDEX 01 00:02:00\n"
                                  "REM SESSION 03\n TRACK 03 MODE1/2352\n  INDEX 00 00:04:00\n  INDEX 01 00:05:00\n");
    const Disc& d = s.disc;
    ASSERT_EQ(d.sessions.size(), 3u);
    const CdTrack& t2 = d.sessions[1].tracks[0];
    EXPECT_EQ(d.sessions[0].leadOut(), 150);
    // The gap is counted from the previous lead-out to INDEX 01 and already contains the
    // 150-sector pregap, so the pregap starts at 11400 and the track at 11550.
    EXPECT_EQ(t2.start, 150 + 11400);
    EXPECT_EQ(t2.pregapStart, 150 + 11400 - 150);
    const CdTrack& t3 = d.sessions[2].tracks[0];
    EXPECT_EQ(t3.pregapStart, t2.end + 6900 - 150);
    // The 75 sectors between INDEX 00 and INDEX 01 come from the file and follow the 150 generated
    // ones, so they push the start back. Track 2 ends at 11700, which puts the pregap at 18450,
    // INDEX 00 at 18600 and the start at 18675.
    EXPECT_EQ(t3.start, t2.end + 6900 + 75);
    EXPECT_EQ(nextSessionStart(d), t3.end + 6900);
}

TEST(CueReader, TextLinesOverrideTheCdTextFile)
{
    pyrovane::test::TempDir dir;
    save(dir / "d.bin", Bytes(2352 * 300, 0));
    CdText packed;
    packed.disc.title = "From packs";
    packed.disc.performer = "Packed Band";
    packed.entry(1).title = "Packed one";
    save(dir / "d.cdt", cdtFileBytes(encodeCdText(packed, {1, 1, false})));
    CueSheet s = parse(dir, "CDTEXTFILE d.cdt\nFILE d.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(s.disc.cdText, packed);
    EXPECT_FALSE(s.disc.cdTextPacks.empty());
    s = parse(dir, "CDTEXTFILE \"d.cdt\"\nTITLE \"From the line\"\nFILE d.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    // The override works field by field: the title comes from the sheet, while the performer and
    // track title still come from the packs. The order matters to the raw packs too, since they
    // can be kept for writing only while they say the same as the texts.
    EXPECT_EQ(s.disc.cdText.disc.title, "From the line");
    EXPECT_EQ(s.disc.cdText.disc.performer, "Packed Band");
    EXPECT_EQ(s.disc.cdText.entry(1).title, "Packed one");
    EXPECT_TRUE(s.disc.cdTextPacks.empty()) << "packs that no longer match the texts are dropped";
    try {
        parse(dir, "CDTEXTFILE gone.cdt\nFILE d.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
        ADD_FAILURE() << "missing CD-Text file accepted";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.code(), ImageErrorCode::FileMissing);
        EXPECT_EQ(e.line(), 1);
    }
}

TEST(CueReader, Latin1SheetsAndTheSizeBound)
{
    pyrovane::test::TempDir dir;
    save(dir / "d.bin", Bytes(2352 * 10, 0));
    // The byte E9 followed by a blank is not valid UTF-8, so the sheet is read as ISO 8859-1. Both
    // spellings of the title must end up as the same UTF-8 text.
    const CueSheet s = parse(dir, "TITLE \"Caf\xE9 M\xFCller\"\nFILE d.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(s.disc.cdText.disc.title, "Café Müller");
    const CueSheet u = parse(dir, "TITLE \"Café Müller\"\nFILE d.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    EXPECT_EQ(u.disc.cdText.disc.title, "Café Müller");

    std::string big = "FILE d.bin BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n";
    // Blanks are added after the last line, so the sheet stays valid and its size is the sole
    // reason to refuse it.
    big.resize(kMaxCueSheetSize + 1, ' ');
    try {
        parse(dir, big);
        ADD_FAILURE() << "oversized sheet accepted";
    } catch (const ImageError& e) {
        EXPECT_EQ(e.code(), ImageErrorCode::SheetTooLarge);
    }
    // Exactly at the bound is still a sheet (blank lines are nothing).
    big.resize(kMaxCueSheetSize);
    EXPECT_NO_THROW(parse(dir, big));
}

TEST(CueReader, SheetBesideAnImageMatchesTheExtensionInAnyCase)
{
    pyrovane::test::TempDir dir;
    save(dir / "Game.bin", Bytes(2352, 0));
    EXPECT_TRUE(sheetBeside(dir / "Game.bin").empty());
    // The content is not a sheet at all; the search goes by file name and does not parse what it
    // finds.
    text(dir / "Game.CuE", "x");
    EXPECT_EQ(sheetBeside(dir / "Game.bin"), dir / "Game.CuE");
    text(dir / "game.cue", "x"); // another base name: not this image's
    EXPECT_EQ(sheetBeside(dir / "Game.bin").filename().string().substr(0, 4), "Game");
}
