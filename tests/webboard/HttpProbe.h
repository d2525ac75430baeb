#pragma once

// A client of the board from a raw socket, for what browsers do and what they never do:
// stall, send too much, pipeline, hang up. Every read waits at most the time given, so that
// no test can hang on the server. Connections may come from any loopback address
// (127.0.0.0/8), so that per-address limits can be tried from one machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace ares::testing {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits until the condition holds or the time passes; the result is the condition.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct HttpAnswer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& name) const {
        const auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    }
};

class HttpProbe {
public:
    // Connects to the port on 127.0.0.1 from `from`; a small receive buffer makes a client
    // that never reads fill up soon.
    explicit HttpProbe(int port, const std::string& from = "127.0.0.1", int receiveBuffer = 0)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receiveBuffer > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~HttpProbe() { ::close(m_fd); }
    HttpProbe(const HttpProbe&) = delete;
    HttpProbe& operator=(const HttpProbe&) = delete;

    bool Connected() const { return m_connected; }

    // Sends what it can; false once the server has closed.
    bool Send(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
    }

    // Reads what comes within the time or until the server closes.
    std::string Read(std::chrono::milliseconds within, size_t enough = SIZE_MAX) {
        const auto deadline = Clock::now() + within;
        while (m_received.size() < enough && !m_closed) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd watched{m_fd, POLLIN, 0};
            if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[16384];
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                m_closed = true;
                break;
            }
            m_received.append(buffer, static_cast<size_t>(got));
        }
        return m_received;
    }

    // Takes whatever has come without waiting and keeps only its last `keep` bytes: a page
    // that reads a long stream.
    const std::string& Drain(size_t keep) {
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got == 0) m_closed = true;
            if (got <= 0) break;
            m_received.append(buffer, static_cast<size_t>(got));
            if (m_received.size() > keep) m_received.erase(0, m_received.size() - keep);
        }
        return m_received;
    }

    // Whether the server closed the connection within the time (what it sent is kept).
    bool ClosedWithin(std::chrono::milliseconds within) {
        Read(within);
        return m_closed;
    }

    // The next answer (head and Content-Length body) within the time.
    std::optional<HttpAnswer> Answer(std::chrono::milliseconds within = 5000ms) {
        const auto deadline = Clock::now() + within;
        for (;;) {
            if (auto answer = TakeAnswer()) return answer;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (m_closed || left.count() <= 0) return std::nullopt;
            Read(left, m_received.size() + 1);
        }
    }

    const std::string& Received() const { return m_received; }

private:
    std::optional<HttpAnswer> TakeAnswer() {
        const size_t end = m_received.find("\r\n\r\n");
        if (end == std::string::npos) return std::nullopt;
        HttpAnswer answer;
        const std::string head = m_received.substr(0, end);
        answer.status = std::atoi(head.c_str() + std::min<size_t>(head.size(), 9));
        for (size_t at = head.find("\r\n"); at != std::string::npos;) {
            const size_t next = head.find("\r\n", at + 2);
            const std::string line =
                head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = static_cast<char>(std::tolower(c));
                answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
            }
            at = next;
        }
        const size_t length =
            static_cast<size_t>(std::atol(answer.Header("content-length").c_str()));
        if (m_received.size() < end + 4 + length) return std::nullopt;
        answer.body = m_received.substr(end + 4, length);
        m_received.erase(0, end + 4 + length);
        return answer;
    }

    int m_fd;
    bool m_connected = false;
    bool m_closed = false;
    std::string m_received;
};

// One request on a connection of its own; its answer, or nothing within the time.
inline std::optional<HttpAnswer> Ask(int port, const std::string& path,
                                     const std::string& extra = "",
                                     const std::string& method = "GET",
                                     std::chrono::milliseconds within = 5000ms) {
    HttpProbe probe(port);
    if (!probe.Connected()) return std::nullopt;
    probe.Send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\n" + extra + "Connection: close\r\n\r\n");
    return probe.Answer(within);
}

}  // namespace ares::testing
