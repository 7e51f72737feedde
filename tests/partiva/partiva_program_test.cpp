// The spanning tool run as a program from its command line, on a virtual
// recorder: each unattended road ends by itself with its exit status.

#include "tests/support/recorder_program_test.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pyrovane::test;
namespace fsys = std::filesystem;

namespace {

// Runs the spanning program once for each row of a table and judges it by its exit status, its
// error output, its log and the state of the virtual recorder. A row's start function sets up the
// medium and returns the arguments; the loop then takes the recorder's description before and
// after the run. One row must burn its disc, while the others must end by themselves with a reason
// and a non-zero status. All rows share one recorder and one source folder, so each puts in a
// fresh CD-R first.
class PartivaProgram : public RecorderProgramTest {
protected:
    PartivaProgram() : RecorderProgramTest("pyrovane-partiva", "Eject=0\nSleep=0\nVerify=0\n") {}

    ToolResult vrec(std::vector<std::string> args) { return vrecTool(std::move(args)); }
    void blank(const std::string& type) { insertMedium(type); }
};

} // namespace

TEST_F(PartivaProgram, UnattendedRoadsEndByThemselvesWithTheirStatus)
{
    using Args = std::vector<std::string>;
    writeFile(dir / "src/a.bin", std::string(150000, 'a'));
    writeFile(dir / "src/b.bin", std::string(150000, 'b'));
    const std::string src = (dir / "src").string();
    // The arrangement counts the sizes a file list gives: two files said to
    // take 500 MB each need two CDs, one said to take 800 MB fits none.
    const auto list = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> files) {
        // Names and paths go into the XML unescaped, so they must not hold quotes, ampersands or
        // angle brackets.
        std::string xml = "<compilation name=\"S\">";
        for (const auto& [file, size] : files)
            xml += "<file name=\"" + file + "\" date=\"\" parameter=\"\" priority=\"0\" hidden=\"0\" size=\"" + size
                + "\" source=\"" + (dir / "src" / file).string() + "\"/>";
        writeFile(dir / name, xml + "</compilation>");
        return (dir / name).string();
    };
    struct Row {
        const char* road;
        // Called in the loop, not while the table is built: each start changes the recorder, and
        // the rows would otherwise undo one another's setup.
        std::function<Args()> start;
        bool burnt;
        std::string reason;
        bool mediumWritten = false; // a failed set may have burnt its first disc
    };
    const Row rows[] = {
        {"one disc burnt", [&] { blank("CD-R"); return Args{"DATA", src, "E", "-B", "S", "-X"}; }, true, ""},
        {"the second disc of a set",
         [&] {
             // Nobody changes the medium between discs, so the first file fills disc 1 and the
             // second disc then meets the CD just written.
             blank("CD-R");
             return Args{"DATA", list("two.pvfl", {{"a.bin", "500000000"}, {"b.bin", "500000000"}}), "E", "-B", "S", "-X"};
         },
         false, "The disc is not empty.", true},
        {"no disc in the drive",
         [&] {
             blank("CD-R");
             EXPECT_EQ(vrec({"eject", recorder()}).exitCode, 0);
             return Args{"DATA", src, "E", "-B", "S", "-X"};
         },
         false, "There is no disc in the drive."},
        {"a file larger than the disc",
         [&] { blank("CD-R"); return Args{"DATA", list("huge.pvfl", {{"a.bin", "800000000"}}), "E", "-B", "S", "-X"}; },
         false, "File size exceeds disc capacity"},
        {"a file list that cannot be loaded",
         [&] {
             blank("CD-R");
             writeFile(dir / "broken.pvfl", "<compilation/>");
             return Args{"DATA", (dir / "broken.pvfl").string(), "E", "-B", "S", "-X"};
         },
         false, "The file list could not be loaded:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.road);
        // Without this, a message left by an earlier row could satisfy the log checks below.
        fsys::remove(options.appData / "Pyrovane/Pyrovane/log.txt");
        const Args args = row.start();
        // Read after start(), which inserts or ejects the medium; an earlier reading would differ
        // from the later one even if the program wrote nothing.
        const std::string before = vrec({"show", recorder()}).output;
        const ProgramResult result = runProgram("partiva", args, options);
        const std::string log = logText();
        const std::string after = vrec({"show", recorder()}).output;
        if (row.burnt) {
            EXPECT_TRUE(result.exitedWith(0)) << result.err;
            EXPECT_NE(log.find("Burn process completed successfully"), std::string::npos) << log;
            EXPECT_NE(after.find("session 1 "), std::string::npos) << after;
            continue;
        }
        // A run stopped by the time limit or by a signal must not pass as a failure the program
        // reported itself.
        EXPECT_FALSE(result.timedOut) << "the run waited for an answer";
        EXPECT_EQ(result.signal, 0);
        EXPECT_NE(result.exitCode, 0) << result.err;
        // The reason has to reach both the error output and the log.
        EXPECT_NE(result.err.find(row.reason), std::string::npos) << result.err;
        EXPECT_NE(log.find(row.reason), std::string::npos) << log;
        if (row.mediumWritten) {
            EXPECT_NE(after.find("session 1 "), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, before) << "the medium changed";
        }
    }
}
