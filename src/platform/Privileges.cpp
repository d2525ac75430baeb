#include "platform/Privileges.h"

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#endif

#include <stdexcept>

namespace ares {

#ifdef _WIN32

std::string GiveUpRootPrivileges() {
    return {};
}

void OfferToEndFirstWhenMemoryRunsOut() {}

#else

std::string GiveUpRootPrivileges() {
    // No set-user-id program started later gains what this one gives up.
    (void)::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (::geteuid() != 0 && ::getuid() != 0) return {};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        throw std::runtime_error(
            "it runs as root and this machine has no user \"nobody\" to "
            "become; start it as an ordinary user");
    }
    const uid_t user = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    const auto failed = [](const char* step) {
        return std::runtime_error(std::string("it runs as root and cannot give it up (") + step +
                                  ": " + std::strerror(errno) + ")");
    };
    if (::setgroups(0, nullptr) != 0) throw failed("setgroups");
    if (::setresgid(group, group, group) != 0) throw failed("setresgid");
    if (::setresuid(user, user, user) != 0) throw failed("setresuid");
    if (::setuid(0) == 0 || ::geteuid() == 0) {
        throw std::runtime_error("it runs as root and could become root again after giving it up");
    }
    return "gave up root: now nobody";
}

void OfferToEndFirstWhenMemoryRunsOut() {
    std::ofstream score("/proc/self/oom_score_adj");
    score << 1000;
}

#endif

}  // namespace ares
