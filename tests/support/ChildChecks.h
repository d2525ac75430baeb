#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace ares::testing {

// The user and group a check switches to when the test runs as root: nobody and nogroup.
inline constexpr uid_t kUnprivilegedUser = 65534;
inline constexpr gid_t kUnprivilegedGroup = 65534;

// Runs GoogleTest checks in a forked child process and reports each failure they record in
// this process, at the file and line of the check. For what cannot be undone in the test's
// own process (a seccomp filter, say). The child starts with a copy of everything the test
// has made so far and ends without destroying it; whatever the checks make themselves is
// destroyed as usual. A skip in the child (GTEST_SKIP) is a failure: whatever may be skipped
// is decided before.
void RunInChild(const std::function<void()>& checks);

// The same in a child that first gives up root's rights for the unprivileged user's, so that
// permission bits hold as they do for the operator: root reads and writes every file
// whatever they say. A test that does not run as root keeps its own user.
void RunAsUnprivilegedUser(const std::function<void()>& checks);

// Gives a folder and everything in it to the unprivileged user, so that checks run as that
// user can work there; does nothing when the test does not run as root.
void HandOverToUnprivilegedUser(const std::filesystem::path& folder);

}  // namespace ares::testing
