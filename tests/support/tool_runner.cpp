/*
 * Forks a child whose stdout and stderr share one pipe, reads that pipe to its end in the parent,
 * then collects the exit status.
 */
#include "tests/support/tool_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace pyrovane::test {

ToolResult runTool(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    ToolResult result;
    if (args.empty())
        return result;
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return result;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return result;
    }
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::dup2(pipeFd[1], 2);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        // putenv keeps the pointer rather than a copy; the strings outlive its use, as exec
        // replaces the process.
        for (const auto& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    char buf[65536];
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit. End of
    // file needs the parent's write end closed too.
    for (;;) {
        ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed exec shows as 127, death by a signal as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace pyrovane::test
