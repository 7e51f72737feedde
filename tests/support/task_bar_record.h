#pragma once

// What a window's task-bar button was last told: its progress is replaced
// by one that records the state flag and the value sent.

#include "shell/task_progress.h"
#include "shell/tool_main_window.h"

#include <memory>

namespace pyrovane::test {

struct TaskBarRecord {
    int state = -1; // last state flag sent (0 none, 2 normal, 4 error)
    int value = -1; // last progress value sent
};

inline std::shared_ptr<TaskBarRecord> recordTaskBar(shell::ToolMainWindow& window)
{
    class Sink : public shell::TaskBarSink {
    public:
        explicit Sink(std::shared_ptr<TaskBarRecord> r) : record(std::move(r)) {}
        void SetProgressState(int flag) override { record->state = flag; }
        void SetProgressValue(int value, int) override { record->value = value; }
        std::shared_ptr<TaskBarRecord> record;
    };
    auto record = std::make_shared<TaskBarRecord>();
    window.prg_Win7 = std::make_unique<shell::TWin7TaskProgressBar>(std::make_unique<Sink>(record));
    return record;
}

} // namespace pyrovane::test
