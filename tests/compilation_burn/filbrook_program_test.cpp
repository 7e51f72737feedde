// The real filbrook program burning from its command line onto virtual
// recorders, judged by pyrovane-vrec and independent readers.

#include "tests/support/recorder_program_test.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>

using namespace pyrovane::test;
namespace fsys = std::filesystem;

namespace {

// Runs a command line without a shell and returns its output and status.
struct Output {
    // Stays -1 when the pipe cannot be opened. Otherwise it is the raw wait status from pclose: 0
    // for a clean exit, but 256 for exit code 1, so it is only good for a comparison with 0.
    int status = -1;
    std::string text;
};

// popen hands the command to sh, so each argument is put in single quotes to arrive unchanged. A
// quote inside an argument closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
Output capture(const std::vector<std::string>& args)
{
    std::string command;
    for (const std::string& a : args) {
        std::string quoted = "'";
        for (char c : a)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += quoted + "' ";
    }
    command += "2>&1";
    Output out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.text.append(buffer.data(), n);
    // release gives up the pointer's ownership, so the pipe is closed once, here, where the status
    // can be kept. The deleter only serves an early exit such as a failed append.
    out.status = pclose(pipe.release());
    return out;
}

// Adds the recorder tool and the export of a medium to the base fixture. A test puts a medium into
// the virtual recorder, runs filbrook on it, and then judges the medium through pyrovane-vrec and
// other programs, not by filbrook's word alone.
class FilbrookProgram : public RecorderProgramTest {
protected:
    FilbrookProgram() : RecorderProgramTest("pyrovane-filbrook") {}

    std::string vrecPath() const { return programPath("pyrovane-vrec").string(); }

    Output vrec(std::vector<std::string> args)
    {
        args.insert(args.begin(), vrecPath());
        return capture(args);
    }

    std::string exportImage()
    {
        const std::string image = (dir / "medium.img").string();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failed
        // export the path is still returned and the test goes on. Each call writes to the same
        // path, so an image has to be examined before the next export.
        EXPECT_EQ(vrec({"export", recorder(), image}).status, 0);
        return image;
    }

};

} // namespace

TEST_F(FilbrookProgram, BurnsEachFileSystemAndExitsByItself)
{
    struct Row {
        const char* type;
        bool finalize;
        const char* readerCheck; // what the independent reader must show
    };
    const Row rows[] = {{"ISO", true, "Volume id: DISCNAME"},
                        {"UDF", false, "label=DISCNAME"},
                        {"DATA", false, "Volume id: DISCNAME"}};
    writeFile(dir / "src/readme.txt", "hello disc\n");
    writeFile(dir / "src/sub/data.bin", std::string(50000, 'd'));
    // A source time in summer, burnt in a zone west of UTC with daylight
    // time: any shift by the zone offset would show on the disc.
    const auto sourceTime = fsys::file_time_type::clock::now() - std::chrono::hours(24 * 150);
    // Has to follow writeFile, since writing sets the time to now.
    fsys::last_write_time(dir / "src/readme.txt", sourceTime);
    options.environment["TZ"] = "America/New_York";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        fsys::remove_all(*options.virtualRecorders / "E");
        ASSERT_EQ(vrec({"create", options.virtualRecorders->string(), "E"}).status, 0);
        ASSERT_EQ(vrec({"insert", recorder(), "DVD+R"}).status, 0);
        writeFile(options.appData / "Pyrovane/Pyrovane/pyrovane.ini",
                  std::string("[Pyrovane]\nEject=0\nSleep=0\nFinalize=") + (row.finalize ? "1" : "0") + "\n");

        const ProgramResult result = runProgram(
            "filbrook", {row.type, (dir / "src").string(), "E", "-B", "DISCNAME", "-X"}, options);
        ASSERT_TRUE(result.exitedWith(0)) << result.err;

        const std::string show = vrec({"show", recorder()}).text;
        EXPECT_NE(show.find(row.finalize ? "status closed" : "status appendable"), std::string::npos) << show;
        const std::string image = exportImage();
        // One folder per type, or the exists tests below could find files of an earlier row.
        const fsys::path out = dir / (std::string("out-") + row.type);
        ASSERT_EQ(capture({"7z", "x", "-y", "-o" + out.string(), image}).status, 0);
        // Plain ISO 9660 names are upper case; the content must be the source's.
        const auto find = [&](const std::string& lower, const std::string& upper) {
            return fsys::exists(out / lower) ? readFile(out / lower) : readFile(out / upper);
        };
        EXPECT_EQ(find("src/readme.txt", "SRC/README.TXT"), "hello disc\n");
        EXPECT_EQ(find("src/sub/data.bin", "SRC/SUB/DATA.BIN"), std::string(50000, 'd'));
        const fsys::path extracted = fsys::exists(out / "src/readme.txt") ? out / "src/readme.txt" : out / "SRC/README.TXT";
        const auto onDisc = fsys::last_write_time(extracted);
        // The disc's stamp may lack the fraction of a second: the cast cuts a difference of 0.7 s
        // to 0, and up to 1 s is accepted. A zone shift would be hours.
        EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(onDisc - sourceTime)).count(), 1);
        // The DATA disc goes to isoinfo like the ISO one, so this step looks at its ISO 9660 side.
        const Output info = std::string(row.type) == "UDF" ? capture({"udfinfo", image})
                                                           : capture({"isoinfo", "-d", "-i", image});
        EXPECT_NE(info.text.find(row.readerCheck), std::string::npos) << info.text;
        const std::string log = logText();
        EXPECT_NE(log.find("Burn process completed successfully"), std::string::npos) << log;
    }
}

