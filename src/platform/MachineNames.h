#pragma once

#include <string>
#include <vector>

namespace ares {

// The names and addresses by which other machines may reach this one: its host name (and
// the name with ".local", as mDNS gives it), its fully qualified name where known, and the
// addresses of its network interfaces as text ("192.168.1.20", "fe80::1"). Lower case.
std::vector<std::string> MachineNamesAndAddresses();

}  // namespace ares
