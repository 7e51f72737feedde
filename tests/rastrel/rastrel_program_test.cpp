// The image tool run as a program: `rastrel TYPE SOURCE DESTINATION -X`
// makes the image and closes; independent readers judge every image.

#include "compilation/model/compilation_tree.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pyrovane::test::ProgramOptions;
using pyrovane::test::ProgramResult;
using pyrovane::test::randomBytes;
using pyrovane::test::readFile;
using pyrovane::test::runTool;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

// A small tree with the cases that break images: an empty file, a file
// over one sector boundary, nested and empty folders, long and non-ASCII
// names.
void makeTree(const fs::path& root)
{
    writeFile(root / "readme.txt", "image tool test\n");
    writeFile(root / "empty.bin", "");
    writeFile(root / "data" / "random.bin", randomBytes(300001, 7));
    writeFile(root / "data" / "deeper" / "sector.bin", randomBytes(2048, 8));
    writeFile(root / "data" / "deeper" / "A rather long file name with spaces.txt", "long name\n");
    writeFile(root / "Ünïcödé" / "grüße.txt", "unicode\n");
    fs::create_directories(root / "empty folder");
}

// Relative path -> content of every file, and the folders, below root.
std::map<std::string, std::string> contentsOf(const fs::path& root)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        out[rel] = e.is_directory() ? std::string("<dir>") : readFile(e.path());
    }
    return out;
}

ProgramOptions optionsFor(const TempDir& appData)
{
    ProgramOptions o;
    o.appData = appData.path();
    o.timeout = 60s;
    return o;
}

fs::path settingsFile(const TempDir& appData) { return appData / "Pyrovane" / "Pyrovane" / "pyrovane.ini"; }

void expectSameTree(const fs::path& source, const fs::path& extracted, const std::string& reader)
{
    const auto want = contentsOf(source);
    const auto got = contentsOf(extracted);
    for (const auto& [path, bytes] : want) {
        auto it = got.find(path);
        ASSERT_NE(it, got.end()) << reader << " does not find " << path;
        EXPECT_TRUE(it->second == bytes) << reader << ": bytes of " << path << " differ";
    }
    EXPECT_EQ(got.size(), want.size()) << reader << " finds other items than the source holds";
}

// Extracts the ISO 9660 tree of an image with xorriso; its output on failure.
std::string extractIso(const fs::path& image, const fs::path& to)
{
    const auto x = runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract", "/", to.string()});
    return x.exitCode == 0 ? std::string() : x.output.empty() ? std::string("xorriso failed") : x.output;
}

std::string describe(const ProgramResult& r)
{
    return "exit " + std::to_string(r.exitCode) + " signal " + std::to_string(r.signal) + " timeout "
        + std::to_string(r.timedOut) + "\nstderr: " + r.err;
}

// An unattended make that failed: it ended by itself, with a non-zero exit
// status and the reason on stderr.
::testing::AssertionResult failedByItself(const ProgramResult& r, const std::string& reason)
{
    if (r.timedOut || r.signal != 0)
        return ::testing::AssertionFailure() << "did not end by itself: " << describe(r);
    if (r.exitCode == 0)
        return ::testing::AssertionFailure() << "exit status 0 after a failure: " << describe(r);
    if (r.err.find(reason) == std::string::npos)
        return ::testing::AssertionFailure() << "stderr lacks \"" << reason << "\": " << describe(r);
    return ::testing::AssertionSuccess();
}

class RastrelMake : public ::testing::Test {
protected:
    TempDir appData{"rastrel-app"};
    TempDir work{"rastrel-work"};
    fs::path source = work / "source";
    fs::path image = work / "out" / "made.iso";

    void SetUp() override
    {
        makeTree(source);
        fs::create_directories(image.parent_path());
    }

    void writeSettings(const std::string& keys)
    {
        writeFile(settingsFile(appData), "[Pyrovane]\n" + keys);
    }

    ProgramResult make(const std::string& type)
    {
        return pyrovane::test::runProgram("rastrel", {type, source.string() + "/*", image.string(), "-x"},
                                          optionsFor(appData));
    }
};

