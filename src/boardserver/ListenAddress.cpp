#include "boardserver/ListenAddress.h"

#include <charconv>
#include <stdexcept>

namespace ares {

ListenAddress ParseListenAddress(std::string_view text) {
    ListenAddress listen;
    std::string_view port = text;
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view address = text.substr(0, colon);
        // [::1]:8080 for an IPv6 address.
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
        if (address.empty()) {
            throw std::runtime_error("\"" + std::string(text) + "\" names no address before ':'");
        }
        listen.address = std::string(address);
        port = text.substr(colon + 1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 0 ||
        value > 65535) {
        throw std::runtime_error("\"" + std::string(text) +
                                 "\" names no port: give PORT or ADDRESS:PORT, the port 0 (any "
                                 "free one) to 65535");
    }
    listen.port = value;
    return listen;
}

std::string ListenText(const std::string& address, int port) {
    const bool ipv6 = address.find(':') != std::string::npos;
    return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string ListenUrl(const std::string& address, int port) {
    return "http://" + ListenText(address, port) + "/";
}

}  // namespace ares
