#pragma once

// Running a system program (an independent reader such as xorriso, isoinfo,
// 7z or udfinfo) from a test and collecting what it prints.

#include <string>
#include <vector>

namespace pyrovane::test {

struct ToolResult {
    int exitCode = -1;  // -1 when it did not exit normally or could not start
    std::string output; // stdout and stderr together
};

// Runs args[0] (looked up in PATH) with the argument list, never through a
// shell. `env` entries ("NAME=value") are added to its environment.
ToolResult runTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

} // namespace pyrovane::test
