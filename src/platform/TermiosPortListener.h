#pragma once

#include <memory>

#include "platform/PortListener.h"

namespace ares {

// Listens on terminal devices: opened read-only and without becoming the controlling
// terminal, locked (flock) as the serial control locks the port it captures from, and given
// back with the line settings it had. Before opening, the other processes that hold the device
// are looked for (DeviceHolders): a port that another program reads is reported busy, since
// listening there would take bytes from it.
class TermiosPortListener final : public PortListener {
public:
    std::unique_ptr<ListenedPort> Open(const SerialPortInfo& port) override;
};

}  // namespace ares
