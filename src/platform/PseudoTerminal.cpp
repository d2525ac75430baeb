#include "platform/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/LineSettings.h"

namespace ares {

PseudoTerminal::PseudoTerminal() : m_master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    const auto fail = [](const std::string& step) {
        throw std::runtime_error("Cannot make a pseudo-terminal: " + step + ": " +
                                 std::strerror(errno));
    };
    if (!m_master.Valid()) fail("posix_openpt");
    if (::grantpt(m_master.Get()) != 0) fail("grantpt");
    if (::unlockpt(m_master.Get()) != 0) fail("unlockpt");
    char name[128];
    if (::ptsname_r(m_master.Get(), name, sizeof name) != 0) fail("ptsname");
    m_slavePath = name;

    m_slave.Reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!m_slave.Valid()) fail("open " + m_slavePath);
    ApplySerialSettings(m_slave.Get(), LineSettings{}, "Pseudo-terminal " + m_slavePath);
    // Reads that wait for one byte: a plain reader such as cat, which sets no mode of its
    // own, would take an empty read for the end of the stream. (The capture sets its own.)
    termios mode{};
    if (::tcgetattr(m_slave.Get(), &mode) != 0) fail("tcgetattr");
    mode.c_cc[VMIN] = 1;
    if (::tcsetattr(m_slave.Get(), TCSANOW, &mode) != 0) fail("tcsetattr");

    const int flags = ::fcntl(m_master.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(m_master.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        fail("fcntl");
    }

    // Set after this line's own opening of the slave, so that only others' are seen.
    m_opens.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!m_opens.Valid()) fail("inotify_init1");
    if (::inotify_add_watch(m_opens.Get(), name, IN_OPEN) < 0) fail("inotify_add_watch");
}

bool PseudoTerminal::WaitForReader(const std::function<bool()>& stopRequested) const {
    // Long enough for a reader to set its mode and empty its input after opening the line.
    constexpr int kSettleMs = 250;
    constexpr int kCheckMs = 100;
    while (true) {
        if (stopRequested()) return false;
        pollfd opened{m_opens.Get(), POLLIN, 0};
        if (::poll(&opened, 1, kCheckMs) > 0 && (opened.revents & POLLIN) != 0) break;
    }
    char events[4096];
    while (::read(m_opens.Get(), events, sizeof events) > 0) {
    }
    for (int waited = 0; waited < kSettleMs; waited += kCheckMs) {
        if (stopRequested()) return false;
        ::poll(nullptr, 0, kCheckMs);
    }
    return true;
}

int PseudoTerminal::UnreadBytes() const {
    int waiting = 0;
    if (::ioctl(m_slave.Get(), FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

}  // namespace ares
