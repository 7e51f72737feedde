// scripts/run.sh as a new user meets it: each start finds a blank disc in
// the demo's virtual recorder, also after a burn has ejected the one before.

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using pyrovane::test::ProgramOptions;
using pyrovane::test::TempDir;

namespace {

struct Demo {
    TempDir dir{"pyrovane-demo"};
    fs::path recorder() const { return dir.path() / "recorders/E"; }

    // run.sh in its set-up-only mode, on the programs of this build.
    pyrovane::test::ToolResult prepare() const
    {
        return pyrovane::test::runTool({"bash", PYROVANE_SOURCE_DIR "/scripts/run.sh", "--prepare"},
                                       {"PYROVANE_SKIP_BUILD=1", "PYROVANE_BUILD_DIR=" PYROVANE_BINARY_DIR,
                                        "PYROVANE_DEMO_DIR=" + dir.path().string()});
    }
    std::string show() const
    {
        return pyrovane::test::runTool({(fs::path(PYROVANE_PROGRAM_DIR) / "pyrovane-vrec").string(), "show",
                                        recorder().string()})
            .output;
    }
};

} // namespace

TEST(RunScript, EveryStartFindsABlankDiscAfterABurn)
{
    if (fs::exists("/dev/sr0"))
        GTEST_SKIP() << "this machine has an optical drive: run.sh uses it instead";
    Demo demo;
    const std::string told = "A fresh blank DVD+R is in the virtual recorder E";

    const auto first = demo.prepare();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find(told), std::string::npos) << first.output;
    ASSERT_NE(demo.show().find("status blank"), std::string::npos) << demo.show();

    // A burn with the demo's settings: the disc is written and ejected.
    pyrovane::test::writeFile(demo.dir.path() / "src/hello.txt", "hello\n");
    ProgramOptions options;
    options.appData = demo.dir.path() / "appdata";
    options.virtualRecorders = demo.dir.path() / "recorders";
    const auto burnt = pyrovane::test::runProgram(
        "filbrook", {"DATA", (demo.dir.path() / "src").string(), "E", "-B", "DEMO", "-X"}, options);
    ASSERT_TRUE(burnt.exitedWith(0)) << burnt.err;
    EXPECT_EQ(demo.show().find("status blank"), std::string::npos) << demo.show();

    const auto second = demo.prepare();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find(told), std::string::npos) << second.output;
    EXPECT_NE(demo.show().find("status blank"), std::string::npos) << demo.show();

    // A blank disc already in the drive stays as it is.
    const auto third = demo.prepare();
    ASSERT_EQ(third.exitCode, 0) << third.output;
    EXPECT_EQ(third.output.find(told), std::string::npos) << third.output;
    EXPECT_NE(demo.show().find("status blank"), std::string::npos) << demo.show();
}