TEST_F(FilbrookProgram, ContinuesTheLastSessionOfAnAppendableCdR)
{
    writeFile(dir / "first/old/a.txt", "old file\n");
    const std::string first = (dir / "first.iso").string();
    ASSERT_EQ(capture({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", first,
                       (dir / "first").string()}).status, 0);
    ASSERT_EQ(vrec({"create", options.virtualRecorders->string(), "E"}).status, 0);
    // The first session comes from another program's image, so filbrook has to continue a disc it
    // did not write.
    ASSERT_EQ(vrec({"insert", recorder(), "CD-R", "--from", first}).status, 0);
    writeFile(dir / "new/b.txt", "new file\n");

    const ProgramResult result =
        runProgram("filbrook", {"ISO", (dir / "new").string(), "E", "-BM", "SECOND", "-X"}, options);
    ASSERT_TRUE(result.exitedWith(0)) << result.err;

    const std::string show = vrec({"show", recorder()}).text;
    const auto at = show.find("session 2 start ");
    ASSERT_NE(at, std::string::npos) << show;
    // The text searched for is 16 characters long, so the number starts at at + 16 and runs to the
    // next blank. With at = 40 and the blank at 61, that is 61 - 40 - 16 = 5 characters from
    // position 56.
    const std::string start = show.substr(at + 16, show.find(' ', at + 16) - at - 16);
    const std::string image = exportImage();
    const fsys::path out = dir / "out";
    // Loads the image from the start of session 2, so the tree of that session is what gets
    // extracted. Finding the old file there proves that the new session took over the first one's
    // entries.
    const Output extracted = capture({"xorriso", "-load", "sbsector", start, "-indev", "stdio:" + image,
                                      "-osirrox", "on", "-extract", "/", out.string()});
    ASSERT_EQ(extracted.status, 0) << extracted.text;
    // Written as plain ISO 9660 (the default settings), names may be upper case.
    const auto find = [&](const std::string& lower, const std::string& upper) {
        return fsys::exists(out / lower) ? readFile(out / lower) : readFile(out / upper);
    };
    EXPECT_EQ(find("old/a.txt", "OLD/A.TXT"), "old file\n");
    EXPECT_EQ(find("new/b.txt", "NEW/B.TXT"), "new file\n");
}

// A burn from the command line whose source adds nothing writes nothing:
// the reason is logged and the unattended run fails. A "*" without a "/"
// names no folder, even where the program runs among files.
TEST_F(FilbrookProgram, NothingToBurnWritesNothingAndFails)
{
    // Matches here* in the working folder set below, so a program that looked there for the
    // pattern would find something to burn.
    writeFile(dir / "cwd/here.txt", "in the current folder\n");
    const std::string missing = (dir / "MISSING").string();
    struct Row {
        std::string path;
        std::string logged; // what the log names besides the reason
    };
    const Row rows[] = {{missing, "These items could not be added: " + missing},
                        {"here*", ""},
                        {(dir / "nothing").string() + "/*", ""}};
    options.workingDirectory = dir / "cwd";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        fsys::remove_all(*options.virtualRecorders / "E");
        ASSERT_EQ(vrec({"create", options.virtualRecorders->string(), "E"}).status, 0);
        ASSERT_EQ(vrec({"insert", recorder(), "DVD+R"}).status, 0);

        const ProgramResult result = runProgram("filbrook", {"DATA", row.path, "E", "-B", "X", "-X"}, options);
        // A non-zero exit code is not enough: a run that hung or was ended by a signal has to be
        // told apart from one that failed by itself.
        EXPECT_FALSE(result.timedOut) << "the run waited for an answer";
        EXPECT_EQ(result.signal, 0);
        EXPECT_NE(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("nothing to burn"), std::string::npos) << result.err;

        const std::string show = vrec({"show", recorder()}).text;
        EXPECT_NE(show.find("status blank"), std::string::npos) << show;
        const std::string log = logText();
        if (!row.logged.empty()) {
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        }
        EXPECT_NE(log.find("There is nothing to burn: the compilation is empty."), std::string::npos) << log;
        // No line on the burn at all, be it of success or failure: the run must stop before that
        // step.
        EXPECT_EQ(log.find("Burn process"), std::string::npos) << log;
    }
}

