/*
 * Lets tests started as root do work under ordinary file permissions: prepared files change owner,
 * then a forked child drops its ids and passes the result back as its exit status. Without root,
 * the ids are the caller's own and nothing is changed.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pyrovane::test {

namespace {

uid_t nobodyUid()
{
    const passwd* p = ::getpwnam("nobody");
    return p != nullptr ? p->pw_uid : 65534;
}

gid_t nobodyGid()
{
    const passwd* p = ::getpwnam("nobody");
    return p != nullptr ? p->pw_gid : 65534;
}

} // namespace

bool dropsPrivileges() { return ::geteuid() == 0; }
uid_t unprivilegedUid() { return dropsPrivileges() ? nobodyUid() : ::geteuid(); }
gid_t unprivilegedGid() { return dropsPrivileges() ? nobodyGid() : ::getegid(); }

void handToUnprivilegedUser(const fs::path& path)
{
    if (!dropsPrivileges())
        return;
    const uid_t uid = unprivilegedUid();
    const gid_t gid = unprivilegedGid();
    // lchown changes a link itself, so a target outside the tree keeps its owner.
    [[maybe_unused]] int r = ::lchown(path.c_str(), uid, gid);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(path, ec)))
        return;
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        r = ::lchown(it->path().c_str(), uid, gid);
}

bool becomeUser(uid_t uid, gid_t gid)
{
    if (::geteuid() != 0)
        return true;
    // The user id goes last: changing groups needs the root rights it gives up.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

int runUnprivileged(const std::function<int()>& work)
{
    const uid_t uid = unprivilegedUid();
    const gid_t gid = unprivilegedGid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    // _exit skips the exit handlers inherited from the parent. Only the low byte survives, so 256
    // returns as 0, and 255 can also mean the drop failed.
    if (pid == 0) {
        if (!becomeUser(uid, gid))
            ::_exit(255);
        ::_exit(work() & 0xFF);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace pyrovane::test
