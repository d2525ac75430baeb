#pragma once

#include <memory>

#include "platform/PortListener.h"

namespace ares {

// Listens on COM ports through the Win32 communications API: opened for reading only and for
// this program alone (Windows refuses the open of a port another program has, with its own
// reason), and given back with the settings and timeouts it had.
class WindowsPortListener final : public PortListener {
public:
    std::unique_ptr<ListenedPort> Open(const SerialPortInfo& port) override;
};

}  // namespace ares
