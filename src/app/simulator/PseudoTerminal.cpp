#include "app/simulator/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/SerialSettings.h"

namespace ares::simulator {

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
    ApplySerialSettings(m_slave.Get(), SerialSettings{}, "Pseudo-terminal " + m_slavePath);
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
}

int PseudoTerminal::UnreadBytes() const {
    int waiting = 0;
    if (::ioctl(m_slave.Get(), FIONREAD, &waiting) != 0) return 0;
    return waiting;
}

}  // namespace ares::simulator
