// The disc-to-image tool run as a program: `ripwell DRIVE IMAGE -X` reads
// the disc of a virtual recorder into the image and closes by itself; its
// exit status says whether the image was written. The image is judged
// against the medium's own export, byte for byte.

#include "tests/support/recorder_program_test.h"

#include <gtest/gtest.h>

#include <cmath>


namespace fs = std::filesystem;
using pyrovane::test::ProgramResult;
using pyrovane::test::randomBytes;
using pyrovane::test::readFile;
using pyrovane::test::runProgram;
using pyrovane::test::runTool;
using pyrovane::test::writeFile;

namespace {

class RipwellProgram : public pyrovane::test::RecorderProgramTest {
protected:
    RipwellProgram() : RecorderProgramTest("pyrovane-ripwell", "Sleep=0\n") {}

    // An ISO image of a small tree, made by xorriso.
    std::string image()
    {
        writeFile(dir / "src/readme.txt", "disc to image\n");
        writeFile(dir / "src/data/random.bin", randomBytes(3 << 20, 11));
        const std::string iso = (dir / "disc.iso").string();
        EXPECT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-V", "RIPWELL", "-o", iso,
                           (dir / "src").string()})
                      .exitCode,
                  0);
        return iso;
    }
    void writeSettings(const std::string& keys)
    {
        writeFile(options.appData / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\nSleep=0\n" + keys);
    }
    ProgramResult ripwell(const std::vector<std::string>& args) { return runProgram("ripwell", args, options); }
    std::string out() const { return (dir / "out.iso").string(); }
};

// A data DVD to an ISO image: the image equals the medium's export, the
// log gives the image size and the total time.
TEST_F(RipwellProgram, DataDvdToAnIsoImage)
{
    const std::string iso = image();
    insertMedium("DVD-ROM", {"--from", iso});
    const ProgramResult r = ripwell({"E", out(), "-X"});
    ASSERT_TRUE(r.exitedWith(0)) << r.err << logText();
    EXPECT_EQ(readFile(out()), readFile(iso));
    const std::string log = logText();
    const long long mb = std::llround(double(fs::file_size(iso)) / 1048576);
    EXPECT_NE(log.find("Image file size: " + std::to_string(mb) + " MB\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Copy process completed successfully"), std::string::npos);
    EXPECT_NE(log.find("Total time: 00:00:"), std::string::npos);
    EXPECT_EQ(r.err.find("Pyrovane:"), std::string::npos) << r.err;
    // Only the folder of the image is written to: nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 5); // appdata, rec, src, disc.iso, out.iso
}

