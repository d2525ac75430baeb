#include "capture/ReopeningSerialControl.h"

#include <exception>
#include <utility>

#include "platform/SerialDeviceLost.h"

namespace ares {

ReopeningSerialControl::ReopeningSerialControl(SerialControl& port,
                                               std::function<int64_t()> clockMs,
                                               SerialLinkListener& listener)
    : m_port(port), m_clockMs(std::move(clockMs)), m_listener(listener) {}

void ReopeningSerialControl::Open() {
    if (m_waiting && m_port.PortNumber() == m_lostPort) {
        // A session started again while the adapter is away goes on waiting for it.
        Reopen();
        return;
    }
    m_port.Open();
    m_waiting = false;
}

void ReopeningSerialControl::Close() {
    m_waiting = false;
    m_lastAttempt.clear();
    m_port.Close();
}

int ReopeningSerialControl::BytesWaiting() {
    if (m_waiting) {
        ReopenWhenDue();
        if (m_waiting) return 0;
    }
    std::string why;
    try {
        return m_port.BytesWaiting();
    } catch (const SerialDeviceLost& loss) {
        why = loss.what();
    }
    // Told outside the handler: what the listener does may throw on.
    Lost(why);
    return 0;
}

std::string ReopeningSerialControl::ReadAll() {
    if (m_waiting) return std::string();
    std::string why;
    try {
        return m_port.ReadAll();
    } catch (const SerialDeviceLost& loss) {
        why = loss.what();
    }
    Lost(why);
    return std::string();
}

void ReopeningSerialControl::Lost(const std::string& why) {
    m_waiting = true;
    m_lostPort = m_port.PortNumber();
    m_nextAttemptMs = m_clockMs() + kReopenEveryMs;
    m_lossWords = why;
    m_lastAttempt.clear();
    m_port.Close();  // closed already; a control that left it open must not be read again
    m_listener.DeviceLost(why);
}

void ReopeningSerialControl::ReopenWhenDue() {
    const int64_t now = m_clockMs();
    if (now < m_nextAttemptMs) return;
    // On the grid of the loss, whatever the polls' lateness: one attempt a second.
    while (m_nextAttemptMs <= now) m_nextAttemptMs += kReopenEveryMs;
    Reopen();
}

void ReopeningSerialControl::Reopen() {
    try {
        m_port.Open();
    } catch (const std::exception& refusal) {
        // Missing, busy or not permitted while the adapter is being plugged in: tried again.
        m_lastAttempt = refusal.what();
        return;
    }
    m_waiting = false;
    m_lastAttempt.clear();
    m_listener.DeviceBack();
}

}  // namespace ares
