#include "webboard/WebBoardServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <random>
#include <stdexcept>

#include "webboard/BoardPage.h"

namespace ares {
namespace {

// A fresh random nonce for one page's inline style and script.
std::string Nonce() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string nonce;
    for (int i = 0; i < 24; ++i) nonce += kDigits[random() % (sizeof kDigits - 1)];
    return nonce;
}

std::string PolicyFor(const std::string& nonce) {
    return "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" + nonce +
           "'; connect-src 'self'; img-src 'none'; base-uri 'none'; form-action 'none'; "
           "frame-ancestors 'none'";
}

constexpr const char* kStrictPolicy =
    "default-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

WebBoardServer::WebBoardServer(Options options)
    : m_options(std::move(options)),
      m_server(std::make_unique<httplib::Server>()),
      m_published(std::make_shared<Published>(Published{0, BoardJson(BoardSnapshot{})})) {
    const std::string where =
        m_options.listen.address + ":" + std::to_string(m_options.listen.port);
    // Each connected page holds a thread while its stream is open: room for every page the
    // server accepts and for the short requests beside them.
    const size_t threads = static_cast<size_t>(m_options.maxPages) + 16;
    m_server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    const auto seconds = [](std::chrono::milliseconds time) {
        return std::pair{static_cast<time_t>(time.count() / 1000),
                         static_cast<time_t>(time.count() % 1000 * 1000)};
    };
    const auto [writeSeconds, writeMicros] = seconds(m_options.writeTimeout);
    m_server->set_write_timeout(writeSeconds, writeMicros);
    // A half-open connection that sends nothing is let go after this: a request for the
    // board is a few hundred bytes on the local network.
    m_server->set_read_timeout(2, 0);
    m_server->set_keep_alive_timeout(2);
    m_server->set_payload_max_length(8 * 1024);
    Route();
    // The socket the server listens on, to give it a longer queue of connections than the
    // library's five once it listens: a burst of connects (pages reloading together) must not
    // wait for the system's retries.
    int listening = -1;
    m_server->set_socket_options([&listening](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = socket;
    });

    m_port = m_options.listen.port;
    if (m_port == 0) {
        m_port = m_server->bind_to_any_port(m_options.listen.address);
        if (m_port < 0) throw std::runtime_error("Cannot serve the web board on " + where);
    } else if (!m_server->bind_to_port(m_options.listen.address, m_port)) {
        throw std::runtime_error("Cannot serve the web board on " + where +
                                 ": the address is not this machine's or the port is taken");
    }
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Until the server runs, stopping it does nothing, and a server destroyed that soon would
    // wait for ever: the constructor returns once it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

WebBoardServer::~WebBoardServer() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void WebBoardServer::Publish(const BoardSnapshot& snapshot) {
    std::string json = BoardJson(snapshot);
    {
        const std::lock_guard lock(m_mutex);
        if (json == m_published->json) return;
        m_published =
            std::make_shared<Published>(Published{m_published->version + 1, std::move(json)});
    }
    m_changed.notify_all();
}

std::shared_ptr<const WebBoardServer::Published> WebBoardServer::Current() const {
    const std::lock_guard lock(m_mutex);
    return m_published;
}

void WebBoardServer::Route() {
    httplib::Server& server = *m_server;
    server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.has_header("Content-Security-Policy")) {
            response.set_header("Content-Security-Policy", kStrictPolicy);
        }
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
    });

    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        const std::string nonce = Nonce();
        response.set_header("Content-Security-Policy", PolicyFor(nonce));
        response.set_content(BoardPage(nonce), "text/html; charset=utf-8");
    });
    server.Get("/board.json", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Current()->json, "application/json");
    });
    server.Get("/health", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok\n", "text/plain; charset=utf-8");
    });
    server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
        if (m_pages.fetch_add(1) >= m_options.maxPages) {
            m_pages.fetch_sub(1);
            response.status = 503;
            response.set_header("Retry-After", "10");
            response.set_content("Too many pages are connected (" +
                                     std::to_string(m_options.maxPages) +
                                     "); the board refuses more. Try again later.\n",
                                 "text/plain; charset=utf-8");
            return;
        }
        // What this page was sent last; the first call sends the board as it is.
        auto sent = std::make_shared<uint64_t>(UINT64_MAX);
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, sent](size_t, httplib::DataSink& sink) {
                std::shared_ptr<const Published> board;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait_for(lock, m_options.keepAlive,
                                       [&] { return m_stopping || m_published->version != *sent; });
                    if (m_stopping) return false;
                    board = m_published;
                }
                std::string message;
                if (*sent == UINT64_MAX) message = "retry: 2000\n";
                if (board->version != *sent) {
                    message += "data: " + board->json + "\n\n";
                    *sent = board->version;
                } else {
                    message += ": keep-alive\n\n";
                }
                // A page that does not take its bytes within the write timeout is dropped.
                return sink.write(message.data(), message.size());
            },
            [this](bool) { m_pages.fetch_sub(1); });
    });

    const auto notAllowed = [](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
        response.set_content("Only GET and HEAD are served here.\n", "text/plain; charset=utf-8");
    };
    server.Post(".*", notAllowed);
    server.Put(".*", notAllowed);
    server.Patch(".*", notAllowed);
    server.Delete(".*", notAllowed);
    server.Options(".*", notAllowed);
}

}  // namespace ares
