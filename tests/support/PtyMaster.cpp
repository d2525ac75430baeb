#include "support/PtyMaster.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace ares::testing {

PtyMaster OpenPtyMaster() {
    PtyMaster pty{UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)), {}};
    if (!pty.master.Valid() || ::grantpt(pty.master.Get()) != 0 ||
        ::unlockpt(pty.master.Get()) != 0) {
        throw std::runtime_error("cannot make a pseudo-terminal");
    }
    pty.slavePath = ::ptsname(pty.master.Get());
    return pty;
}

UniqueFd PtyMaster::HoldSlave() const {
    UniqueFd slave(::open(slavePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave.Valid()) throw std::runtime_error("cannot open " + slavePath);
    return slave;
}

void PtyMaster::Send(std::string_view bytes) const {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(master.Get(), bytes.data() + sent, bytes.size() - sent);
        if (n < 0) throw std::runtime_error("cannot write to the pseudo-terminal's master end");
        sent += static_cast<size_t>(n);
    }
}

}  // namespace ares::testing
