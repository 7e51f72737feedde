#pragma once

// Running test code, or a program, as a user that file permissions bind.
// Tests here run as root in CI, and root reads a file of mode 000 as any
// other: a test of an unreadable file drops to the user "nobody" then, and
// runs as its own user otherwise (whose mode-000 files it cannot read).

#include <filesystem>
#include <functional>

#include <sys/types.h>

namespace pyrovane::test {

// Whether the test runs as root and so drops to "nobody" for such work.
bool dropsPrivileges();
// The user and group the work runs as.
uid_t unprivilegedUid();
gid_t unprivilegedGid();

// Gives `path` and everything below it to that user (nothing unless root),
// so the work may use what the test prepared there.
void handToUnprivilegedUser(const std::filesystem::path& path);

// Runs `work` in a child process as that user and returns its result
// (0..255), or -1 when the child did not end normally.
int runUnprivileged(const std::function<int()>& work);

// In a child between fork and exec: becomes `uid`/`gid` (the values of
// unprivilegedUid/Gid, taken before the fork), using only calls that are
// safe there. False when it cannot; nothing to do unless root.
bool becomeUser(uid_t uid, gid_t gid);

} // namespace pyrovane::test