// Every unattended road of the tool ends by itself: exit status 0 only
// when the disc was burnt; a failed road says why on stderr and in the
// log, and leaves the medium as it was.
TEST_F(FilbrookProgram, UnattendedRoadsEndByThemselvesWithTheirStatus)
{
    using Args = std::vector<std::string>;
    writeFile(dir / "src/readme.txt", "hello disc\n");
    writeFile(dir / "src/locked/secret.txt", "kept from the reader\n");
    // 3,145,728 bytes: fits the DVD+R of the first row, but not the CD-R made with a size of
    // 2,097,152.
    writeFile(dir / "big/big.bin", std::string(3 * 1024 * 1024, 'b'));
    const std::string src = (dir / "src").string();
    const auto blank = [&](const char* type, std::vector<std::string> extra = {}) { insertMedium(type, extra); };
    // Puts in a disc of the given type that already holds old.txt, by way of a small image passed
    // with --from.
    const auto withData = [&](const char* type) {
        writeFile(dir / "old/old.txt", "old\n");
        const std::string image = (dir / "old.iso").string();
        EXPECT_EQ(capture({"xorriso", "-as", "mkisofs", "-quiet", "-o", image, (dir / "old").string()}).status, 0);
        blank(type, {"--from", image});
    };
    struct Row {
        const char* road;
        // A function, so that its setup runs just before its own row. The rows share one recorder,
        // and setups done while the table is built would overwrite each other.
        std::function<Args()> start;
        bool burnt;
        std::string reason;   // on stderr and in the log: why the road failed, or what a burnt one reports
        bool unprivileged = false;
    };
    const Row rows[] = {
        {"disc burnt", [&] { blank("DVD+R"); return Args{"DATA", (dir / "big").string(), "E", "-B", "X", "-X"}; }, true, ""},
        {"a source of the name an item of the continued disc has",
         [&] {
             // Nobody answers the replace question: the disc's item is kept
             // and the source that would replace it is named.
             const std::string image = (dir / "holds-src.iso").string();
             // The graft point puts the folder on the disc under the name src, the same name the
             // source of this burn gets.
             EXPECT_EQ(capture({"xorriso", "-as", "mkisofs", "-quiet", "-o", image, "-graft-points", "src=" + src}).status, 0);
             blank("DVD+R", {"--from", image});
             return Args{"DATA", src, "E", "-BM", "X", "-X"};
         },
         true, "These items could not be added: " + src + " (File or folder with following name already exists)"},
        {"no recorder at all",
         [&] {
             fsys::remove_all(*options.virtualRecorders / "E");
             return Args{"DATA", src, "E", "-B", "X", "-X"};
         },
         false, "Initialization failed 452"},
        {"no disc in the drive",
         [&] {
             blank("DVD+R");
             EXPECT_EQ(vrec({"eject", recorder()}).status, 0);
             return Args{"DATA", src, "E", "-B", "X", "-X"};
         },
         false, "There is no disc in the drive."},
        {"a closed disc",
         [&] { withData("DVD-ROM"); return Args{"DATA", src, "E", "-B", "X", "-X"}; },
         false, "The disc is not writable."},
        {"a rewritable disc holding data",
         [&] { withData("DVD-RW"); return Args{"DATA", src, "E", "-B", "X", "-X"}; },
         false, "The rewritable disc you inserted is not empty."},
        {"a file list that cannot be loaded",
         [&] {
             blank("DVD+R");
             // Well-formed XML, so the list has to be refused for what it holds and not for its
             // syntax.
             writeFile(dir / "broken.pvfl", "<compilation name=\"x\"><track/></compilation>");
             return Args{"DATA", (dir / "broken.pvfl").string(), "E", "-B", "X", "-X"};
         },
         false, "The file list could not be loaded:"},
        {"a file list nesting 100,000 folders",
         [&] {
             blank("DVD+R");
             // Each folder opened is closed again, so depth is the point of this list. A loader
             // that called itself per level could run out of stack, which would show as a signal
             // below instead of a reason.
             std::string xml = "<compilation name=\"x\">";
             const std::string attrs = R"( date="d" parameter="" priority="0" hidden="0" size="0")";
             for (int i = 0; i < 100000; ++i)
                 xml += "<dir name=\"d\"" + attrs + ">";
             for (int i = 0; i < 100000; ++i)
                 xml += "</dir>";
             writeFile(dir / "deep.pvfl", xml + "</compilation>");
             return Args{"DATA", (dir / "deep.pvfl").string(), "E", "-B", "X", "-X"};
         },
         false, "nests folders deeper than a disc can hold"},
        {"a disc too small",
         [&] { blank("CD-R", {"--size", "2097152"}); return Args{"DATA", (dir / "big").string(), "E", "-B", "X", "-X"}; },
         false, "Prepare process failed (There is not enough space on the disc)"},
        {"a source file its user cannot read",
         [&] {
             blank("CD-R");
             pyrovane::test::handToUnprivilegedUser(dir.path());
             // Mode bits do not hold back root, so the row also asks for an unprivileged run. The
             // test folder is handed to that user first, as the program still has to work in it.
             fsys::permissions(dir / "src/locked/secret.txt", fsys::perms::none);
             return Args{"DATA", src, "E", "-B", "X", "-X"};
         },
         false, "cannot be read: Permission denied", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.road);
        // An earlier row's log could hold the success line that the failing rows must not find.
        fsys::remove(options.appData / "Pyrovane/Pyrovane/log.txt");
        // start comes first, as it puts the medium in; the state taken next is then the one the
        // run meets.
        const Args args = row.start();
        const std::string before = vrec({"show", recorder()}).text;
        options.unprivileged = row.unprivileged;
        const ProgramResult result = runProgram("filbrook", args, options);
        options.unprivileged = false;
        // Only the last row takes the rights away, but other rows read the same folder, so they
        // are given back after each run.
        fsys::permissions(dir / "src/locked/secret.txt", fsys::perms::owner_read | fsys::perms::owner_write);
        const std::string log = logText();
        if (row.burnt) {
            EXPECT_TRUE(result.exitedWith(0)) << result.err;
            EXPECT_NE(log.find("Burn process completed successfully"), std::string::npos) << log;
            if (!row.reason.empty()) {
                EXPECT_NE(log.find(row.reason), std::string::npos) << log;
                EXPECT_NE(result.err.find(row.reason), std::string::npos) << result.err;
            }
            continue;
        }
        EXPECT_FALSE(result.timedOut) << "the run waited for an answer";
        EXPECT_EQ(result.signal, 0);
        EXPECT_NE(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(row.reason), std::string::npos) << result.err;
        EXPECT_NE(log.find(row.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("Burn process"), std::string::npos) << log;
        // The whole description has to match, so a changed status or an added session would show.
        EXPECT_EQ(vrec({"show", recorder()}).text, before) << "the medium changed";
    }
}

// A bridge disc is read back through both of its file systems: with the
// ISO 9660 descriptors unreadable (damaged before the burn), the UDF side
// alone reads well, and the read-back fails all the same.
TEST_F(FilbrookProgram, ReadBackOfABridgeDiscReadsBothFileSystems)
{
    writeFile(dir / "src/readme.txt", "hello disc\n");
    writeFile(dir / "src/sub/data.bin", std::string(70000, 'd'));
    writeFile(options.appData / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\nEject=0\nSleep=0\nVerify=1\n");
    // The sound disc goes first with the same source and settings, so the damage alone explains
    // the second result.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "descriptors damaged" : "sound disc");
        fsys::remove_all(*options.virtualRecorders / "E");
        ASSERT_EQ(vrec({"create", options.virtualRecorders->string(), "E"}).status, 0);
        ASSERT_EQ(vrec({"insert", recorder(), "DVD+R"}).status, 0);
        if (damaged) {
            // ISO 9660 descriptors begin at sector 16. The damage is done between insert and run,
            // since it belongs to the medium just inserted.
            ASSERT_EQ(vrec({"damage", recorder(), "16", "2"}).status, 0);
        }
        const ProgramResult result = runProgram("filbrook", {"DATA", (dir / "src").string(), "E", "-B", "V", "-X"}, options);
        const std::string log = logText();
        EXPECT_NE(log.find("Burn process completed successfully"), std::string::npos) << log;
        if (!damaged) {
            EXPECT_TRUE(result.exitedWith(0)) << result.err;
            // readme.txt and data.bin: a file counts once, though it is read through two file
            // systems.
            EXPECT_NE(log.find("Verify process completed successfully (2 files checked)"), std::string::npos) << log;
            continue;
        }
        EXPECT_NE(result.exitCode, 0) << result.err;
        EXPECT_NE(log.find("The ISO 9660 file system of the disc cannot be read"), std::string::npos) << log;
        EXPECT_NE(log.find("Verify process failed"), std::string::npos) << log;
        EXPECT_EQ(log.find("Verify process completed successfully"), std::string::npos) << log;
    }
}
