#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/SerialControl.h"

namespace ares {

// Told by a ReopeningSerialControl when its device goes and when it is back.
class SerialLinkListener {
public:
    virtual ~SerialLinkListener() = default;
    // The device went away while the port was open; `why` is the control's account of it.
    // Called from the read that found it, once per loss.
    virtual void DeviceLost(const std::string& why) = 0;
    // The port is open on the device again.
    virtual void DeviceBack() = 0;
};

// The serial port as a session reads it when the console's adapter may be pulled and plugged
// in again. When the device goes while the port is open (SerialDeviceLost from a read), the
// port counts as open still: reads find nothing, and a read at most once a second tries to
// open the same port again - one attempt that never waits, made from the poll, so that the
// poll is never held. Once the device opens, reading goes on where the console is now.
// Closing ends the waiting. Any other failure of the port is thrown on as it comes.
class ReopeningSerialControl final : public SerialControl {
public:
    static constexpr int64_t kReopenEveryMs = 1000;

    // clockMs: a steady clock in milliseconds.
    ReopeningSerialControl(SerialControl& port, std::function<int64_t()> clockMs,
                           SerialLinkListener& listener);

    void SetPortNumber(int16_t port) override { m_port.SetPortNumber(port); }
    int16_t PortNumber() const override { return m_port.PortNumber(); }
    void SetLineSettings(const LineSettings& settings) override {
        m_port.SetLineSettings(settings);
    }
    // While waiting for the device of the same port, one attempt to open it now; the waiting
    // goes on when it fails. Otherwise the control's own open.
    void Open() override;
    void Close() override;
    // True while the port is open and while its device is waited for.
    bool IsOpen() const override { return m_waiting || m_port.IsOpen(); }
    int BytesWaiting() override;
    std::string ReadAll() override;

    // The device has gone and is waited for.
    bool WaitingForDevice() const { return m_waiting; }
    // The control's account of the loss waited for now.
    const std::string& LossWords() const { return m_lossWords; }
    // Why the last attempt to open it again failed; empty before the first.
    const std::string& LastAttempt() const { return m_lastAttempt; }

private:
    void Lost(const std::string& why);
    // Tries to open the port again when an attempt is due.
    void ReopenWhenDue();
    void Reopen();

    SerialControl& m_port;
    std::function<int64_t()> m_clockMs;
    SerialLinkListener& m_listener;
    bool m_waiting = false;
    int16_t m_lostPort = 0;
    int64_t m_nextAttemptMs = 0;
    std::string m_lossWords;
    std::string m_lastAttempt;
};

}  // namespace ares
