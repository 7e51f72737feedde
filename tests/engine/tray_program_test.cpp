// The virtual tray from the programs' own command lines: filbrook burns with
// its default "Eject disc after burn", and the ejected disc is still there to
// be read, exported and loaded again for the next session.

#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace pyrovane::test {
namespace {

namespace fsys = std::filesystem;

// `prefix` + relative path (letter case folded when `foldCase`: plain ISO
// 9660 names are upper case) -> bytes of every file below `root`.
std::map<std::string, std::string> files(const fsys::path& root, bool foldCase, const std::string& prefix = {})
{
    std::map<std::string, std::string> out;
    for (auto it = fsys::recursive_directory_iterator(root); it != fsys::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file())
            continue;
        std::string rel = prefix + fsys::relative(it->path(), root).generic_string();
        if (foldCase)
            std::transform(rel.begin(), rel.end(), rel.begin(), [](unsigned char c) { return std::tolower(c); });
        out[rel] = readFile(it->path());
    }
    return out;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class TrayProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.appData = dir / "appdata";
        options.virtualRecorders = dir / "rec";
        options.timeout = std::chrono::seconds(90);
        fsys::create_directories(*options.virtualRecorders);
        // No Eject key: the setting keeps its default, on.
        writeFile(options.appData / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\nSleep=0\n");
        vrecOk({"create", options.virtualRecorders->string(), "E"});
    }

    std::string recorder() const { return (*options.virtualRecorders / "E").string(); }

    void filbrook(const std::vector<std::string>& args)
    {
        const ProgramResult r = runProgram("filbrook", args, options);
        ASSERT_TRUE(r.exitedWith(0)) << r.exitCode << "\n" << r.err;
    }

    TempDir dir{"pyrovane-tray"};
    ProgramOptions options;
};

TEST_F(TrayProgram, DiscEjectedAfterTheBurnIsExportedWhole)
{
    std::string big(1500000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 % 251);
    writeFile(dir / "src/readme.txt", "read me\n");
    writeFile(dir / "src/Photos/big.bin", big);
    writeFile(dir / "src/Photos/Deep/empty.txt", "");
    vrecOk({"insert", recorder(), "DVD+R"});

    ASSERT_NO_FATAL_FAILURE(filbrook({"DATA", (dir / "src").string(), "E", "-B", "KEPTDISC", "-X"}));

    const std::string show = vrecOk({"show", recorder()});
    EXPECT_EQ(firstLine(show), "tray open: medium out of the drive") << show;
    EXPECT_NE(show.find("status appendable"), std::string::npos) << show;
    const fsys::path image = dir / "out.img";
    vrecOk({"export", recorder(), image.string()});

    ToolResult seven = runTool({"7z", "x", "-y", "-o" + (dir / "x7").string(), image.string()});
    ASSERT_EQ(seven.exitCode, 0) << seven.output;
    // The source folder is an item of the disc's root.
    const std::map<std::string, std::string> onDisc = files(dir / "x7", false);
    EXPECT_TRUE(onDisc == files(dir / "src", false, "src/")) << onDisc.size() << " files on the disc";

    ToolResult udf = runTool({"udfinfo", image.string()});
    EXPECT_EQ(udf.exitCode, 0) << udf.output;
    EXPECT_NE(udf.output.find("label=KEPTDISC"), std::string::npos) << udf.output;
}

TEST_F(TrayProgram, LoadedCdRTakesASecondSessionThatSeesEveryEarlierFile)
{
    writeFile(dir / "first/old/a.txt", "old file\n");
    writeFile(dir / "first/keep/data.bin", std::string(30000, 'k'));
    writeFile(dir / "second/new/b.txt", "new file\n");
    vrecOk({"insert", recorder(), "CD-R"});

    ASSERT_NO_FATAL_FAILURE(filbrook({"ISO", (dir / "first").string(), "E", "-B", "FIRST", "-X"}));
    EXPECT_EQ(firstLine(vrecOk({"show", recorder()})), "tray open: medium out of the drive");
    vrecOk({"load", recorder()});
    EXPECT_NE(firstLine(vrecOk({"show", recorder()})), "tray open: medium out of the drive");

    ASSERT_NO_FATAL_FAILURE(filbrook({"ISO", (dir / "second").string(), "E", "-BM", "SECOND", "-X"}));
    const std::string show = vrecOk({"show", recorder()});
    EXPECT_EQ(firstLine(show), "tray open: medium out of the drive") << show;
    const uint32_t second = sessionStart(show, 2);
    ASSERT_GT(second, 0u);
    const fsys::path image = dir / "out.img";
    vrecOk({"export", recorder(), image.string()});

    // The second session holds both trees; the first is as it was written.
    extractWithXorriso(image, second, dir / "x2");
    std::map<std::string, std::string> both = files(dir / "first", true, "first/");
    for (const auto& [rel, bytes] : files(dir / "second", true, "second/"))
        both[rel] = bytes;
    EXPECT_EQ(files(dir / "x2", true), both);
    extractWithXorriso(image, 0, dir / "x1");
    EXPECT_EQ(files(dir / "x1", true), files(dir / "first", true, "first/"));
}

} // namespace
} // namespace pyrovane::test
