/*
 * Starts a built program in a child process with a controlled environment, then follows it by
 * polling until it ends or is killed. The constructor prepares everything, forks and sends the
 * child's output to files in a private folder. Every later status check goes through reap(), which
 * records the exit status once and sets reaped_; after that the process id is no longer signalled,
 * since the system may reuse it. wait() turns the status and the files into a result, and the
 * destructor kills what still runs and removes the folder.
 */
#include "tests/support/program_runner.h"

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace pyrovane::test {

fs::path programPath(const std::string& name)
{
    return fs::path(PYROVANE_PROGRAM_DIR) / name;
}

RunningProgram::RunningProgram(const std::string& name, const std::vector<std::string>& args,
                               const ProgramOptions& options)
{
    std::string tmpl = (fs::temp_directory_path() / "pyrovane-run-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(tmpl.begin(), tmpl.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for program output");
    logDir_ = buffer.data();
    outFile_ = logDir_ / "stdout";
    errFile_ = logDir_ / "stderr";

    // Starts from the test's own environment; later assignments replace inherited values, and
    // options.environment comes last, so it wins over the defaults set here.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
    env["APPDATA"] = options.appData.string();
    const fs::path runtimeDir = options.runtimeDir.empty() ? options.appData / "run" : options.runtimeDir;
    const fs::path dataHome = options.dataHome.empty() ? options.appData / "data" : options.dataHome;
    std::error_code ec;
    fs::create_directories(runtimeDir, ec);
    // Owner-only access (0700) is what the XDG rules require of a runtime folder.
    fs::permissions(runtimeDir, fs::perms::owner_all, ec);
    fs::create_directories(dataHome, ec);
    env["XDG_RUNTIME_DIR"] = runtimeDir.string();
    env["XDG_DATA_HOME"] = dataHome.string();
    if (options.virtualRecorders)
        env["PYROVANE_VIRTUAL_RECORDERS"] = options.virtualRecorders->string();
    for (const auto& [key, value] : options.environment) {
        if (value.empty())
            env.erase(key);
        else
            env[key] = value;
    }

    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env)
        envStrings.push_back(key + "=" + value);
    // These pointers lead into envStrings, which must not grow or change from here until execve.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string program = programPath(name).string();
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Worked out before the fork, so the child needs little more than plain system calls.
    std::string cwd = options.workingDirectory ? options.workingDirectory->string() : std::string();
    const bool unprivileged = options.unprivileged;
    const uid_t uid = unprivilegedUid();
    const gid_t gid = unprivilegedGid();
    if (unprivileged) {
        handToUnprivilegedUser(runtimeDir);
        handToUnprivilegedUser(dataHome);
    }

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // The child leads its own process group, so a kill of -pid_ also reaches processes it started.
    // Exit code 126 means the set-up failed, 125 the change of user and 127 the execve.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        int in = ::open("/dev/null", O_RDONLY);
        // Files, unlike pipes, cannot fill up and block the program while the parent only polls.
        // They are opened before the change of user, with the test's own rights.
        int out = ::open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        if (unprivileged && !becomeUser(uid, gid))
            ::_exit(125);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

RunningProgram::~RunningProgram()
{
    // Both kills are needed: the group does not exist until the child has run setpgid. The
    // blocking reap then leaves no zombie.
    if (pid_ > 0 && !reaped_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    std::error_code ec;
    fs::remove_all(logDir_, ec);
}

bool RunningProgram::reap(int flags)
{
    // wait4 is used because it also reports this child's resource use; on Linux ru_maxrss is in
    // kilobytes. With WNOHANG it returns 0 while the program runs, which gives false here.
    rusage usage{};
    const pid_t r = ::wait4(pid_, &status_, flags, &usage);
    if (r != pid_)
        return false;
    reaped_ = true;
    peakMemoryKb_ = usage.ru_maxrss;
    return true;
}

bool RunningProgram::running()
{
    if (reaped_)
        return false;
    reap(WNOHANG);
    return !reaped_;
}

bool RunningProgram::handles(int sig)
{
    if (!running())
        return false;
    // The caught-signals mask of /proc/PID/status, in hexadecimal.
    const std::string status = readFile("/proc/" + std::to_string(pid_) + "/status");
    // The leading newline ties the match to the start of a line, and the 8 added below is the
    // length of this search text.
    const auto at = status.find("\nSigCgt:");
    if (at == std::string::npos || sig < 1 || sig > 64)
        return false;
    const unsigned long long caught = std::strtoull(status.c_str() + at + 8, nullptr, 16);
    // Signal n is bit n - 1: SIGTERM, 15, is bit 14, mask 0x4000. The range check above keeps the
    // shift valid.
    return (caught >> (sig - 1)) & 1ULL;
}

bool RunningProgram::waitForHandler(int sig, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!handles(sig)) {
        // handles() is also false for an ended program, so running() is asked too, to stop early.
        if (!running() || std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void RunningProgram::sendSignal(int sig)
{
    // An ended but unreaped child still holds its process id, so this cannot hit a stranger. Only
    // the program itself is signalled, not its group.
    if (!reaped_)
        ::kill(pid_, sig);
}

ProgramResult RunningProgram::wait(std::chrono::milliseconds limit)
{
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            reap(0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status_))
        result.exitCode = WEXITSTATUS(status_);
    else if (WIFSIGNALED(status_))
        result.signal = WTERMSIG(status_);
    // The SIGKILL sent above would otherwise show as signal 9; a timeout is reported by timedOut
    // alone.
    if (result.timedOut)
        result.signal = 0, result.exitCode = -1;
    result.peakMemoryKb = peakMemoryKb_;
    result.out = readFile(outFile_);
    result.err = readFile(errFile_);
    return result;
}

ProgramResult runProgram(const std::string& name, const std::vector<std::string>& args,
                         const ProgramOptions& options)
{
    RunningProgram program(name, args, options);
    // The result holds copies of the output, so it outlives the folder the destructor removes.
    return program.wait(options.timeout);
}

} // namespace pyrovane::test
