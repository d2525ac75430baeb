#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ares {

// Which Host a request may name: the address served, this machine's names and addresses,
// localhost and the loopback addresses, with the port served or none. Any other name is a
// page of some other site that reached the board by rebinding its own name to the board's
// address (DNS rebinding): it gets 421, never the board.
class HostCheck {
public:
    // `served` is the address bound (0.0.0.0 or :: for every one), `names` this machine's
    // names and addresses (MachineNamesAndAddresses).
    HostCheck(std::string served, int port, std::vector<std::string> names);

    bool Allows(std::string_view host) const;

private:
    std::string m_served;
    std::string m_port;
    std::vector<std::string> m_names;
};

}  // namespace ares