// ISO with Rock Ridge names, read by xorriso; with Joliet names, read by
// 7z and listed by isoinfo. Neither carries UDF.
TEST_F(RastrelMake, IsoImageWithRockRidge)
{
    writeSettings("AutoISO=0\nISOFileSystem=2\nFileLength=2\nISODiscLabel=Backup%disc%\n");
    const ProgramResult r = make("iso");
    ASSERT_TRUE(r.exitedWith(0)) << describe(r);
    ASSERT_TRUE(fs::is_regular_file(image));

    TempDir out("rastrel-x");
    ASSERT_EQ(extractIso(image, out / "t"), "");
    expectSameTree(source, out / "t", "xorriso");
    const auto d = runTool({"isoinfo", "-d", "-i", image.string()});
    EXPECT_NE(d.output.find("Rock Ridge signatures version"), std::string::npos) << d.output;
    // The label template from the settings, expanded without a disc number.
    EXPECT_NE(d.output.find("Volume id: Backup\n"), std::string::npos) << d.output;
    EXPECT_NE(runTool({"udfinfo", image.string()}).exitCode, 0) << "an ISO image carries UDF";

    // The log of the make was saved because of -X.
    const std::string log = readFile(appData / "Pyrovane" / "Pyrovane" / "log.txt");
    EXPECT_NE(log.find("Build process completed successfully"), std::string::npos) << log;
    EXPECT_NE(log.find(image.string()), std::string::npos) << log;
    EXPECT_NE(log.find("ISO Level 3"), std::string::npos) << log;
}

