// pyrovane-vrec: the command line that tests and the README use.

#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pyrovane::test {
namespace {

// Runs the recorder's command line as a separate program and checks its exit status, its printed
// text and the files it leaves. Every test creates a recorder folder named E, and each later
// command works on the state that the earlier ones left there, so the order of the steps matters.
// vrecOk is used where a command has to succeed and returns its output, vrec where a failure is
// expected. In these tests exit 2 means the command line itself is wrong, and exit 1 that a
// well-formed request could not be carried out. makeIso provides a real image to insert.
std::filesystem::path makeIso(const TempDir& dir, const std::string& label)
{
    writeFile(dir / "src/hello.txt", "hello world\n");
    writeFile(dir / "src/sub/data.bin", std::string(5000, 'x'));
    std::filesystem::path iso = dir / (label + ".iso");
    // -J and -R add Joliet and Rock Ridge, which the track line of "show" is later expected to
    // name.
    ToolResult r = runTool({"genisoimage", "-quiet", "-J", "-R", "-V", label, "-o", iso.string(), (dir / "src").string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return iso;
}

TEST(VrecTest, BlankMediaShowTypeStatusAndCapacity)
{
    struct Row {
        const char* type;
        std::vector<std::string> extra;
        uint64_t capacity;
    };
    // Capacities are sectors times 2048 in 64 bits, since the larger media pass 4 GiB. The last
    // row replaces the default of its type with --size, which is given in bytes: 100103356416 is
    // 48878592 sectors.
    const std::vector<Row> rows{
        {"CD-R", {}, 359847ull * 2048},
        {"CD-RW", {}, 359847ull * 2048},
        {"DVD+R", {}, 2295104ull * 2048},
        {"DVD-RW", {}, 2298496ull * 2048},
        {"DVD+RW", {}, 2295104ull * 2048},
        {"DVD-RAM", {}, 2236704ull * 2048},
        {"DVD+R-DL", {}, 4173824ull * 2048},
        {"BD-RE", {}, 12219392ull * 2048},
        {"BD-R-DL", {}, 24438784ull * 2048},
        {"BD-R-DL", {"--size", "100103356416"}, 100103356416ull},
    };
    TempDir dir;
    vrecOk({"create", dir.path().string(), "E"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        std::vector<std::string> args{"insert", (dir / "E").string(), row.type};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        vrecOk(args);
        const std::string shown = vrecOk({"show", (dir / "E").string()});
        std::vector<std::string> out = lines(shown);
        // An ASSERT, because the lines below index into out and would read past its end if any
        // were absent.
        ASSERT_EQ(out.size(), 5u);
        // BD-R-DL is shown as plain BD-R and only the capacity tells it apart, while DVD+R-DL
        // keeps its own name.
        EXPECT_EQ(out[0], std::string("type ") + (std::string(row.type) == "BD-R-DL" ? "BD-R" : row.type));
        EXPECT_EQ(out[1], "status blank");
        EXPECT_EQ(out[2], "capacity " + std::to_string(row.capacity));
        EXPECT_EQ(out[3], "used 0");
        EXPECT_EQ(out[4], "free " + std::to_string(row.capacity));
        // Ejected, the medium is out of the drive but still described; the
        // next row's insert replaces it.
        vrecOk({"eject", (dir / "E").string()});
        EXPECT_EQ(vrecOk({"show", (dir / "E").string()}), "tray open: medium out of the drive\n" + shown);
    }
}

TEST(VrecTest, FromImageIsTheFirstSessionAndExportsUnchanged)
{
    TempDir dir;
    std::filesystem::path iso = makeIso(dir, "FIRST");
    std::string rec = (dir / "E").string();
    vrecOk({"create", dir.path().string(), "E", "--vendor", "ACME", "--product", "Burner 9"});

    struct Row {
        const char* type;
        bool closedFlag;
        const char* status;
    };
    // DVD+R is closed only because of the --closed flag. DVD-ROM comes out closed without it, and
    // the two recordable types without the flag stay open for another session.
    for (const Row& row : {Row{"CD-R", false, "appendable"}, Row{"DVD+R", true, "closed"},
                           Row{"DVD-ROM", false, "closed"}, Row{"BD-R", false, "appendable"}}) {
        SCOPED_TRACE(row.type);
        std::vector<std::string> args{"insert", rec, row.type, "--from", iso.string()};
        if (row.closedFlag)
            args.push_back("--closed");
        vrecOk(args);
        // Rounds up to whole sectors: 2049 bytes give (2049 + 2047) / 2048 = 2, while exactly 2048
        // give 1.
        uint64_t sectors = (std::filesystem::file_size(iso) + 2047) / 2048;
        std::vector<std::string> out = lines(vrecOk({"show", rec}));
        // The five lines of a blank medium plus one for the session and one for its track.
        ASSERT_EQ(out.size(), 7u);
        EXPECT_EQ(out[1], std::string("status ") + row.status);
        EXPECT_EQ(out[3], "used " + std::to_string(sectors * 2048));
        EXPECT_EQ(out[5], "session 1 start 0 sectors " + std::to_string(sectors));
        EXPECT_EQ(out[6], "track 1 session 1 start 0 sectors " + std::to_string(sectors) + " data ISO9660 Joliet RockRidge");
        if (std::string(row.status) == "closed") {
            EXPECT_EQ(out[4], "free 0");
        }

        std::filesystem::path out_iso = dir / "out.iso";
        // Every row exports to the same path, so from the second row on the export also has to
        // replace an existing file.
        vrecOk({"export", rec, out_iso.string()});
        EXPECT_EQ(readFile(out_iso), readFile(iso));
        // Needed before the next row, since insert is refused while a medium is in the drive.
        vrecOk({"eject", rec});
    }
}

TEST(VrecTest, EjectOpensTheTrayAndLoadPushesTheSameMediumBack)
{
    TempDir dir;
    std::filesystem::path iso = makeIso(dir, "TRAY");
    std::string rec = (dir / "E").string();
    vrecOk({"create", dir.path().string(), "E"});
    // Expects exit status 1 and a part of the reason on the error stream, so a command that fails
    // for some other reason does not pass.
    const auto fails = [&](const std::vector<std::string>& args, const std::string& because) {
        ProgramResult r = vrec(args);
        EXPECT_TRUE(r.exitedWith(1)) << args[0] << ": " << r.exitCode << " " << r.err;
        EXPECT_NE(r.err.find(because), std::string::npos) << r.err;
    };
    // Nothing to load in an empty recorder; ejecting it does nothing.
    fails({"load", rec}, "no medium is out of the drive");
    // Ejecting an empty recorder succeeds, and "show" then says "no medium" without the "tray
    // open" line.
    vrecOk({"eject", rec});
    EXPECT_EQ(vrecOk({"show", rec}), "no medium\n");

    vrecOk({"insert", rec, "CD-R", "--from", iso.string()});
    // The full description is kept and compared as a whole later, so any change to type, sizes,
    // sessions or tracks while the medium moves in and out is noticed.
    const std::string inDrive = vrecOk({"show", rec});
    fails({"load", rec}, "a medium is already in the drive");
    vrecOk({"eject", rec});
    // Out of the drive the medium is shown and exported as it is.
    EXPECT_EQ(vrecOk({"show", rec}), "tray open: medium out of the drive\n" + inDrive);
    vrecOk({"export", rec, (dir / "out.iso").string()});
    EXPECT_EQ(readFile(dir / "out.iso"), readFile(iso));
    // Damage is done to the disc in the drive only.
    EXPECT_TRUE(vrec({"damage", rec, "16", "1"}).exitedWith(1));
    vrecOk({"load", rec});
    // Equal to the description taken before the eject, so the refused damage command left no trace
    // in it either.
    EXPECT_EQ(vrecOk({"show", rec}), inDrive);
    fails({"load", rec}, "a medium is already in the drive");

    // A failed insert keeps the ejected disc; a good one replaces it.
    vrecOk({"eject", rec});
    // The source image does not exist, so insert has to find that out before it gives up the
    // ejected disc.
    EXPECT_TRUE(vrec({"insert", rec, "CD-R", "--from", (dir / "missing.iso").string()}).exitedWith(1));
    EXPECT_EQ(vrecOk({"show", rec}), "tray open: medium out of the drive\n" + inDrive);
    vrecOk({"insert", rec, "DVD+RW"});
    EXPECT_EQ(lines(vrecOk({"show", rec}))[0], "type DVD+RW");
    EXPECT_TRUE(vrec({"insert", rec, "CD-R"}).exitedWith(1)); // still refused with one in the drive
    vrecOk({"eject", rec});
    vrecOk({"load", rec});
    // The tray holds the DVD+RW now. If the replaced CD-R had been kept anywhere, load could bring
    // that one back instead.
    EXPECT_EQ(lines(vrecOk({"show", rec}))[0], "type DVD+RW");
}

TEST(VrecTest, DamagedSectorsMakeExportFailWithoutLeavingAFile)
{
    TempDir dir;
    std::filesystem::path iso = makeIso(dir, "DMG");
    std::string rec = (dir / "E").string();
    vrecOk({"create", dir.path().string(), "E"});
    vrecOk({"insert", rec, "CD-R", "--from", iso.string()});
    // Marks two sectors, 20 and 21. The export has to name the first one it cannot read.
    vrecOk({"damage", rec, "20", "2"});
    ProgramResult r = vrec({"export", rec, (dir / "out.iso").string()});
    EXPECT_TRUE(r.exitedWith(1));
    EXPECT_NE(r.err.find("sector 20"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.iso"));
    // Neither the target nor a partial file beside it may remain, so a failed export cannot be
    // taken for a finished one.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.iso.part"));
}

TEST(VrecTest, RefusesWrongInput)
{
    TempDir dir;
    std::string rec = (dir / "E").string();
    vrecOk({"create", dir.path().string(), "E"});
    // Three sectors of content, one more than the 4096 bytes (two sectors) that one row allows
    // with --size.
    writeFile(dir / "big.iso", std::string(3 * 2048, 'a'));
    struct Row {
        std::vector<std::string> args;
        int exit;
    };
    // The too large image and the folder that does not exist give 1, since those commands are well
    // formed. A bad size such as "12x", an absent argument, or an unknown type, option or command
    // gives 2.
    const std::vector<Row> rows{
        {{"create", dir.path().string(), "E"}, 1},                    // exists already
        {{"insert", rec, "DVD+Q"}, 2},                                // unknown type
        {{"insert", rec, "DVD-ROM"}, 2},                              // read-only without content
        {{"insert", rec, "CD-R", "--closed"}, 2},                     // closed needs content
        {{"insert", rec, "CD-R", "--size", "4096", "--from", (dir / "big.iso").string()}, 1}, // too large
        {{"insert", rec, "CD-R", "--size", "12x"}, 2},
        {{"insert", (dir / "nothing").string(), "CD-R"}, 1},
        {{"damage", rec, "1"}, 2},
        {{"frobnicate"}, 2},
        {{"insert", rec, "CD-R", "--bogus"}, 2},
    };
    for (const Row& row : rows) {
        std::string line;
        // The joined command line labels the row in a failure message.
        for (const auto& a : row.args)
            line += a + " ";
        SCOPED_TRACE(line);
        ProgramResult r = vrec(row.args);
        EXPECT_TRUE(r.exitedWith(row.exit)) << r.exitCode << " " << r.err;
        // A refusal must also say something on the error stream, not just set the exit status.
        EXPECT_FALSE(r.err.empty());
    }
    // None of the refused inserts left a medium behind.
    EXPECT_EQ(vrecOk({"show", rec}), "no medium\n");
    // A second insert without eject is refused and keeps the first medium.
    vrecOk({"insert", rec, "CD-RW"});
    EXPECT_TRUE(vrec({"insert", rec, "DVD+R"}).exitedWith(1));
    EXPECT_EQ(lines(vrecOk({"show", rec}))[0], "type CD-RW");
}

} // namespace
} // namespace pyrovane::test
