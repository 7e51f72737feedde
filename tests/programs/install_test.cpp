// `cmake --install` into a temporary DESTDIR lays the suite out as a Linux
// user expects: the program folder under lib/pyrovane, a link per program in
// bin, the desktop entries in share/applications naming the installed
// programs, the program icons in the hicolor theme; and every entry's Exec
// starts its program.

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using pyrovane::test::ProgramOptions;
using pyrovane::test::RunningProgram;
using pyrovane::test::TempDir;

namespace {

const std::string prefix = "/opt/pyrovane-install-test";

std::map<std::string, std::string> desktopKeys(const fs::path& file)
{
    std::map<std::string, std::string> keys;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && line[0] != '#' && line[0] != '[')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

} // namespace

TEST(Install, LaysOutTheSuiteAndEveryEntryStarts)
{
    TempDir dest("pyrovane-install");
    const auto installed = pyrovane::test::runTool(
        {PYROVANE_CMAKE_COMMAND, "--install", PYROVANE_BINARY_DIR, "--prefix", prefix},
        {"DESTDIR=" + dest.path().string()});
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    const fs::path root = dest.path() / prefix.substr(1);
    const fs::path lib = root / "lib/pyrovane";

    const std::vector<std::string> programs = {"pyrovane", "filbrook", "partiva", "rastrel", "vidorra",
                                               "sonarel", "scorvale", "twinnel", "ripwell", "extrova",
                                               "prooflin", "surveon", "blankara"};
    // The program folder keeps its resources; the desktop entries are not
    // left in it.
    EXPECT_TRUE(fs::is_regular_file(lib / "help/index.html"));
    EXPECT_TRUE(fs::is_directory(lib / "themes"));
    EXPECT_FALSE(fs::exists(lib / "desktop"));
    for (const std::string& p : std::vector<std::string>{"pyrovane-vrec"}) {
        EXPECT_TRUE(fs::is_symlink(root / "bin" / p)) << p;
        EXPECT_EQ(fs::canonical(root / "bin" / p), fs::canonical(lib / p)) << p;
    }

    std::vector<std::unique_ptr<RunningProgram>> running;
    TempDir appData("pyrovane-install-app");
    TempDir recorders("pyrovane-install-rec");
    ProgramOptions options;
    options.appData = appData.path();
    options.virtualRecorders = recorders.path();
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const fs::path link = root / "bin" / program;
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/pyrovane") / program);
        EXPECT_EQ(fs::canonical(link), fs::canonical(lib / program));
        EXPECT_EQ(::access(link.c_str(), X_OK), 0);

        const fs::path entry = root / "share/applications" / (program + ".desktop");
        ASSERT_TRUE(fs::is_regular_file(entry));
        const auto keys = desktopKeys(entry);
        EXPECT_EQ(keys.at("Exec"), prefix + "/bin/" + program);
        EXPECT_EQ(keys.at("TryExec"), prefix + "/bin/" + program);
        ASSERT_TRUE(keys.count("Icon"));
        const fs::path icon = root / "share/icons/hicolor/scalable/apps" / (keys.at("Icon") + ".svg");
        EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
        EXPECT_NE(pyrovane::test::readFile(icon).find("<svg"), std::string::npos);

        // The entry's Exec, as a desktop runs it (inside the DESTDIR here).
        running.push_back(std::make_unique<RunningProgram>((dest.path() / keys.at("Exec").substr(1)).string(),
                                                           std::vector<std::string>{}, options));
    }
    // Each one up (it handles SIGTERM), and all still running 2 s after the
    // starts.
    const auto started = std::chrono::steady_clock::now();
    for (size_t i = 0; i < running.size(); ++i)
        EXPECT_TRUE(running[i]->waitForHandler(SIGTERM, 60s)) << programs[i] << " ended or never came up";
    std::this_thread::sleep_until(started + 2s);
    for (size_t i = 0; i < running.size(); ++i)
        EXPECT_TRUE(running[i]->running()) << programs[i] << " ended on its own";
    for (auto& program : running)
        program->sendSignal(SIGTERM);
    for (size_t i = 0; i < running.size(); ++i) {
        const auto result = running[i]->wait(20s);
        EXPECT_TRUE(result.exitedWith(0)) << programs[i] << ": exit " << result.exitCode << " signal "
                                          << result.signal << "\n" << result.err;
    }
}
