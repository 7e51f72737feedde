#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;
using pyrovane::test::ProgramOptions;
using pyrovane::test::RunningProgram;

// A program with a temporary settings folder and a folder of recorders.
class ProgramStart : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        options.appData = appData.path();
        options.virtualRecorders = recorders.path();
        // The launcher would check for updates on the internet: not in a test.
        pyrovane::test::writeFile(appData.path() / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\nAutoUpdate=0\n");
    }

    pyrovane::test::TempDir appData;
    pyrovane::test::TempDir recorders;
    ProgramOptions options;
};

// Each program comes up under the offscreen platform, keeps running until it
// is told to stop, and then closes normally.
TEST_P(ProgramStart, StartsAndClosesOnTermination)
{
    RunningProgram program(GetParam(), {}, options);
    const auto started = std::chrono::steady_clock::now();
    // Up once it handles SIGTERM (a signal before that would kill it, which
    // says nothing of its closing); a slow start gets its time. Up or not, it
    // must still run 1.5 s after the start.
    ASSERT_TRUE(program.waitForHandler(SIGTERM, 60s)) << GetParam() << " ended or never came up";
    std::this_thread::sleep_until(started + 1500ms);
    ASSERT_TRUE(program.running()) << GetParam() << " ended on its own";
    program.sendSignal(SIGTERM);
    auto result = program.wait(20s);
    EXPECT_TRUE(result.exitedWith(0)) << "exit " << result.exitCode << " signal " << result.signal
                                      << " timeout " << result.timedOut << "\n" << result.err;
}

// A termination signal at any moment of the start-up (the drive scan, the
// disc read, the first event processing before the message loop runs)
// closes the program normally: no crash, and no program left running with
// no window.
TEST_P(ProgramStart, ATerminationDuringTheStartUpClosesIt)
{
    const std::string vrec = PYROVANE_PROGRAM_DIR "/pyrovane-vrec";
    ASSERT_EQ(pyrovane::test::runTool({vrec, "create", recorders.path().string(), "E"}).exitCode, 0);
    ASSERT_EQ(pyrovane::test::runTool({vrec, "insert", (recorders.path() / "E").string(), "DVD+RW"}).exitCode, 0);
    for (int after = 0; after <= 300; after += 25) {
        SCOPED_TRACE(after);
        RunningProgram program(GetParam(), {}, options);
        ASSERT_TRUE(program.waitForHandler(SIGTERM, 60s)) << GetParam() << " ended or never came up";
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        program.sendSignal(SIGTERM);
        auto result = program.wait(20s);
        EXPECT_TRUE(result.exitedWith(0)) << "exit " << result.exitCode << " signal " << result.signal
                                          << " timeout " << result.timedOut << "\n" << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, ProgramStart,
                         ::testing::Values("pyrovane", "filbrook", "partiva", "rastrel", "vidorra",
                                           "sonarel", "scorvale", "twinnel", "ripwell", "extrova",
                                           "prooflin", "surveon", "blankara"),
                         [](const auto& info) { return std::string(info.param); });