TEST_F(RastrelMake, IsoImageWithJoliet)
{
    writeSettings("AutoISO=0\nISOFileSystem=1\nFileLength=2\n");
    const ProgramResult r = make("ISO");
    ASSERT_TRUE(r.exitedWith(0)) << describe(r);

    const auto d = runTool({"isoinfo", "-d", "-i", image.string()});
    ASSERT_EQ(d.exitCode, 0) << d.output;
    EXPECT_NE(d.output.find("Joliet with UCS level 3"), std::string::npos) << d.output;
    const auto j = runTool({"isoinfo", "-J", "-f", "-i", image.string()});
    EXPECT_NE(j.output.find("/data/deeper/A rather long file name with spaces.txt"), std::string::npos) << j.output;
    TempDir out("rastrel-x");
    const auto x = runTool({"7z", "x", "-tiso", "-o" + (out / "t").string(), image.string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    expectSameTree(source, out / "t", "7z");
}

// The settings' own defaults: plain ISO 9660 level 2 names, no Joliet or
// Rock Ridge; the data is still the source's.
TEST_F(RastrelMake, IsoImageWithDefaultSettings)
{
    const ProgramResult r = make("ISO");
    ASSERT_TRUE(r.exitedWith(0)) << describe(r);
    const auto d = runTool({"isoinfo", "-d", "-i", image.string()});
    EXPECT_NE(d.output.find("NO Joliet present"), std::string::npos) << d.output;
    TempDir out("rastrel-x");
    ASSERT_EQ(extractIso(image, out / "t"), "");
    EXPECT_EQ(readFile(out / "t" / "DATA" / "RANDOM.BIN"), readFile(source / "data" / "random.bin"));
    EXPECT_EQ(readFile(out / "t" / "README.TXT"), readFile(source / "readme.txt"));
}

TEST_F(RastrelMake, UdfImageReadsBackWith7zAndUdfinfo)
{
    const ProgramResult r = make("UDF");
    ASSERT_TRUE(r.exitedWith(0)) << describe(r);

    const auto info = runTool({"udfinfo", image.string()});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    TempDir out("rastrel-x");
    const auto x = runTool({"7z", "x", "-tudf", "-o" + (out / "t").string(), image.string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    expectSameTree(source, out / "t", "7z");
    // Nothing of ISO 9660 beyond what UDF needs: isoinfo finds no primary volume.
    EXPECT_EQ(runTool({"isoinfo", "-d", "-i", image.string()}).output.find("Volume id:"), std::string::npos);
}

TEST_F(RastrelMake, DataImageCarriesBothFileSystems)
{
    writeSettings("AutoISO=0\nISOFileSystem=2\n");
    const ProgramResult r = make("DATA");
    ASSERT_TRUE(r.exitedWith(0)) << describe(r);

    TempDir out("rastrel-x");
    ASSERT_EQ(extractIso(image, out / "iso"), "");
    expectSameTree(source, out / "iso", "xorriso");
    const auto udf = runTool({"7z", "x", "-tudf", "-o" + (out / "udf").string(), image.string()});
    ASSERT_EQ(udf.exitCode, 0) << udf.output;
    expectSameTree(source, out / "udf", "7z");
    EXPECT_EQ(runTool({"udfinfo", image.string()}).exitCode, 0);
}

TEST_F(RastrelMake, BootImageHasElToritoCatalog)
{
    const fs::path bootFile = work / "boot.img";
    std::string boot = randomBytes(1474560, 9);
    writeFile(bootFile, boot);
    writeSettings("AutoISO=0\nISOFileSystem=2\nBootImage=" + bootFile.string() + "\n");

    const ProgramResult r = make("BOOT");
    ASSERT_TRUE(r.exitedWith(0)) << describe(r);

    // A boot image is plain ISO 9660: the log names what was written, and
    // a UDF reader finds no UDF in it.
    const std::string log = readFile(appData / "Pyrovane" / "Pyrovane" / "log.txt");
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < log.size(); at = end + 1) {
        end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        lines.push_back(log.substr(at, end - at));
    }
    ASSERT_GE(lines.size(), 3u) << log;
    EXPECT_EQ(lines[2].rfind("ISO Level ", 0), 0u) << log;
    EXPECT_EQ(lines[2].find("UDF"), std::string::npos) << log;
    EXPECT_NE(runTool({"udfinfo", image.string()}).exitCode, 0);

    const auto cat = runTool({"xorriso", "-indev", image.string(), "-report_el_torito", "plain"});
    ASSERT_EQ(cat.exitCode, 0) << cat.output;
    EXPECT_NE(cat.output.find("El Torito boot img :   1"), std::string::npos) << cat.output;
    EXPECT_NE(cat.output.find("El Torito catalog"), std::string::npos) << cat.output;

    // The boot image's bytes are in the image where the catalog says.
    TempDir out("rastrel-x");
    const auto x = runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract_boot_images",
                            (out / "b").string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    bool found = false;
    for (const auto& e : fs::directory_iterator(out / "b"))
        found = found || readFile(e.path()) == boot;
    EXPECT_TRUE(found) << "the extracted boot image differs from the boot file";

    TempDir files("rastrel-x");
    ASSERT_EQ(extractIso(image, files / "t"), "");
    EXPECT_EQ(readFile(files / "t" / "data" / "random.bin"), readFile(source / "data" / "random.bin"));
}

// A make that fails leaves an image of the same name exactly as it was, and
// no temporary file beside it.
TEST_F(RastrelMake, FailedMakeKeepsTheOldImage)
{
    writeFile(image, "the previous image");
    // A compilation file naming a source that is gone: the prepare step fails.
    pyrovane::compilation::CompilationTree tree;
    tree.NewCompilation();
    pyrovane::compilation::CompilationTree::AppendFile(tree.RootElement(), QStringLiteral("gone.bin"),
                                                       QDateTime::currentDateTime(), false, 5000,
                                                       QString::fromStdString((work / "gone.bin").string()));
    const fs::path list = work / "list.pvfl";
    ASSERT_FALSE(tree.SaveCompilation(QString::fromStdString(list.string()), QStringLiteral("Gone")));

    const ProgramResult r = pyrovane::test::runProgram("rastrel", {"ISO", list.string(), image.string(), "-X"},
                                                       optionsFor(appData));
    EXPECT_TRUE(failedByItself(r, "Prepare process failed"));
    EXPECT_EQ(readFile(image), "the previous image");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(image.parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "a partial or temporary file was left beside the image";
    const std::string log = readFile(appData / "Pyrovane" / "Pyrovane" / "log.txt");
    EXPECT_NE(log.find("Prepare process failed"), std::string::npos) << log;
}

TEST_F(RastrelMake, ReplacesAnExistingImageWhenComplete)
{
    writeFile(image, "the previous image");
    writeSettings("AutoISO=0\nISOFileSystem=2\n");
    const ProgramResult r = make("ISO");
    ASSERT_TRUE(r.exitedWith(0)) << describe(r);
    TempDir out("rastrel-x");
    ASSERT_EQ(extractIso(image, out / "t"), "");
    expectSameTree(source, out / "t", "xorriso");
}

// A destination folder that does not exist: the room query has no answer,
// the engine reports the failure, the tool still closes by itself.
TEST_F(RastrelMake, MissingDestinationFolderIsReportedAsFailure)
{
    const fs::path target = work / "no such folder" / "x.iso";
    const ProgramResult r = pyrovane::test::runProgram("rastrel", {"ISO", source.string() + "/*", target.string(), "-X"},
                                                       optionsFor(appData));
    EXPECT_TRUE(failedByItself(r, "Build process failed ("));
    EXPECT_FALSE(fs::exists(target.parent_path()));
    const std::string log = readFile(appData / "Pyrovane" / "Pyrovane" / "log.txt");
    EXPECT_NE(log.find("Build process failed ("), std::string::npos) << log;
    EXPECT_EQ(log.find("completed successfully"), std::string::npos) << log;
}

// Every unattended road of the tool ends by itself, with exit status 0 only
// when the image was made; a failed road says why on stderr and leaves no
// file in the target folder.
TEST_F(RastrelMake, UnattendedRoadsEndByThemselvesWithTheirStatus)
{
    using Args = std::vector<std::string>;
    const fs::path out = image.parent_path();
    const auto listWith = [&](const std::string& name, std::int64_t size, const fs::path& sourceFile) {
        pyrovane::compilation::CompilationTree tree;
        pyrovane::compilation::CompilationTree::AppendFile(tree.RootElement(), QString::fromStdString(name),
                                                           QDateTime::currentDateTime(), false, size,
                                                           QString::fromStdString(sourceFile.string()));
        const fs::path list = work / (name + ".pvfl");
        EXPECT_FALSE(tree.SaveCompilation(QString::fromStdString(list.string()), QStringLiteral("L")));
        return list;
    };
    struct Row {
        const char* road;
        std::function<Args()> start; // returns the command line; empty: the row cannot run here
        bool made;
        std::string reason; // on stderr (failures) 
        std::string logged; // in the log
    };
    const Row rows[] = {
        {"image made", [&] { return Args{"DATA", source.string() + "/*", image.string(), "-X"}; }, true, "", ""},
        {"missing source",
         [&] { return Args{"ISO", (work / "gone").string(), image.string(), "-X"}; }, false,
         "Please add at least one file to the list.", "These items could not be added: " + (work / "gone").string()},
        {"file list that cannot be loaded",
         [&] {
             writeFile(work / "broken.pvfl", "<compilation name=\"x\"><track/></compilation>");
             return Args{"DATA", (work / "broken.pvfl").string(), image.string(), "-X"};
         },
         false, "The file list could not be loaded:", "Unknown element"},
        {"no room for the sizes of the list",
         [&] {
             return Args{"DATA", listWith("huge", std::int64_t{1} << 61, source / "readme.txt").string(),
                         image.string(), "-X"};
         },
         false, "There is not enough space on the disc.", ""},
        {"prepare failed",
         [&] { return Args{"ISO", listWith("gone", 5000, work / "gone.bin").string(), image.string(), "-X"}; },
         false, "Prepare process failed", "Cannot add file " + (work / "gone.bin").string()},
        {"target folder missing",
         [&] { return Args{"ISO", source.string() + "/*", (out / "no such folder" / "x.iso").string(), "-X"}; },
         false, "Build process failed (", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.road);
        fs::remove_all(out);
        fs::create_directories(out);
        fs::remove(appData / "Pyrovane" / "Pyrovane" / "log.txt");
        const Args args = row.start();
        ProgramOptions options = optionsFor(appData);
        options.timeout = 60s;
        const ProgramResult r = pyrovane::test::runProgram("rastrel", args, options);
        const std::string log = readFile(appData / "Pyrovane" / "Pyrovane" / "log.txt");
        if (row.made) {
            EXPECT_TRUE(r.exitedWith(0)) << describe(r);
            TempDir x("rastrel-x");
            EXPECT_EQ(extractIso(image, x / "t"), "");
            continue;
        }
        EXPECT_TRUE(failedByItself(r, row.reason));
        EXPECT_NE(log.find(row.reason), std::string::npos) << log;
        if (!row.logged.empty()) {
            EXPECT_NE(log.find(row.logged), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("completed successfully"), std::string::npos) << log;
        EXPECT_TRUE(fs::is_empty(out)) << "a failed make left a file in the target folder";
    }
}

// A settings file its user cannot read: the make still runs on the
// defaults, the log says the settings could not be read, and the file is
// left exactly as it was, not rewritten with this program's keys.
TEST_F(RastrelMake, UnreadableSettingsAreReportedAndNeverReplaced)
{
    const std::string keys = "[Pyrovane]\nTheme=Carbon\nSaveLog=1\n[ISO]\nMedia=2\n[DataCD]\nWidth=700\n";
    writeFile(settingsFile(appData), keys);
    pyrovane::test::handToUnprivilegedUser(appData.path());
    pyrovane::test::handToUnprivilegedUser(work.path());
    fs::permissions(settingsFile(appData), fs::perms::none);
    ProgramOptions options = optionsFor(appData);
    options.unprivileged = true;
    const ProgramResult r = pyrovane::test::runProgram("rastrel", {"DATA", source.string() + "/*", image.string(), "-X"}, options);
    fs::permissions(settingsFile(appData), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(r.exitedWith(0)) << describe(r);
    EXPECT_TRUE(fs::is_regular_file(image));
    EXPECT_EQ(readFile(settingsFile(appData)), keys);
    const std::string log = readFile(appData / "Pyrovane" / "Pyrovane" / "log.txt");
    EXPECT_NE(log.find("The settings file cannot be read"), std::string::npos) << log;
    EXPECT_NE(r.err.find("pyrovane.ini"), std::string::npos) << r.err;
}

// Whether the program `pid` holds a file open in `folder` that it has begun
// to write into: the image being made, whatever name it has (an unnamed
// temporary file shows as "folder/#inode (deleted)").
bool writingInto(pid_t pid, const fs::path& folder)
{
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code lec;
        const std::string target = fs::read_symlink(it->path(), lec).string();
        if (lec || target.rfind(folder.string() + "/", 0) != 0)
            continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + it->path().filename().string());
        std::string key;
        long long pos = 0;
        while (info >> key)
            if (key == "pos:" && info >> pos && pos > 0)
                return true;
    }
    return false;
}

// A make killed while it writes the image leaves no file in the target
// folder, and the next make into that folder leaves only its image there.
TEST_F(RastrelMake, KilledMakeLeavesNoFileInTheTargetFolder)
{
    // A sparse source reads at once and takes long enough to write that
    // the kill lands in the middle of the make.
    const fs::path big = work / "big" / "zeros.bin";
    fs::create_directories(big.parent_path());
    std::ofstream(big).close();
    fs::resize_file(big, std::uintmax_t{512} << 20);
    const fs::path out = image.parent_path();
    const fs::path target = out / "killed.iso";
    {
        pyrovane::test::RunningProgram program("rastrel", {"UDF", big.parent_path().string(), target.string(), "-X"},
                                               optionsFor(appData));
        bool writing = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!writing && program.running() && std::chrono::steady_clock::now() < deadline) {
            writing = writingInto(program.pid(), out);
            if (!writing)
                std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(writing) << "the make was not seen writing its image";
        program.sendSignal(SIGKILL);
        const ProgramResult r = program.wait(20s);
        EXPECT_EQ(r.signal, SIGKILL) << describe(r);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out))
        left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << "left in the target folder: " << (left.empty() ? "" : left.front());

    const ProgramResult again = pyrovane::test::runProgram(
        "rastrel", {"DATA", source.string() + "/*", target.string(), "-X"}, optionsFor(appData));
    ASSERT_TRUE(again.exitedWith(0)) << describe(again);
    left.clear();
    for (const auto& e : fs::directory_iterator(out))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"killed.iso"});
}

// A destination on a file system without room, measured by the file
// system itself: ten thousand files of one byte take one block each, more
// than 16 MB, so the make is refused before anything is written; the run
// ends by itself and fails.
TEST_F(RastrelMake, NoRoomOnTheTargetFileSystemIsRefusedBeforeWriting)
{
    const fs::path small = work / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{small};
    const fs::path many = work / "many";
    fs::create_directories(many);
    for (int i = 0; i < 10000; ++i)
        std::ofstream(many / ("f" + std::to_string(i) + ".txt")) << 'x';
    const fs::path target = small / "many.iso";

    ProgramOptions options = optionsFor(appData);
    const ProgramResult r = pyrovane::test::runProgram("rastrel", {"ISO", many.string(), target.string(), "-X"}, options);
    EXPECT_TRUE(failedByItself(r, "There is not enough space on the disc."));
    const std::string log = readFile(appData / "Pyrovane" / "Pyrovane" / "log.txt");
    EXPECT_EQ(log.find("Build process started"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(small)) << "a file was left on the full file system";
}

} // namespace
