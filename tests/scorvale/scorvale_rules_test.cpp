// The image-burning tool's rules without a window: the road an image takes,
// what the checks ask for, the capacity display, the raw track list, the
// engine options and option keys, and the measuring of CUE sheets with the
// engine's reader.

#include "imagecopy/scorvale/image_rules.h"
#include "shell/command_line.h"
#include "shell/ini_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

using namespace pyrovane::scorvale;
using pyrovane::engine::rtfAudio;
using pyrovane::engine::rtfMode1;
using pyrovane::engine::rtfMode1Raw;
namespace fsys = std::filesystem;

namespace {

// Runs the tool's rule functions on fixed inputs, mostly as tables of rows in one loop, with the
// row printed when it fails. The tests before the CUE section touch no files. Those built on
// SheetMeasuring write sheets and track files into a temporary directory and measure them, and one
// of them needs ffmpeg on the machine. Some limits turn up in more than one table, such as
// 4706074624 bytes for a single-layer DVD, so a changed limit has to be followed through the
// tables and the texts. Texts with numbers are compared in US English, so the comma in 4,488 does
// not depend on the machine's locale.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// The text after the last dot decides, whatever its case: a.b.Iso is an ISO and disc.iso.img is
// raw. A path without a dot, even one named just iso, is raw too. A BIN counts as Cue because it
// is burnt through its sheet, and an unknown extension falls to Raw instead of being refused.
TEST(ImageKind, ExtensionInAnyCaseChoosesTheRoad)
{
    const struct {
        const char* path;
        ImageKind kind;
    } rows[] = {
        {"/d/disc.iso", ImageKind::Iso},   {"/d/DISC.ISO", ImageKind::Iso},  {"/d/a.b.Iso", ImageKind::Iso},
        {"/d/album.cue", ImageKind::Cue},  {"/d/album.CUE", ImageKind::Cue}, {"/d/album.bin", ImageKind::Cue},
        {"/d/album.BiN", ImageKind::Cue},  {"/d/copy.img", ImageKind::Raw},  {"/d/copy.nrg", ImageKind::Raw},
        {"/d/apple.dmg", ImageKind::Raw},  {"/d/noextension", ImageKind::Raw}, {"/d/iso", ImageKind::Raw},
        {"/d/disc.iso.img", ImageKind::Raw},
    };
    for (const auto& r : rows)
        EXPECT_EQ(imageKindOf(QString::fromLatin1(r.path)), r.kind) << r.path;
}

// Each limit belongs to the smaller disc, so the rows come in pairs one byte apart: 838860800
// bytes (800 MiB) still asks for a CD and 838860801 for a DVD. The next steps are at 4706074624
// and at 8547991552 bytes, which is 8152 MiB. The leading space is part of the returned text.
TEST(RequiredDisc, KindBySize)
{
    const struct {
        std::int64_t size;
        const char* kind;
    } rows[] = {
        {0, " CD-R/RW"},
        {838860800LL, " CD-R/RW"},
        {838860801LL, " DVD\u00B1R/RW"},
        {4706074624LL, " DVD\u00B1R/RW"},
        {4706074625LL, " DVD\u00B1R/RW DL"},
        {8547991552LL, " DVD\u00B1R/RW DL"},
        {10LL * 1000 * 1000 * 1000, " BD-R/RE DL"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(requiredDiscKindFor(r.size), QString::fromUtf8(r.kind)) << r.size;
}

// The first value of a row is the medium code, and a size equal to the limit still fits. The CD
// limit here, 840957664 bytes, is higher than the 838860800 at which the required disc changes to
// a DVD, so a size between the two names a DVD and yet raises no shortage on a CD. Codes without a
// test return None however large the image is: the BD rows use 200 TiB.
TEST(SpaceTest, OnlyCdAndSingleLayerDvdMediaAreTested)
{
    constexpr std::int64_t MiB = 1048576;
    const struct {
        int code;
        std::int64_t size;
        SpaceShortage shortage;
    } rows[] = {
        {2, 820 * MiB, SpaceShortage::Cd},          // CD-R
        {3, 840957664LL, SpaceShortage::None},      // CD-RW exactly at the limit
        {1, 840957665LL, SpaceShortage::Cd},        // CD-ROM
        {2, 838860801LL, SpaceShortage::None},      // asks for a DVD but fits the CD test
        {11, 4706074625LL, SpaceShortage::Dvd},     // DVD+R
        {5, 4706074625LL, SpaceShortage::Dvd},      // DVD-R
        {9, 4706074624LL, SpaceShortage::None},
        {15, 10 * 1024 * MiB, SpaceShortage::None}, // DVD+R DL
        {4, 10 * 1024 * MiB, SpaceShortage::None},  // DVD-ROM
        {6, 10 * 1024 * MiB, SpaceShortage::None},  // DVD-RAM
        {18, 200LL * 1024 * 1024 * MiB, SpaceShortage::None}, // BD-R
        {19, 200LL * 1024 * 1024 * MiB, SpaceShortage::None}, // BD-RE
        {0, 10 * 1024 * MiB, SpaceShortage::None},
    };
    for (const auto& r : rows)
        EXPECT_EQ(spaceShortage(r.code, r.size), r.shortage) << r.code << " " << r.size;

    // The figures shown are whole megabytes of 1048576 bytes, rounded to the nearest. The CD limit
    // of 840957664 bytes is 801.9997 MB and reads 802, and the DVD limit of 4706074624 bytes is
    // 4488.06 MB and reads 4,488.
    EXPECT_EQ(spaceText(SpaceShortage::Cd, 820 * MiB, {}, kEnglish),
              "There is not enough space on the disc.\n802 MB is available, 820 MB is required.");
    EXPECT_EQ(spaceText(SpaceShortage::Dvd, 5000 * MiB, {}, kEnglish),
              "There is not enough space on the disc.\n4,488 MB is available, 5,000 MB is required.");
}

// The disc column is a position in the list of disc sizes: 0 is the CD with 703 MB, 1 the DVD with
// 4,488 MB and 2 the double-layer DVD with 8,152 MB. The total changes its unit just above 1 GiB:
// 1073741824 bytes read 1,024 MB, and one byte more reads 1.00 GB.
TEST(CapacityDisplay, ImageAgainstTheChosenDisc)
{
    constexpr std::int64_t MiB = 1048576;
    const struct {
        std::int64_t size;
        int disc;
        int percent;
        bool full;
        const char* free;
        const char* total;
    } rows[] = {
        {0, 0, 0, false, "Free space: 703 MB", "Total size: 0 MB"},
        {100 * MiB, 0, 14, false, "Free space: 603 MB", "Total size: 100 MB"},
        // Over the CD: the missing megabytes and a full red wheel.
        {800 * MiB, 0, 100, true, "Free space: 97 MB required", "Total size: 800 MB"},
        {737277952LL, 0, 100, true, "Free space: 0 MB required", "Total size: 703 MB"},
        {1073741824LL, 1, 22, false, "Free space: 3,464 MB", "Total size: 1,024 MB"},
        {1073741825LL, 1, 22, false, "Free space: 3,464 MB", "Total size: 1.00 GB"},
        {3 * 1073741824LL + 536870912LL, 2, 43, false, "Free space: 4,568 MB", "Total size: 3.50 GB"},
    };
    for (const auto& r : rows) {
        const auto u = imageDiscUsage(r.size, r.disc, {}, kEnglish);
        // The percentage is cut, not rounded: 1024 of 4488 MB is 22.8 and gives 22, and 3584 of
        // 8152 MB is 43.96 and gives 43.
        EXPECT_EQ(u.percent, r.percent) << r.size;
        // The full state follows from the byte count, not from the megabytes shown. At 737277952
        // bytes the shortage reads 0 MB, yet the wheel is full and the text says required.
        EXPECT_EQ(u.full, r.full) << r.size;
        EXPECT_EQ(u.hint, QString::number(r.percent) + "%") << r.size;
        EXPECT_EQ(u.freeText, QString::fromLatin1(r.free)) << r.size;
        EXPECT_EQ(u.sizeText, QString::fromLatin1(r.total)) << r.size;
    }
}

// An entry holds the track number, the index, the format, the start sector, the length in sectors
// and an offset in bytes. The offset is the byte length of the entry just before, not a position
// in the file: after a track of 300 sectors and a gap of 150, the third entry carries 150 * 2352,
// not 450 * 2352. A gap's length is the next start less the previous end, so 450 - 300 gives 150
// and 250 - 300 gives -50.
TEST(RawTrackList, EntriesAsTheEngineIsToBeGivenThem)
{
    using Entries = std::vector<RawTrackEntry>;
    const struct {
        const char* name;
        std::vector<ImageTrack> tracks;
        std::int64_t fileSize;
        Entries entries;
    } rows[] = {
        {"one data track filling the file",
         {{0, 1000, rtfMode1}},
         1000 * 2048,
         {{1, 1, rtfMode1, 0, 1000, 0}}},
        {"the file holds the 150 sectors before track 1: a gap from -150",
         {{0, 1000, rtfMode1Raw}},
         1150 * 2352,
         {{1, 0, rtfMode1Raw, -150, 150, 0}, {1, 1, rtfMode1Raw, 0, 1000, 150 * 2352}}},
        {"contiguous tracks: no gap, the offset is the track before",
         {{0, 300, rtfAudio}, {300, 200, rtfAudio}},
         500 * 2352,
         {{1, 1, rtfAudio, 0, 300, 0}, {2, 1, rtfAudio, 300, 200, 300 * 2352}}},
        {"a gap between tracks carries index 0 and the next track's number",
         {{0, 300, rtfMode1Raw}, {450, 200, rtfAudio}},
         500 * 2352,
         {{1, 1, rtfMode1Raw, 0, 300, 0},
          {2, 0, rtfAudio, 300, 150, 300 * 2352},
          {2, 1, rtfAudio, 450, 200, 150 * 2352}}},
        {"mixed sector sizes count each track by its own",
         {{0, 100, rtfMode1}, {100, 100, rtfAudio}},
         100 * 2048 + 100 * 2352,
         {{1, 1, rtfMode1, 0, 100, 0}, {2, 1, rtfAudio, 100, 100, 100 * 2048}}},
        {"overlapping tracks give a gap of negative length (the engine refuses it)",
         {{0, 300, rtfAudio}, {250, 200, rtfAudio}},
         500 * 2352,
         {{1, 1, rtfAudio, 0, 300, 0},
          {2, 0, rtfAudio, 300, -50, 300 * 2352},
          {2, 1, rtfAudio, 250, 200, -50 * 2352}}},
        {"no tracks", {}, 4096, {}},
    };
    // The file size matters for the gap before track 1: 1150 sectors in the file against 1000 in
    // the track leave 150, which become index 0 starting at -150. Where the file is no larger than
    // its tracks, the list begins with index 1.
    for (const auto& r : rows)
        EXPECT_EQ(rawTrackEntries(r.tracks, r.fileSize), r.entries) << r.name;
    // These sizes turn sector counts into the byte offsets above, so a wrong one would shift the
    // track that follows.
    EXPECT_EQ(SectorSizeOf(rtfMode1), 2048);
    EXPECT_EQ(SectorSizeOf(rtfMode1Raw), 2352);
    EXPECT_EQ(SectorSizeOf(pyrovane::engine::rtfMode2Raw), 2352);
    EXPECT_EQ(SectorSizeOf(rtfAudio), 2352);
}

// The five switches are on before the call, so a row with false shows that the switch is taken
// out. The two file system switches have no setting here and must come through untouched, which an
// assignment of a fresh set would break.
TEST(EngineOptions, SwitchesFollowTheSettingsAndKeepTheRest)
{
    using namespace pyrovane::engine;
    const struct {
        bool finalize, burnProof, opc;
        std::uint32_t cacheMb;
    } rows[] = {{true, true, true, 128}, {false, false, false, 0}, {true, false, true, 1024}, {false, true, false, 7}};
    for (const auto& r : rows) {
        pyrovane::shell::ToolOptions fields;
        fields.Finalize = r.finalize;
        fields.BurnProof = r.burnProof;
        fields.OPC = r.opc;
        fields.Buffer = r.cacheMb;
        TBurningOptions options;
        options.Switches = {osJolietFileSystem, osRockRidgeFileSystem, osFinalize, osUnderrunProtection, osPerformOPC};
        applyImageBurnOptions(fields, options);
        // The setting is in megabytes and the engine takes bytes: 128 becomes 134217728. The cast
        // comes before the product because 32 bits would wrap from 4096 MB on.
        EXPECT_EQ(options.CacheSize, std::int64_t(r.cacheMb) * 1048576);
        EXPECT_EQ(options.Switches.contains(osFinalize), r.finalize);
        EXPECT_EQ(options.Switches.contains(osUnderrunProtection), r.burnProof);
        EXPECT_EQ(options.Switches.contains(osPerformOPC), r.opc);
        EXPECT_TRUE(options.Switches.contains(osJolietFileSystem));
        EXPECT_TRUE(options.Switches.contains(osRockRidgeFileSystem));
    }
}

// Finalize and Buffer are set away from their defaults of true and 128, so the zeros read back
// come from the object and not from a fallback. Comparing whole sets fails on an extra key as well
// as on a missing one.
TEST(OptionKeys, TheBurnPageWritesItsSevenKeysAlone)
{
    pyrovane::shell::IniDocument ini;
    pyrovane::shell::ToolOptions o;
    o.Finalize = false;
    o.Buffer = 0;
    pyrovane::shell::writeOptions(ini, imageOptionsProfile(), o);
    const std::set<QString> expected = {"Eject", "FinalizeISO", "BurnProof", "OPC", "Cache", "Verify", "LowSpeed"};
    std::set<QString> written;
    for (const auto& [key, value] : ini.pairs(QStringLiteral("Pyrovane")))
        written.insert(key);
    EXPECT_EQ(written, expected);
    // The fallback x differs from any value expected here, so a key that was not written cannot
    // pass as 0.
    EXPECT_EQ(ini.readString("Pyrovane", "FinalizeISO", "x"), "0");
    EXPECT_EQ(ini.readString("Pyrovane", "Cache", "x"), "0");
    // Nothing but the one section.
    EXPECT_EQ(ini.toText().count('['), 1);
}

// The finalize switch is read from FinalizeISO alone. With FinalizeISO=0 and Finalize=1 it is off,
// and with just Finalize=0 it stays at its default of on. A cache value that is not a number, such
// as lots, gives the default of 128, while 0 is a valid value and is kept.
TEST(OptionKeys, DefaultsAndTheFinalizeKeyWhenRead)
{
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* text;
        bool finalize, verify, opc, burnProof, eject;
        std::uint32_t cache;
    } rows[] = {
        {"", true, false, true, true, true, 128},
        {"[Pyrovane]\nFinalizeISO=0\nFinalize=1\n", false, false, true, true, true, 128},
        {"[Pyrovane]\nFinalize=0\n", true, false, true, true, true, 128},
        {"[Pyrovane]\nVerify=1\nOPC=0\nBurnProof=0\nEject=0\nCache=0\n", true, true, false, false, false, 0},
        {"[Pyrovane]\nCache=lots\n", true, false, true, true, true, 128},
    };
    for (const auto& r : rows) {
        const pyrovane::shell::IniDocument ini = pyrovane::shell::IniDocument::parse(QString::fromLatin1(r.text));
        pyrovane::shell::ToolOptions o;
        // Starting from 10 shows that reading sets the count back to 1 and does not merely leave
        // it alone.
        o.int_Copies = 10;
        pyrovane::shell::readOptions(ini, imageOptionsProfile(), now, QString(), o);
        EXPECT_EQ(o.Finalize, r.finalize) << r.text;
        EXPECT_EQ(o.Verify, r.verify) << r.text;
        EXPECT_EQ(o.OPC, r.opc) << r.text;
        EXPECT_EQ(o.BurnProof, r.burnProof) << r.text;
        EXPECT_EQ(o.Eject, r.eject) << r.text;
        EXPECT_EQ(o.Buffer, r.cache) << r.text;
        EXPECT_EQ(o.int_Copies, 1) << "copies are never kept";
    }
}

// The arguments are taken by position: image, drive, burn, exit. The path keeps its case, while
// the other three are turned to capitals, so /dev/sr1 arrives as /DEV/SR1 and whoever uses the
// drive must compare it that way. An empty first argument empties the rest too, even when they are
// given.
TEST(CommandLine, ImageDriveBurnExit)
{
    using pyrovane::shell::CommandLine;
    const struct {
        QStringList args;
        const char *path, *drive, *burn, *exit;
    } rows[] = {
        {{"/d/disc.iso", "e", "-b", "-x"}, "/d/disc.iso", "E", "-B", "-X"},
        {{"/d/Disc.ISO", "sr0"}, "/d/Disc.ISO", "SR0", "", ""},
        {{"/d/a b.cue", "/dev/sr1", "-B"}, "/d/a b.cue", "/DEV/SR1", "-B", ""},
        {{"", "E", "-B", "-X"}, "", "", "", ""},
        {{}, "", "", "", ""},
    };
    for (const auto& r : rows) {
        const CommandLine c = CommandLine::parseFileFirst(r.args);
        EXPECT_EQ(c.ParamPath, QString::fromLatin1(r.path)) << r.args.join(' ').toStdString();
        EXPECT_EQ(c.ParamDrive, QString::fromLatin1(r.drive));
        EXPECT_EQ(c.ParamBurn, QString::fromLatin1(r.burn));
        EXPECT_EQ(c.ParamExit, QString::fromLatin1(r.exit));
    }
}

// --- CUE sheets --------------------------------------------------------------------

class SheetMeasuring : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the sheets or tracks
    // of another.
    pyrovane::test::TempDir dir{"pyrovane-scorvale-sheets"};

    // Returns the path so that the sheet can be written and measured in one expression. The track
    // files it names have to exist by then.
    fsys::path sheet(const std::string& name, const std::string& text)
    {
        pyrovane::test::writeFile(dir / name, text);
        return dir / name;
    }
    // The content is filler. For BINARY tracks the size is what counts, in sectors of 2352 bytes.
    void bin(const std::string& name, std::size_t bytes) { pyrovane::test::writeFile(dir / name, std::string(bytes, 'x')); }
};

// 300 and 120 sectors make 420, or 987840 bytes. The second track starts at frame 10 of its file,
// and the ten frames before it are still counted, because whole files are added up and not the
// stretches between indexes.
TEST_F(SheetMeasuring, SizeIsTheSumOfTheFilesItNames)
{
    bin("one.bin", 2352 * 300);
    bin("two of them.bin", 2352 * 120);
    const auto m = measureCueSheet(sheet("disc.cue", "FILE \"one.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                                     "FILE \"two of them.bin\" BINARY\n  TRACK 02 AUDIO\n"
                                                     "    INDEX 00 00:00:00\n    INDEX 01 00:00:10\n"));
    ASSERT_TRUE(m.ok) << m.reason.toStdString();
    EXPECT_EQ(m.bytes, 2352 * 420);

    // A BIN of another name is what the sheet names, not a missing file.
    bin("other.bin", 2352 * 75);
    // This sheet also leaves out the quotes, the indentation and the leading zeros, and the reader
    // takes it all the same.
    const auto other = measureCueSheet(sheet("named.cue", "FILE other.bin BINARY\nTRACK 1 AUDIO\nINDEX 1 00:00:00\n"));
    ASSERT_TRUE(other.ok) << other.reason.toStdString();
    EXPECT_EQ(other.bytes, 2352 * 75);
}

// The sheet names renamed.bin, which is not there, so album.bin next to album.cue is measured in
// its place. This holds for a sheet with one FILE line; the two-file sheet in the next test is
// refused.
TEST_F(SheetMeasuring, ASingleMissingFileFallsBackToTheBinOfTheSheetsName)
{
    bin("album.bin", 2352 * 10);
    const auto m = measureCueSheet(sheet("album.cue", "FILE \"renamed.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    ASSERT_TRUE(m.ok) << m.reason.toStdString();
    EXPECT_EQ(m.bytes, 2352 * 10);
}

// The reason has to lead the user to the fault: a file name where a file is the trouble, a line
// number where the text is. A second has 75 frames, numbered 0 to 74, so 00:00:75 is out of range.
// A refused sheet reports 0 bytes, not a partial sum, although present.bin was there to be
// counted.
TEST_F(SheetMeasuring, RefusalsNameTheFileOrTheLine)
{
    bin("present.bin", 2352 * 10);
    // Opening a FIFO for reading normally blocks until a writer comes. The reader has to look at
    // the file type first, or this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* text;
        const char* reasonPart;
    } rows[] = {
        {"missing.cue",
         "FILE present.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE gone.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         "gone.bin"},
        {"frames.cue", "FILE present.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "line 3"},
        {"fifo.cue", "FILE pipe.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "not a regular file"},
        {"command.cue", "FILE present.bin BINARY\nTRACK 01 AUDIO\nPLAY 01 00:00:00\n", "line 3"},
        {"mode.cue", "FILE present.bin BINARY\nTRACK 01 CDG\nINDEX 01 00:00:00\n", "line 2"},
    };
    for (const auto& r : rows) {
        const auto m = measureCueSheet(sheet(r.name, r.text));
        EXPECT_FALSE(m.ok) << r.name;
        EXPECT_EQ(m.bytes, 0) << r.name;
        EXPECT_TRUE(m.reason.contains(QString::fromLatin1(r.reasonPart))) << r.name << ": " << m.reason.toStdString();
    }
}

TEST_F(SheetMeasuring, DecodedFilesCountAsTheCdAudioTheyHold)
{
    // One second of a 48 kHz mono tone is 44,100 stereo frames of CD audio.
    const std::string wave = (dir / "tone.wav").string();
    const auto made = pyrovane::test::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "1", wave});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto m = measureCueSheet(sheet("wave.cue", "FILE \"tone.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    ASSERT_TRUE(m.ok) << m.reason.toStdString();
    // That is 176400 bytes. The WAV itself holds about 96000, from 48000 samples of two bytes, so
    // counting the file's own size would not pass.
    EXPECT_EQ(m.bytes, 44100 * 4);

    // A file that is no audio is refused by name.
    bin("noise.wav", 5000);
    // The name ends in .wav, but 5000 bytes of filler have no WAV header, so the content decides
    // and not the extension.
    const auto bad = measureCueSheet(sheet("bad.cue", "FILE \"noise.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"));
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.reason.contains("noise.wav")) << bad.reason.toStdString();
}

// The link lies inside the folder and still counts as outside, because what matters is where it
// leads. Being listed does not make a sheet invalid: it is measured as usual, and asking the user
// is left to the caller.
TEST_F(SheetMeasuring, FilesOutsideTheFolderAreListed)
{
    pyrovane::test::writeFile(dir / "outside.bin", std::string(2352 * 10, 'o'));
    fsys::create_directories(dir / "sheets");
    pyrovane::test::writeFile(dir / "sheets/inside.bin", std::string(2352 * 10, 'i'));
    fsys::create_symlink(dir / "outside.bin", dir / "sheets/link.bin");
    const struct {
        const char* text;
        std::size_t outside;
    } rows[] = {
        {"FILE inside.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 0},
        {"FILE ../outside.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 1},
        {"FILE link.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 1},
    };
    for (const auto& r : rows) {
        pyrovane::test::writeFile(dir / "sheets/s.cue", r.text);
        EXPECT_EQ(filesOutsideSheetFolder(dir / "sheets/s.cue").size(), r.outside) << r.text;
        EXPECT_TRUE(measureCueSheet(dir / "sheets/s.cue").ok) << r.text;
    }
    const std::string absolute = "FILE \"" + (dir / "outside.bin").string() + "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    pyrovane::test::writeFile(dir / "sheets/s.cue", absolute);
    // The size is asserted before front() is called, since front() on an empty list is undefined.
    ASSERT_EQ(filesOutsideSheetFolder(dir / "sheets/s.cue").size(), 1u);
    EXPECT_EQ(filesOutsideSheetFolder(dir / "sheets/s.cue").front(), dir / "outside.bin");
}

TEST_F(SheetMeasuring, TheSheetOfABinIsFoundIgnoringTheExtensionsCase)
{
    bin("Album.bin", 2352);
    pyrovane::test::writeFile(dir / "Album.CUE", "x");
    const QString image = QString::fromStdString((dir / "Album.bin").string());
    EXPECT_EQ(cueSheetOf(image), QString::fromStdString((dir / "Album.CUE").string()));
    bin("lonely.BIN", 2352);
    EXPECT_EQ(cueSheetOf(QString::fromStdString((dir / "lonely.BIN").string())),
              QString::fromStdString((dir / "lonely.cue").string()));
    EXPECT_EQ(cueSheetOf(QString::fromStdString((dir / "Album.CUE").string())),
              QString::fromStdString((dir / "Album.CUE").string()));
}

} // namespace
