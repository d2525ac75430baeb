#include "LoopbackProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace ares::testing {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

LoopbackProxy::LoopbackProxy(int targetPort) : m_targetPort(targetPort) {
    if (::pipe(m_wake) != 0) throw std::runtime_error("pipe failed");
    Listen();
    m_thread = std::thread([this] { Run(); });
}

LoopbackProxy::~LoopbackProxy() {
    Command('Q');
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void LoopbackProxy::Listen() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(m_port);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0) {
        throw std::runtime_error(std::string("the relay cannot listen: ") + std::strerror(errno));
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

void LoopbackProxy::Command(char command) {
    std::unique_lock lock(m_mutex);
    const int ticket = ++m_commandsSent;
    if (::write(m_wake[1], &command, 1) != 1) throw std::runtime_error("the relay is gone");
    m_done.wait(lock, [&] { return m_commandsDone >= ticket; });
}

void LoopbackProxy::Drop() {
    Command('D');
}

void LoopbackProxy::Restore() {
    Command('R');
}

void LoopbackProxy::Run() {
    std::vector<std::pair<int, int>> links;  // program side, server side
    const auto closeAll = [&] {
        for (const auto& [program, server] : links) {
            ::close(program);
            ::close(server);
        }
        links.clear();
    };
    for (;;) {
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}};
        if (m_listener >= 0) watched.push_back({m_listener, POLLIN, 0});
        for (const auto& [program, server] : links) {
            watched.push_back({program, POLLIN, 0});
            watched.push_back({server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) continue;
        if (watched[0].revents != 0) {
            char command = 0;
            if (::read(m_wake[0], &command, 1) == 1) {
                if (command == 'D' || command == 'Q') {
                    closeAll();
                    if (m_listener >= 0) ::close(m_listener);
                    m_listener = -1;
                } else if (command == 'R' && m_listener < 0) {
                    Listen();
                }
                {
                    const std::lock_guard lock(m_mutex);
                    ++m_commandsDone;
                }
                m_done.notify_all();
                if (command == 'Q') return;
            }
            continue;  // the set of sockets may have changed
        }
        size_t at = 1;
        if (m_listener >= 0) {
            if (watched[at].revents != 0) {
                const int program = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in target = Loopback(m_targetPort);
                if (program >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&target),
                                              sizeof target) == 0) {
                    links.emplace_back(program, server);
                } else {
                    if (program >= 0) ::close(program);
                    ::close(server);
                }
                continue;
            }
            ++at;
        }
        for (size_t i = 0; i < links.size(); ++i, at += 2) {
            const auto [program, server] = links[i];
            bool broken = false;
            for (const auto& [from, to, revents] :
                 {std::tuple{program, server, watched[at].revents},
                  std::tuple{server, program, watched[at + 1].revents}}) {
                if (revents == 0 || broken) continue;
                char buffer[65536];
                const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
                broken = n <= 0 || !WriteAll(to, buffer, static_cast<size_t>(n));
            }
            if (broken) {
                ::close(program);
                ::close(server);
                links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
                break;  // the indexes of what follows changed; poll again
            }
        }
    }
}

}  // namespace ares::testing
