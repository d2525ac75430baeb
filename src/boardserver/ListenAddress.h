#pragma once

#include <string>
#include <string_view>

namespace ares {

// Where the web board listens: "PORT" (on 127.0.0.1, this machine only) or "ADDRESS:PORT";
// another address than the loopback one is named by the operator on purpose. Port 0 is any
// free port, which the program then names.
struct ListenAddress {
    std::string address = "127.0.0.1";
    int port = 0;
};

// Throws std::runtime_error saying what is wrong with the text.
ListenAddress ParseListenAddress(std::string_view text);

// "ADDRESS:PORT" as it is written back, an IPv6 address in brackets ("[::1]:8080").
std::string ListenText(const std::string& address, int port);

// The board's address for a browser: "http://127.0.0.1:8080/", "http://[::1]:8080/".
std::string ListenUrl(const std::string& address, int port);

}  // namespace ares
