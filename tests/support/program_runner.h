#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pyrovane::test {

// Where and how a program of the build folder runs in a test.
struct ProgramOptions {
    // Becomes $APPDATA: the settings and temporary folders live under it.
    std::filesystem::path appData;
    // Become $XDG_RUNTIME_DIR (the launcher's socket) and $XDG_DATA_HOME
    // (file-manager entries); when empty, folders "run" and "data" under
    // appData, so no program a test starts meets the session's own.
    std::filesystem::path runtimeDir;
    std::filesystem::path dataHome;
    // Becomes $PYROVANE_VIRTUAL_RECORDERS when set.
    std::optional<std::filesystem::path> virtualRecorders;
    // Further variables; an empty value removes the variable.
    std::map<std::string, std::string> environment;
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    std::optional<std::filesystem::path> workingDirectory;
    // Runs the program as a user that file permissions bind ("nobody" when
    // the test runs as root, see unprivileged.h); the test hands it the
    // folders it needs.
    bool unprivileged = false;
};

struct ProgramResult {
    int exitCode = -1;     // exit status when the program exited by itself
    int signal = 0;        // the signal that ended it, 0 when it exited
    bool timedOut = false; // killed because the time limit passed
    std::string out;       // what it wrote to stdout
    std::string err;       // what it wrote to stderr

    long peakMemoryKb = 0; // the largest resident set the program reached

    bool exitedWith(int code) const { return !timedOut && signal == 0 && exitCode == code; }
};

// Full path of a program in the build's program folder.
std::filesystem::path programPath(const std::string& name);

// A program started in the background; killed when the object is destroyed
// while it still runs.
class RunningProgram {
public:
    RunningProgram(const std::string& name, const std::vector<std::string>& args,
                   const ProgramOptions& options);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void sendSignal(int sig);
    // Whether the program has installed a handler for the signal (its
    // start-up has come that far); false once it has ended.
    bool handles(int sig);
    // Polls handles(sig) until it holds, the program ends or the limit
    // passes.
    bool waitForHandler(int sig, std::chrono::milliseconds limit);
    // Waits for the end of the program (killing it after the limit) and
    // collects its output.
    ProgramResult wait(std::chrono::milliseconds limit);

private:
    // Collects the ended program's status and use of memory.
    bool reap(int flags);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    long peakMemoryKb_ = 0;
    std::filesystem::path outFile_, errFile_, logDir_;
};

// Starts a program, waits for it within options.timeout and returns what it did.
ProgramResult runProgram(const std::string& name, const std::vector<std::string>& args,
                         const ProgramOptions& options);

} // namespace pyrovane::test
