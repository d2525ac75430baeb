#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/SerialControl.h"

namespace ares {

// A serial control that remembers when the console was last heard from: the moment a read
// last brought bytes (keep-alives included), for screens that say so. Everything else is the
// wrapped control's.
class HeardSerialControl final : public SerialControl {
public:
    explicit HeardSerialControl(SerialControl& port) : m_port(port) {}

    void SetPortNumber(int16_t port) override { m_port.SetPortNumber(port); }
    int16_t PortNumber() const override { return m_port.PortNumber(); }
    void SetLineSettings(const std::string& settings) override { m_port.SetLineSettings(settings); }
    void Open() override { m_port.Open(); }
    void Close() override { m_port.Close(); }
    bool IsOpen() const override { return m_port.IsOpen(); }
    int BytesWaiting() override { return m_port.BytesWaiting(); }
    std::string ReadAll() override {
        std::string bytes = m_port.ReadAll();
        if (!bytes.empty()) {
            m_lastHeardMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        }
        return bytes;
    }

    // Milliseconds since 1970 (UTC) of the last read that brought bytes; nothing before.
    std::optional<int64_t> LastHeardMs() const { return m_lastHeardMs; }

private:
    SerialControl& m_port;
    std::optional<int64_t> m_lastHeardMs;
};

}  // namespace ares
