#include "boardserver/HostCheck.h"

#include <algorithm>
#include <cctype>

namespace ares {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// 127.x.y.z, written as four decimal numbers.
bool IsIpv4Loopback(std::string_view name) {
    if (name.substr(0, 4) != "127.") return false;
    int parts = 2;  // "127" and the part after its dot
    for (const char c : name.substr(4)) {
        if (c == '.') {
            ++parts;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return parts == 4;
}

}  // namespace

HostCheck::HostCheck(std::string served, int port, std::vector<std::string> names)
    : m_served(Lower(served)), m_port(std::to_string(port)), m_names(std::move(names)) {
    for (std::string& name : m_names) name = Lower(name);
}

bool HostCheck::Allows(std::string_view host) const {
    std::string name = Lower(host);
    // The port, if named, must be the one served: "[::1]:8080", "desk:8080".
    const size_t bracket = name.rfind(']');
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        if (name.substr(colon + 1) != m_port) return false;
        name.erase(colon);
    }
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (!name.empty() && name.back() == '.') name.pop_back();  // "desk.local."
    if (name.empty()) return false;
    if (name == "localhost" || EndsWith(name, ".localhost") || IsIpv4Loopback(name) ||
        name == "::1") {
        return true;
    }
    if (name == m_served && m_served != "0.0.0.0" && m_served != "::") return true;
    return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

}  // namespace ares
