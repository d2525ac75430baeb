#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "webboard/BoardSnapshot.h"
#include "webboard/ListenAddress.h"

namespace httplib {
class Server;
}

namespace ares {

// The lane board served read-only over HTTP, for screens beyond the timing desk:
//   /            the page (BoardPage)
//   /board.json  the board now
//   /events      Server-Sent Events: the board at once, then at every change
//   /health      "ok", for a monitor
// GET and HEAD only; every other method gets 405. Every answer forbids the browser to run or
// load anything but the page's own inline code (Content-Security-Policy with a nonce per
// page), to guess types, to cache.
//
// The capture never waits for a page: Publish only swaps the snapshot under a lock, and the
// server's own threads write it out. A page that does not take its bytes within the write
// timeout is dropped; beyond maxPages connected pages a new one is refused with 503.
class WebBoardServer {
public:
    struct Options {
        ListenAddress listen;
        int maxPages = 200;
        std::chrono::milliseconds writeTimeout{2000};
        // A comment line to every page when nothing changed for this long, so that proxies
        // and browsers keep the stream open and a dead page is found.
        std::chrono::milliseconds keepAlive{15000};
    };

    // Binds and starts serving; throws std::runtime_error naming the address and the reason
    // when it cannot.
    explicit WebBoardServer(Options options);
    ~WebBoardServer();
    WebBoardServer(const WebBoardServer&) = delete;
    WebBoardServer& operator=(const WebBoardServer&) = delete;

    // The port served (the one given, or the one the system chose for port 0).
    int Port() const { return m_port; }
    const std::string& Address() const { return m_options.listen.address; }

    // The board for every page, from the session's thread after a tick.
    void Publish(const BoardSnapshot& snapshot);

    // Pages connected to /events now.
    int ConnectedPages() const { return m_pages.load(); }

private:
    struct Published {
        uint64_t version = 0;
        std::string json;
    };

    void Route();
    std::shared_ptr<const Published> Current() const;

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_pages{0};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<const Published> m_published;
    bool m_stopping = false;
};

}  // namespace ares