// A damaged sector: with Blank off the copy fails and leaves no file
// (retries or not); with Blank on the image holds zeros in that sector
// and is otherwise the disc's.
TEST_F(RipwellProgram, DamagedSector)
{
    const std::string iso = image();
    const std::string source = readFile(iso);
    const size_t bad = source.size() / 2048 - 40; // inside the random file's data
    struct Row {
        const char* keys;
        bool written;
    } rows[] = {{"Retry=1\nBlank=0\nSoftwareRetry=0\n", false}, {"Retry=0\nBlank=0\n", false}, {"Retry=1\nBlank=1\n", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        insertMedium("DVD-ROM", {"--from", iso});
        ASSERT_EQ(vrecTool({"damage", recorder(), std::to_string(bad), "1"}).exitCode, 0);
        writeSettings(row.keys);
        fs::remove(out());
        const ProgramResult r = ripwell({"E", out(), "-X"});
        EXPECT_EQ(r.exitCode, row.written ? 0 : 1) << r.err;
        if (!row.written) {
            EXPECT_FALSE(fs::exists(out()));
            // The engine's reason, on stderr and in the saved log.
            const size_t at = r.err.find("Pyrovane: ");
            ASSERT_NE(at, std::string::npos) << r.err;
            const std::string reason = r.err.substr(at + 10, r.err.find('\n', at) - at - 10);
            EXPECT_FALSE(reason.empty());
            EXPECT_NE(logText().find(reason), std::string::npos) << logText();
            EXPECT_EQ(logText().find("Copy process completed successfully"), std::string::npos);
            // Nothing half-written beside it either.
            for (const auto& e : fs::directory_iterator(dir.path()))
                EXPECT_EQ(e.path().filename().string().find("out.iso"), std::string::npos) << e.path();
            continue;
        }
        const std::string copy = readFile(out());
        ASSERT_EQ(copy.size(), source.size());
        EXPECT_EQ(copy.substr(bad * 2048, 2048), std::string(2048, '\0'));
        EXPECT_EQ(copy.substr(0, bad * 2048), source.substr(0, bad * 2048));
        EXPECT_EQ(copy.substr((bad + 1) * 2048), source.substr((bad + 1) * 2048));
    }
}

// An audio CD to "out.bin": a BIN with its sheet, which cd-info and
// cueprint read with the source's tracks (number, type, start) and its
// CD-Text, the lines the tool adds to the engine's sheet; the tracks equal
// the source's byte for byte.
TEST_F(RipwellProgram, AudioCdToBinWithItsCdText)
{
    const std::string samples = randomBytes(300 * 2352, 21) + randomBytes(450 * 2352, 22) + randomBytes(225 * 2352, 23);
    writeFile(dir / "audio/disc.bin", samples);
    writeFile(dir / "audio/disc.cue",
              "TITLE \"Album\"\nPERFORMER \"The Band\"\nFILE \"disc.bin\" BINARY\n"
              "  TRACK 01 AUDIO\n    TITLE \"First Song\"\n    PERFORMER \"Alice\"\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    TITLE \"Second Song\"\n    INDEX 01 00:04:00\n"
              "  TRACK 03 AUDIO\n    PERFORMER \"Bob\"\n    INDEX 01 00:10:00\n");
    insertMedium("CD-R", {"--from", (dir / "audio/disc.cue").string(), "--closed"});
    const std::string bin = (dir / "out.bin").string();
    const std::string sheet = (dir / "out.cue").string();
    const ProgramResult r = ripwell({"E", bin, "-X"});
    ASSERT_TRUE(r.exitedWith(0)) << r.err << logText();
    EXPECT_NE(logText().find("Generating CUE file"), std::string::npos) << logText();
    EXPECT_EQ(readFile(bin), samples);

    const std::string info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", sheet}).output;
    for (const char* track : {"  1: 00:02:00  000000 audio", "  2: 00:06:00  000300 audio", "  3: 00:12:00  000750 audio"})
        EXPECT_NE(info.find(track), std::string::npos) << track << "\n" << info;
    EXPECT_NE(info.find("CD-TEXT for Disc:\n\tTITLE: Album\n\tPERFORMER: The Band\n"), std::string::npos) << info;
    EXPECT_NE(info.find("CD-TEXT for Track  1:\n\tTITLE: First Song\n\tPERFORMER: Alice\n"), std::string::npos) << info;
    EXPECT_NE(info.find("CD-TEXT for Track  2:\n\tTITLE: Second Song\n"), std::string::npos) << info;
    EXPECT_NE(info.find("CD-TEXT for Track  3:\n\tPERFORMER: Bob\n"), std::string::npos) << info;
    const std::string printed =
        runTool({"cueprint", "-i", "cue", "-d", "%T|%P|%N\n", "-t", "%n|%t|%p\n", sheet}).output;
    EXPECT_NE(printed.find("Album|The Band|3\n1|First Song|Alice\n2|Second Song|\n3||Bob\n"), std::string::npos)
        << printed;
}

// A data CD to "out.bin": a BIN of raw sectors with its sheet; the sheet
// names one data track at 0, and bchunk turns the pair back into the
// disc's ISO image.
TEST_F(RipwellProgram, DataCdToBin)
{
    const std::string iso = image();
    insertMedium("CD-R", {"--from", iso, "--closed"});
    const std::string bin = (dir / "out.bin").string();
    const ProgramResult r = ripwell({"E", bin, "-X"});
    ASSERT_TRUE(r.exitedWith(0)) << r.err << logText();
    EXPECT_EQ(logText().find("Generating CUE file"), std::string::npos);
    EXPECT_EQ(fs::file_size(bin) % 2352, 0u);
    EXPECT_GE(fs::file_size(bin) / 2352, fs::file_size(iso) / 2048);
    const std::string sheet = (dir / "out.cue").string();
    const std::string info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", sheet}).output;
    EXPECT_NE(info.find("  1: 00:02:00  000000 data"), std::string::npos) << info;
    fs::create_directories(dir / "chunks");
    ASSERT_EQ(runTool({"bchunk", bin, sheet, (dir / "chunks/track").string()}).exitCode, 0);
    const std::string back = readFile(dir / "chunks/track01.iso");
    ASSERT_GE(back.size(), fs::file_size(iso));
    EXPECT_EQ(back.substr(0, fs::file_size(iso)), readFile(iso));
}

// The drive is matched by its whole name in any letter case, with "/dev/"
// dropped; a name that matches none keeps the first recorder.
TEST_F(RipwellProgram, DriveArgument)
{
    const std::string iso = image();
    insertMedium("DVD-ROM", {"--from", iso});
    ASSERT_EQ(vrecTool({"create", options.virtualRecorders->string(), "A"}).exitCode, 0); // first, without a disc
    struct Row {
        const char* drive;
        bool read;
    } rows[] = {{"e", true}, {"/dev/E", true}, {"E:", false}, {"F", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.drive);
        fs::remove(out());
        const ProgramResult r = ripwell({row.drive, out(), "-X"});
        EXPECT_EQ(r.exitCode, row.read ? 0 : 1) << r.err;
        EXPECT_EQ(fs::exists(out()), row.read);
        if (row.read)
            EXPECT_EQ(readFile(out()), readFile(iso));
        else
            EXPECT_NE(r.err.find("Pyrovane: There is no disc in the source drive."), std::string::npos) << r.err;
    }
}

} // namespace
