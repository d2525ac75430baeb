#include "platform/MachineNames.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>

namespace ares {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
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

std::vector<std::string> MachineNamesAndAddresses() {
    std::vector<std::string> names;
    for (const auto kind : {ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
        char name[256];
        DWORD size = sizeof name;
        if (::GetComputerNameExA(kind, name, &size)) AddName(names, std::string(name, size));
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
            if (text[0] != '\0') {
                const std::string lower = Lower(text);
                if (std::find(names.begin(), names.end(), lower) == names.end()) {
                    names.push_back(lower);
                }
            }
        }
        ::freeifaddrs(interfaces);
    }
    return names;
}

#endif

}  // namespace ares
