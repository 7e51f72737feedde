/*
 * Checks what the task bar progress object and the keep-awake object send out, by giving each a
 * recording backend that appends its calls to a vector the test owns. Comparing the whole vector
 * makes order, repeats and silence all count. The vector is declared before the object under test,
 * because destruction can send a last call that must still find it. Two tests run without a bus
 * and can observe only the kept state.
 */
#include "shell/system_critical.h"
#include "shell/task_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pyrovane::shell;

namespace {

// Records what would reach the task bar, as "state N" / "value V/M".
struct RecordingSink : TaskBarSink {
    explicit RecordingSink(std::vector<std::string>* out) : out(out) {}
    void SetProgressState(int flag) override { out->push_back("state " + std::to_string(flag)); }
    void SetProgressValue(int value, int max) override
    {
        out->push_back("value " + std::to_string(value) + "/" + std::to_string(max));
    }
    // Not owned: the bar takes over the sink, while the vector stays with the test and is read
    // even after the bar is gone.
    std::vector<std::string>* out;
};

using Calls = std::vector<std::string>;

} // namespace

TEST(TaskProgress, CreationClearsAndHidesTheButton)
{
    Calls calls;
    {
        TWin7TaskProgressBar bar(std::make_unique<RecordingSink>(&calls));
        EXPECT_EQ(calls, (Calls{"state 0", "state 2", "state 0"}));
        EXPECT_FALSE(bar.Visible());
        EXPECT_EQ(bar.Style(), TTaskBarProgressStyle::tbpsNone);
        EXPECT_EQ(bar.Max(), 100);
        EXPECT_EQ(bar.Min(), 0);
        calls.clear();
    }
    EXPECT_EQ(calls, (Calls{"state 0"})); // the destructor leaves no progress behind
}

TEST(TaskProgress, StyleFlagsOfEveryStyle)
{
    // The same numbers appear as "state N" in the expected calls, such as 4 for tbpsError.
    EXPECT_EQ(taskBarStateFlag(TTaskBarProgressStyle::tbpsNone), 0);
    EXPECT_EQ(taskBarStateFlag(TTaskBarProgressStyle::tbpsIndeterminate), 1);
    EXPECT_EQ(taskBarStateFlag(TTaskBarProgressStyle::tbpsNormal), 2);
    EXPECT_EQ(taskBarStateFlag(TTaskBarProgressStyle::tbpsError), 4);
    EXPECT_EQ(taskBarStateFlag(TTaskBarProgressStyle::tbpsPaused), 8);
}

TEST(TaskProgress, VisibilityAndMarqueeSendOnlyWhatChanges)
{
    Calls calls;
    TWin7TaskProgressBar bar(std::make_unique<RecordingSink>(&calls));
    calls.clear();

    bar.setVisible(true);
    bar.setVisible(true); // already normal: nothing more is sent
    EXPECT_EQ(calls, (Calls{"state 2"}));
    calls.clear();
    bar.setVisible(false);
    bar.setVisible(false); // hiding always sends the no-progress state
    EXPECT_EQ(calls, (Calls{"state 0", "state 0"}));

    bar.setVisible(true);
    calls.clear();
    bar.setMarquee(true);
    bar.setProgress(42); // stored, not sent while the marquee runs
    EXPECT_EQ(calls, (Calls{"state 1"}));
    EXPECT_EQ(bar.Progress(), 42);
    calls.clear();
    bar.setMarquee(false);
    // Leaving the marquee clears the state, then sends the value held back, 42 of 100, and only
    // then returns to the normal state.
    EXPECT_EQ(calls, (Calls{"state 0", "value 42/100", "state 2"}));

    calls.clear();
    bar.setMax(200); // re-sends the current progress on the new scale
    EXPECT_EQ(calls, (Calls{"value 42/200"}));
}

TEST(TaskProgress, FailedJobEndsRedAtFull)
{
    Calls calls;
    TWin7TaskProgressBar bar(std::make_unique<RecordingSink>(&calls));
    // The bar is already shown at 0 when recording restarts, so the two calls compared below come
    // from the end of the job alone.
    bar.setProgress(0);
    bar.setVisible(false);
    bar.setVisible(true);
    calls.clear();
    bar.setProgress(100);
    bar.setStyle(TTaskBarProgressStyle::tbpsError);
    EXPECT_EQ(calls, (Calls{"value 100/100", "state 4"}));
    EXPECT_EQ(bar.Style(), TTaskBarProgressStyle::tbpsError);
}

TEST(TaskProgress, WithoutABusNothingIsSentButStyleIsKept)
{
    // Tests run with the session bus disabled.
    TWin7TaskProgressBar bar(QStringLiteral("filbrook"));
    EXPECT_FALSE(bar.hasInterface());
    bar.setVisible(true);
    bar.setStyle(TTaskBarProgressStyle::tbpsPaused);
    bar.setProgress(30);
    // With no interface there are no calls to compare, so the getters show whether the setters
    // took effect.
    EXPECT_TRUE(bar.Visible());
    EXPECT_EQ(bar.Style(), TTaskBarProgressStyle::tbpsPaused);
}

namespace {

struct RecordingBackend : ExecutionStateBackend {
    explicit RecordingBackend(std::vector<bool>* out) : out(out) {}
    void setAwake(bool awake) override { out->push_back(awake); }
    std::vector<bool>* out;
};

} // namespace

TEST(SystemCritical, AsksTheSystemOnlyOnChangeAndClearsAtTheEnd)
{
    std::vector<bool> calls;
    {
        TSystemCritical critical(std::make_unique<RecordingBackend>(&calls));
        EXPECT_FALSE(critical.IsCritical());
        EXPECT_TRUE(calls.empty()); // creation sends nothing
        critical.setIsCritical(true);
        critical.setIsCritical(true);
        EXPECT_EQ(calls, (std::vector<bool>{true}));
        critical.setIsCritical(false);
        // Leaves a request held, so that the destructor has one to release: the final false after
        // the block.
        critical.setIsCritical(true);
        EXPECT_EQ(calls, (std::vector<bool>{true, false, true}));
    } // program end with a job's request still held
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));

    // An object that was never asked for anything has nothing to release, so its destructor stays
    // silent.
    calls.clear();
    { TSystemCritical idle(std::make_unique<RecordingBackend>(&calls)); }
    EXPECT_TRUE(calls.empty());
}

TEST(SystemCritical, WithoutABusTheSharedInstanceStillTracksTheFlag)
{
    SystemCritical().setIsCritical(true);
    EXPECT_TRUE(SystemCritical().IsCritical());
    // Each SystemCritical() call reaches the same object, so the flag is put back rather than left
    // set for later tests in this process.
    SystemCritical().setIsCritical(false);
    EXPECT_FALSE(SystemCritical().IsCritical());
}
