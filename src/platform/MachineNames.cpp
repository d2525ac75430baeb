#include "platform/MachineNames.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <iphlpapi.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <vector>

namespace ares {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void AddAddress(std::vector<std::string>& names, const std::string& address) {
    const std::string lower = Lower(address);
    if (!lower.empty() && std::find(names.begin(), names.end(), lower) == names.end()) {
        names.push_back(lower);
    }
}

void AddName(std::vector<std::string>& names, const std::string& name) {
    if (name.empty()) return;
    const std::string lower = Lower(name);
    if (std::find(names.begin(), names.end(), lower) == names.end()) names.push_back(lower);
    const size_t dot = lower.find('.');
    if (dot == std::string::npos) {
        AddName(names, lower + ".local");
    } else if (lower.substr(dot) != ".local") {
        AddName(names, lower.substr(0, dot));  // the short name of a fully qualified one
    }
}

}  // namespace

#ifdef _WIN32

namespace {

// The text of an interface's address ("192.168.1.20", "fe80::1"); inet_ntop needs no Winsock
// started.
std::string AddressText(const SOCKET_ADDRESS& address) {
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* const socketAddress = address.lpSockaddr;
    if (socketAddress == nullptr) return {};
    if (socketAddress->sa_family == AF_INET) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(socketAddress);
        ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
    } else if (socketAddress->sa_family == AF_INET6) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(socketAddress);
        ::inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
    }
    return text;
}

}  // namespace

std::vector<std::string> MachineNamesAndAddresses() {
    std::vector<std::string> names;
    // The computer's name as DNS has it (what gethostname gives) and its full name.
    for (const auto kind : {ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
        char name[256];
        DWORD size = sizeof name;
        if (::GetComputerNameExA(kind, name, &size)) AddName(names, std::string(name, size));
    }
    // Every interface's unicast addresses. The list's size is asked for until it fits (an
    // interface may come up in between).
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                        GAA_FLAG_SKIP_FRIENDLY_NAME;
    std::vector<unsigned char> buffer(16 * 1024);
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        ULONG size = static_cast<ULONG>(buffer.size());
        result =
            ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (result == ERROR_BUFFER_OVERFLOW) buffer.resize(size);
    }
    if (result != NO_ERROR) return names;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        for (const IP_ADAPTER_UNICAST_ADDRESS* address = adapter->FirstUnicastAddress;
             address != nullptr; address = address->Next) {
            AddAddress(names, AddressText(address->Address));
        }
    }
    return names;
}

#else

std::vector<std::string> MachineNamesAndAddresses() {
    std::vector<std::string> names;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) AddName(names, host);
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr) continue;
            char text[INET6_ADDRSTRLEN] = {};
            if (i->ifa_addr->sa_family == AF_INET) {
                const auto* address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
                ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
            } else if (i->ifa_addr->sa_family == AF_INET6) {
                const auto* address = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
                ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
            }
            AddAddress(names, text);
        }
        ::freeifaddrs(interfaces);
    }
    return names;
}

#endif

}  // namespace ares
