#pragma once

// The sandbox of a test that runs a tool program on a virtual recorder:
// a temporary APPDATA with a settings file, a folder of recorders, and
// pyrovane-vrec to prepare and judge the recorder "E".

#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace pyrovane::test {

class RecorderProgramTest : public ::testing::Test {
protected:
    // `settings`: the keys of [Pyrovane] the runs start with.
    explicit RecorderProgramTest(const std::string& prefix, std::string settings = "Eject=0\nSleep=0\n")
        : dir(prefix), settings_(std::move(settings))
    {
    }

    void SetUp() override
    {
        options.appData = dir / "appdata";
        options.virtualRecorders = dir / "rec";
        options.timeout = std::chrono::seconds(60);
        std::filesystem::create_directories(*options.virtualRecorders);
        writeFile(options.appData / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\n" + settings_);
    }

    std::string recorder() const { return (*options.virtualRecorders / "E").string(); }
    std::string logText() const { return readFile(options.appData / "Pyrovane/Pyrovane/log.txt"); }

    ToolResult vrecTool(std::vector<std::string> args) const
    {
        args.insert(args.begin(), programPath("pyrovane-vrec").string());
        return runTool(args);
    }
    // A new recorder "E" holding a medium of `type`, with the further
    // arguments of `pyrovane-vrec insert` (--from IMAGE, --size BYTES).
    void insertMedium(const std::string& type, const std::vector<std::string>& extra = {}) const
    {
        std::filesystem::remove_all(*options.virtualRecorders / "E");
        EXPECT_EQ(vrecTool({"create", options.virtualRecorders->string(), "E"}).exitCode, 0);
        std::vector<std::string> args{"insert", recorder(), type};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolResult r = vrecTool(args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }

    TempDir dir;
    ProgramOptions options;

private:
    std::string settings_;
};

} // namespace pyrovane::test
