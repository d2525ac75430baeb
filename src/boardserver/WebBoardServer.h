#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boardserver/ListenAddress.h"

namespace ares {

// The lane board served read-only over HTTP, for screens beyond the timing desk:
//   /            the page (BoardPage)
//   /board.json  the board now
//   /events      Server-Sent Events: the board at once, then at every change
//   /health      "ok", for a monitor, and "N times waiting for the database" while any do
// GET and HEAD only; every other method gets 405. Every answer forbids the browser to run or
// load anything but the page's own inline code (Content-Security-Policy with a nonce per
// page), to guess types, to cache.
//
// Bounded like a server on an open network (Boost.Beast on one Asio thread): nothing a client
// sends or fails to read costs more than a fixed amount of memory or holds up another client.
// A request head beyond maxHeadBytes is answered 431; a head not complete within headDeadline
// of the connection's turn to send one (an idle keep-alive included) is closed; connections
// beyond maxConnectionsPerAddress from one address or maxConnections in all are closed at
// once; a request with a body, a Host that is not this board's (421), or any method but GET
// and HEAD (405) is answered and the connection closed; Range is never honoured; pipelined
// requests are answered in order. A page's unsent bytes are held to the latest board (boards
// in between are skipped) plus the system's send buffer of pageSendBuffer bytes; a page that
// does not take a board within writeDeadline is dropped.
class WebBoardServer {
public:
    struct Options {
        ListenAddress listen;
        // This machine's names and addresses, accepted in Host besides localhost and the
        // address served.
        std::vector<std::string> hostNames;
        size_t maxHeadBytes = 16 * 1024;
        std::chrono::milliseconds headDeadline{5000};
        std::chrono::milliseconds writeDeadline{5000};
        int maxConnections = 512;
        int maxConnectionsPerAddress = 32;
        int maxPages = 400;
        int pageSendBuffer = 16 * 1024;
        // A comment line to every page when nothing changed for this long, so that proxies
        // and browsers keep the stream open and a dead page is found.
        std::chrono::milliseconds keepAlive{15000};
        // Called on the server's thread this often while it runs: the server's own sign of
        // life, for the process that watches it.
        std::function<void()> heartbeat;
        std::chrono::milliseconds heartbeatEvery{1000};
    };

    // Binds and starts serving; throws std::runtime_error naming the address and the system's
    // reason ("Address already in use") when it cannot.
    explicit WebBoardServer(Options options);
    ~WebBoardServer();
    WebBoardServer(const WebBoardServer&) = delete;
    WebBoardServer& operator=(const WebBoardServer&) = delete;

    // The port served (the one given, or the one the system chose for port 0).
    int Port() const { return m_port; }
    const std::string& Address() const { return m_address; }
    // "http://127.0.0.1:8080/", an IPv6 address in brackets.
    std::string Url() const { return ListenUrl(m_address, m_port); }

    // The board for every page (BoardJson's text); from any thread.
    void Publish(std::string boardJson);

    // Pages connected to /events now, and connections open in all.
    int ConnectedPages() const { return m_pages.load(); }
    int OpenConnections() const { return m_connections.load(); }

    class Core;

private:
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
    std::string m_address;
    int m_port = 0;
    std::atomic<int> m_pages{0};
    std::atomic<int> m_connections{0};
};

}  // namespace ares
