// The image-burning tool run as a program from its command line on a
// virtual recorder, each run ending by itself: the written medium is
// exported with pyrovane-vrec and judged against the image by cmp-like
// comparison, by cd-info and by ffmpeg's own decoding.

#include "tests/support/recorder_program_test.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pyrovane::test;
namespace fsys = std::filesystem;

namespace {

using Args = std::vector<std::string>;

class ScorvaleProgram : public RecorderProgramTest {
protected:
    ScorvaleProgram() : RecorderProgramTest("pyrovane-scorvale", "Eject=0\nSleep=0\nVerify=0\n") {}

    // The [Pyrovane] keys of the next run.
    void settings(const std::string& keys)
    {
        writeFile(options.appData / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\nEject=0\nSleep=0\n" + keys);
    }
    ToolResult vrec(Args args) { return vrecTool(std::move(args)); }
    // Runs scorvale with the arguments; the log of this run alone.
    ProgramResult burn(const Args& args)
    {
        fsys::remove(options.appData / "Pyrovane/Pyrovane/log.txt");
        return runProgram("scorvale", args, options);
    }
    std::string exported(const std::string& name, const Args& extra = {})
    {
        Args args{"export", recorder(), (dir / name).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolResult r = vrec(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return readFile(dir / name);
    }
    void tool(const Args& args)
    {
        const ToolResult r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << args[0] << ": " << r.output;
    }
    // A folder of three files in two folders, with links to "/" and to its
    // own folder that a read-back must not follow.
    fsys::path sourceTree()
    {
        const fsys::path src = dir / "src";
        fsys::create_directories(src / "sub");
        writeFile(src / "one.dat", std::string(300000, '1'));
        writeFile(src / "two.dat", std::string(200000, '2'));
        writeFile(src / "sub/three.txt", "three\n");
        std::error_code ec;
        fsys::create_directory_symlink("/", src / "root", ec);
        fsys::create_directory_symlink(".", src / "sub/self", ec);
        return src;
    }
    fsys::path xorrisoImage(const std::string& name)
    {
        const fsys::path image = dir / name;
        tool({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", image.string(), sourceTree().string()});
        return image;
    }
    // s16le stereo 44.1 kHz of a sine.
    std::string pcm(const std::string& name, double seconds, int frequency)
    {
        const fsys::path out = dir / name;
        tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              "sine=frequency=" + std::to_string(frequency) + ":duration=" + std::to_string(seconds), "-ar",
              "44100", "-ac", "2", "-f", "s16le", out.string()});
        return readFile(out);
    }
    static std::string padded(std::string bytes)
    {
        bytes.resize((bytes.size() + 2351) / 2352 * 2352, '\0');
        return bytes;
    }
    // "number type start" of each track cd-info lists for a sheet.
    static std::vector<std::string> cdInfoTracks(const std::string& listing)
    {
        std::vector<std::string> tracks;
        const std::regex row(R"(^\s*(\d+): \d\d:\d\d:\d\d\s+(\d+)\s+(\w+))");
        std::istringstream in(listing);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, row) && m[3] != "leadout")
                tracks.push_back(m[1].str() + " " + m[3].str() + " " + std::to_string(std::stoi(m[2].str())));
        }
        return tracks;
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

// An ISO is written whole: the medium holds the image byte for byte in one
// track, closed or appendable as FinalizeISO says. The second row gives the
// command line in lower case.
TEST_F(ScorvaleProgram, IsoImagesAreWrittenByteForByte)
{
    const fsys::path xorriso = xorrisoImage("x.iso");
    const fsys::path udf = dir / "u.iso";
    tool({"genisoimage", "-quiet", "-udf", "-o", udf.string(), (dir / "src").string()});
    struct Row {
        const char* name;
        fsys::path image;
        const char* medium;
        const char* finalize;
        Args flags;
        const char* status;
    } rows[] = {
        {"xorriso on a DVD+R, finalized", xorriso, "DVD+R", "1", {"E", "-B", "-X"}, "status closed"},
        {"genisoimage -udf on a CD-R, open, no cache", udf, "CD-R", "0\nCache=0", {"e", "-b", "-x"},
         "status appendable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings(std::string("Verify=0\nFinalizeISO=") + row.finalize + "\n");
        insertMedium(row.medium);
        Args args{row.image.string()};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        const ProgramResult result = burn(args);
        EXPECT_TRUE(result.exitedWith(0)) << result.err;
        const std::string log = logText();
        EXPECT_TRUE(has(log, "Burn process completed successfully")) << log;
        EXPECT_TRUE(has(log, row.image.string())) << log;
        EXPECT_TRUE(exported("out.iso") == readFile(row.image)) << "the medium differs from the image";
        const std::string show = vrec({"show", recorder()}).output;
        EXPECT_TRUE(has(show, row.status)) << show;
        EXPECT_TRUE(has(show, "track 1 ")) << show;
        EXPECT_FALSE(has(show, "track 2 ")) << show;
    }
}

// A BIN of two audio tracks with a pregap and CD-Text, burnt from its sheet
// and from the BIN itself; a sheet of a WAVE and an MP3 file decoded to CD
// audio. cd-info reads the exported sheet.
TEST_F(ScorvaleProgram, CueSheetsGiveTheirTracksTextsAndAudio)
{
    const std::string bin = pcm("album.bin", 4.0, 440);
    writeFile(dir / "album.cue", "CATALOG 0123456789012\n"
                                 "PERFORMER \"Disc Artist\"\nTITLE \"Disc Title\"\n"
                                 "FILE \"album.bin\" BINARY\n"
                                 "  TRACK 01 AUDIO\n    TITLE \"First\"\n    PERFORMER \"Singer A\"\n"
                                 "    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    TITLE \"Second\"\n"
                                 "    INDEX 00 00:01:00\n    INDEX 01 00:02:00\n");
    const std::vector<std::string> tracks{"1 audio 0", "2 audio 150"};
    for (const char* given : {"album.cue", "album.bin"}) {
        SCOPED_TRACE(given);
        insertMedium("CD-R");
        const ProgramResult result = burn({(dir / given).string(), "E", "-B", "-X"});
        EXPECT_TRUE(result.exitedWith(0)) << result.err;
        EXPECT_TRUE(has(logText(), "Burn process completed successfully")) << logText();
        EXPECT_TRUE(exported("disc.bin", {"--cue", "--cdt"}) == bin) << "the exported BIN differs";
        const ToolResult info =
            runTool({"cd-info", "--no-device-info", "--no-header", "--cue-file", (dir / "disc.cue").string()});
        EXPECT_EQ(cdInfoTracks(info.output), tracks) << info.output;
        for (const char* text : {"TITLE: Disc Title", "PERFORMER: Disc Artist", "TITLE: First",
                                 "PERFORMER: Singer A", "TITLE: Second"})
            EXPECT_TRUE(has(info.output, text)) << text << "\n" << info.output;
    }

    // Decoded files: whatever they hold, each becomes 44.1 kHz stereo
    // padded to whole sectors, as ffmpeg decodes it.
    tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=300:duration=1.3", "-ar", "22050",
          "-ac", "1", (dir / "voice.wav").string()});
    tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=500:duration=2.1", "-ar", "44100",
          "-ac", "2", (dir / "tune.mp3").string()});
    writeFile(dir / "mixed.cue", "FILE \"voice.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "FILE \"tune.mp3\" MP3\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    std::string expected;
    for (const char* file : {"voice.wav", "tune.mp3"}) {
        const fsys::path raw = dir / (std::string(file) + ".raw");
        tool({"ffmpeg", "-loglevel", "error", "-y", "-i", (dir / file).string(), "-f", "s16le", "-ar", "44100", "-ac",
              "2", raw.string()});
        expected += padded(readFile(raw));
    }
    insertMedium("CD-R");
    const ProgramResult result = burn({(dir / "mixed.cue").string(), "E", "-B", "-X"});
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
    const std::string disc = exported("mixed-disc.bin", {"--cue"});
    EXPECT_EQ(disc.size(), expected.size());
    EXPECT_TRUE(disc == expected) << "the decoded audio differs from ffmpeg's";
    const ToolResult info =
        runTool({"cd-info", "--no-device-info", "--no-header", "--cue-file", (dir / "mixed-disc.cue").string()});
    const auto listed = cdInfoTracks(info.output);
    ASSERT_EQ(listed.size(), 2u) << info.output;
    EXPECT_EQ(listed[1], "2 audio " + std::to_string(padded(readFile(dir / "voice.wav.raw")).size() / 2352));
}

// Any other extension is read as an image by the engine: a copy of an ISO
// named ".img" gives the same medium, and the image itself is only read.
TEST_F(ScorvaleProgram, RawImagesAreCopiedTrackByTrack)
{
    const fsys::path iso = xorrisoImage("x.iso");
    const fsys::path img = dir / "copy.IMG";
    fsys::copy_file(iso, img);
    const auto before = fsys::last_write_time(img);
    settings("Verify=0\n");
    insertMedium("CD-R");
    const ProgramResult result = burn({img.string(), "E", "-B", "-X"});
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_TRUE(has(logText(), "Burn process completed successfully")) << logText();
    EXPECT_TRUE(exported("out.iso") == readFile(iso)) << "the medium differs from the image";
    EXPECT_TRUE(readFile(img) == readFile(iso));
    EXPECT_EQ(fsys::last_write_time(img), before);
}

// Verify=1 reads every file of the new disc back: a damaged sector of one
// file's extent names that file and fails; links on the disc are not
// followed (one to "/" would walk the computer); an audio CD counts its
// tracks.
TEST_F(ScorvaleProgram, TheDiscIsReadBack)
{
    const fsys::path iso = xorrisoImage("x.iso");
    settings("Verify=1\n");

    insertMedium("DVD+R");
    ProgramResult result = burn({iso.string(), "E", "-B", "-X"});
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_TRUE(has(logText(), "Verify process completed successfully (3 files checked)")) << logText();

    // The extent of /two.dat as xorriso reports it.
    const ToolResult lba = runTool({"xorriso", "-indev", iso.string(), "-find", "/two.dat", "-exec", "report_lba"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lba.output, m, std::regex(R"(File data lba:\s*\d+\s*,\s*(\d+)\s*,)")))
        << lba.output;
    insertMedium("DVD+R");
    ASSERT_EQ(vrec({"damage", recorder(), std::to_string(std::stoi(m[1].str()) + 3), "1"}).exitCode, 0);
    result = burn({iso.string(), "E", "-B", "-X"});
    EXPECT_FALSE(result.timedOut);
    const std::string log = logText();
    EXPECT_TRUE(has(log, "Burn process completed successfully")) << log;
    EXPECT_TRUE(has(log, "Unable to read file E:\\two.dat")) << log;
    EXPECT_FALSE(has(log, "Unable to read file E:\\one.dat")) << log;
    EXPECT_TRUE(has(log, "Verify process failed")) << log;

    pcm("audio.bin", 3.0, 440);
    writeFile(dir / "audio.cue", "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n");
    insertMedium("CD-R");
    result = burn({(dir / "audio.cue").string(), "E", "-B", "-X"});
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_TRUE(has(logText(), "Verify process completed successfully (3 files checked)")) << logText();
}

// Unattended runs that cannot burn end by themselves with their reason;
// the medium is not touched.
TEST_F(ScorvaleProgram, UnattendedRefusalsEndTheRun)
{
    const fsys::path iso = xorrisoImage("x.iso");
    writeFile(dir / "bad.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    writeFile(dir / "lonely.bin", std::string(2352 * 10, 'x'));
    writeFile(dir / "junk.nrg", std::string(5000, 'n'));
    struct Row {
        const char* name;
        Args args;
        const char* reason;
        const char* logLine = "";
        std::vector<std::string> medium = {"CD-R"}; // the type and further insert arguments
        bool eject = false;                         // the tray is opened before the run
    } rows[] = {
        // ChooseImage ignores a path that is not there: nothing is chosen.
        {"no image", {(dir / "none.iso").string(), "E", "-B", "-X"}, "You must select the disc image"},
        // The warning, then the engine's refusal of the sheet: the log is
        // saved and -X closes.
        {"a sheet naming a missing file", {(dir / "bad.cue").string(), "E", "-B", "-X"}, "gone.bin",
         "Prepare process failed ("},
        {"a BIN without its sheet", {(dir / "lonely.bin").string(), "E", "-B", "-X"}, "lonely.cue",
         "Prepare process failed ("},
        // A file named .nrg that is no NRG image (cut before its footer) is
        // not burnt as sectors: the engine does not open it.
        {"a file named .nrg that is none", {(dir / "junk.nrg").string(), "E", "-B", "-X"},
         "Prepare process failed (Unknown format of the disc image)", "Prepare process failed ("},
        // The engine's preparation refuses a raw image larger than the disc.
        {"a raw image larger than the disc", {(dir / "large.img").string(), "E", "-B", "-X"},
         "Unknown format of the disc image: There is not enough space on the disc", "Prepare process failed (",
         {"CD-R", "--size", "600000"}},
        // The disc checks: nobody answers a prompt, the run ends.
        {"no disc", {iso.string(), "E", "-B", "-X"}, "There is no disc in the drive.", "", {"CD-R"}, true},
        {"a closed disc", {iso.string(), "E", "-B", "-X"}, "The disc is not empty.", "",
         {"CD-R", "--from", iso.string(), "--closed"}},
        {"a used rewritable disc", {iso.string(), "E", "-B", "-X"}, "The rewritable disc you inserted is not empty.",
         "", {"CD-RW", "--from", iso.string()}},
    };
    fsys::copy_file(iso, dir / "large.img");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        insertMedium(row.medium.front(), {row.medium.begin() + 1, row.medium.end()});
        if (row.eject)
            ASSERT_EQ(vrec({"eject", recorder()}).exitCode, 0);
        const std::string before = vrec({"show", recorder()}).output;
        const ProgramResult result = burn(row.args);
        EXPECT_FALSE(result.timedOut) << "the run waited for an answer";
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(has(result.err + logText(), row.reason)) << result.err << logText();
        EXPECT_TRUE(has(logText(), row.logLine)) << logText();
        // A copy that started is headed by the image's path.
        if (*row.logLine != '\0')
            EXPECT_TRUE(has(logText(), "\n" + row.args[0] + "\n\nDisc #1 of 1")) << logText();
        EXPECT_EQ(vrec({"show", recorder()}).output, before);
    }
}
