#include "boardserver/WebBoardServer.h"

// Boost 1.74's Asio uses std::exchange without including <utility> itself.
#include <utility>
// clang-format off
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
// clang-format on
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>

#include "boardserver/BoardPage.h"
#include "boardserver/BoardSnapshot.h"
#include "boardserver/HostCheck.h"

namespace ares {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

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

constexpr std::string_view kText = "text/plain; charset=utf-8";

// What a connection refused at once is told, if it can take it without waiting.
const std::string& BusyAnswer() {
    static const std::string body = "Too many connections to the board; try again later.\n";
    static const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\nRetry-After: 10\r\nConnection: close\r\n\r\n" + body;
    return answer;
}

struct Published {
    uint64_t version = 0;
    std::string json;
    std::string health;  // the /health answer
};

// What /health says of a board: "ok", then the times waiting for the database while any do.
std::string HealthOf(const std::string& boardJson) {
    std::string health = "ok\n";
    try {
        const size_t waiting = ParseBoardJson(boardJson).timesWaiting;
        if (waiting > 0) {
            health += std::to_string(waiting) + (waiting == 1 ? " time" : " times") +
                      " waiting for the database\n";
        }
    } catch (const std::runtime_error&) {
        // not a board the capture made: nothing more to say of it
    }
    return health;
}

// One answer before it is written.
struct Answer {
    http::status status = http::status::ok;
    std::string_view contentType = kText;
    std::string body;
    std::string policy = kStrictPolicy;
    bool close = false;
    std::vector<std::pair<http::field, std::string>> fields;
};

}  // namespace

class Connection;

// Everything the server's thread owns. Only that thread touches it once the server runs.
class WebBoardServer::Core : public std::enable_shared_from_this<Core> {
public:
    Core(Options options, std::atomic<int>& pages, std::atomic<int>& connections)
        : options(std::move(options)),
          published(std::make_shared<Published>(
              Published{0, BoardJson(BoardSnapshot{}), HealthOf(BoardJson(BoardSnapshot{}))})),
          pageCount(pages),
          connectionCount(connections) {}

    void Accept();
    void Broadcast();
    void KeepAliveTick();
    void HeartbeatTick();
    void Shutdown();

    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptAgain{io};
    asio::steady_timer keepAlive{io};
    asio::steady_timer heartbeat{io};
    Options options;
    std::optional<HostCheck> hosts;
    std::shared_ptr<const Published> published;
    std::map<std::string, int> perAddress;
    std::vector<std::weak_ptr<Connection>> pages;
    std::vector<std::weak_ptr<Connection>> all;
    std::atomic<int>& pageCount;
    std::atomic<int>& connectionCount;
    bool stopping = false;
};

// One client's connection: requests one after another (pipelined ones in order), or, once
// it asked for /events, a page's stream.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::shared_ptr<WebBoardServer::Core> core, tcp::socket socket, std::string address)
        : m_core(std::move(core)),
          m_stream(std::move(socket)),
          m_buffer(m_core->options.maxHeadBytes + 1024),
          m_address(std::move(address)) {
        ++m_core->perAddress[m_address];
        ++m_core->connectionCount;
    }

    ~Connection() {
        if (--m_core->perAddress[m_address] == 0) m_core->perAddress.erase(m_address);
        --m_core->connectionCount;
        if (m_page) --m_core->pageCount;
    }

    void Start() { ReadHead(); }

    // A page is offered the newest board; one still writing takes it once done, and any board
    // offered in between is skipped.
    void Offer(const std::shared_ptr<const Published>& board) {
        if (!m_page || m_closed) return;
        m_next = board;
        if (!m_writing) WriteNext();
    }

    void KeepAliveTick() {
        if (!m_page || m_closed) return;
        if (!m_writing && !m_sentSinceTick) Write(": keep-alive\n\n");
        m_sentSinceTick = false;
    }

    void Close() {
        if (m_closed) return;
        m_closed = true;
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.socket().close(ignored);
    }

private:
    void ReadHead() {
        m_parser.emplace();
        m_parser->header_limit(static_cast<uint32_t>(m_core->options.maxHeadBytes));
        m_parser->body_limit(0);
        // One deadline for the whole head, however slowly it comes.
        m_stream.expires_after(m_core->options.headDeadline);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code error, size_t) { self->OnHead(error); });
    }

    void OnHead(beast::error_code error) {
        if (m_closed || m_core->stopping) return Close();
        if (error == http::error::header_limit || error == http::error::buffer_overflow) {
            return Send(Answer{http::status::request_header_fields_too_large,
                               kText,
                               "The request's head is too long.\n",
                               kStrictPolicy,
                               true,
                               {}},
                        false);
        }
        // Bytes that are no request (the parser's errors); a client that hung up or ran out of
        // time is closed without a word.
        if (error &&
            error.category() == http::make_error_code(http::error::bad_target).category() &&
            error != http::error::end_of_stream && error != http::error::partial_message) {
            return Send(
                Answer{
                    http::status::bad_request, kText, "Not a request.\n", kStrictPolicy, true, {}},
                false);
        }
        if (error) return Close();  // hung up, or the deadline passed

        const auto& request = m_parser->get();
        m_version = request.version();
        const bool head = request.method() == http::verb::head;
        if (request.method() != http::verb::get && !head) {
            return Send(Answer{http::status::method_not_allowed,
                               kText,
                               "Only GET and HEAD are served here.\n",
                               kStrictPolicy,
                               true,
                               {{http::field::allow, "GET, HEAD"}}},
                        false);
        }
        const auto length = m_parser->content_length();
        if (m_parser->chunked() || (length && *length > 0)) {
            return Send(Answer{http::status::bad_request,
                               kText,
                               "A request with a body is not served here.\n",
                               kStrictPolicy,
                               true,
                               {}},
                        head);
        }
        if (request.count(http::field::host) > 1 ||
            (m_version >= 11 && request.count(http::field::host) == 0)) {
            return Send(Answer{http::status::bad_request,
                               kText,
                               "A request names one Host.\n",
                               kStrictPolicy,
                               true,
                               {}},
                        head);
        }
        const auto host = request[http::field::host];
        if (request.count(http::field::host) == 1 &&
            !m_core->hosts->Allows(std::string_view(host.data(), host.size()))) {
            return Send(Answer{http::status::misdirected_request,
                               kText,
                               "This is not the board of the Host named.\n",
                               kStrictPolicy,
                               true,
                               {}},
                        head);
        }
        std::string_view target(request.target().data(), request.target().size());
        target = target.substr(0, target.find('?'));
        const bool keepAlive = request.keep_alive();

        if (target == "/events" && !head) return StartStream();
        Answer answer;
        answer.close = !keepAlive;
        if (target == "/") {
            const std::string nonce = Nonce();
            answer.contentType = "text/html; charset=utf-8";
            answer.body = BoardPage(nonce);
            answer.policy = PolicyFor(nonce);
        } else if (target == "/board.json") {
            answer.contentType = "application/json";
            answer.body = m_core->published->json;
        } else if (target == "/health") {
            answer.body = m_core->published->health;
        } else if (target == "/events") {
            answer.contentType = "text/event-stream";
        } else {
            answer.status = http::status::not_found;
            answer.body = "Not found.\n";
        }
        Send(std::move(answer), head);
    }

    void Send(Answer answer, bool head) {
        auto response = std::make_shared<http::response<http::string_body>>(
            answer.status, m_version ? m_version : 11);
        response->set(http::field::content_type,
                      beast::string_view(answer.contentType.data(), answer.contentType.size()));
        response->set("Content-Security-Policy", answer.policy);
        response->set("X-Content-Type-Options", "nosniff");
        response->set("Referrer-Policy", "no-referrer");
        response->set(http::field::cache_control, "no-store");
        for (const auto& [field, value] : answer.fields) response->set(field, value);
        response->keep_alive(!answer.close);
        const size_t length = answer.body.size();
        if (!head) response->body() = std::move(answer.body);
        response->content_length(length);
        m_stream.expires_after(m_core->options.writeDeadline);
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response, close = answer.close](
                              beast::error_code error, size_t) {
                              if (error || close || self->m_core->stopping) return self->Close();
                              self->ReadHead();  // the next request, pipelined ones included
                          });
    }

    void StartStream() {
        if (m_core->pageCount.load() >= m_core->options.maxPages) {
            return Send(
                Answer{http::status::service_unavailable,
                       kText,
                       "Too many pages are connected (" + std::to_string(m_core->options.maxPages) +
                           "); the board refuses more. Try again later.\n",
                       kStrictPolicy,
                       true,
                       {{http::field::retry_after, "10"}}},
                false);
        }
        m_page = true;
        ++m_core->pageCount;
        m_core->pages.push_back(weak_from_this());
        beast::error_code ignored;
        m_stream.socket().set_option(
            asio::socket_base::send_buffer_size(m_core->options.pageSendBuffer), ignored);
        m_stream.socket().set_option(tcp::no_delay(true), ignored);
        http::response<http::empty_body> response(http::status::ok, m_version ? m_version : 11);
        response.set(http::field::content_type, "text/event-stream");
        response.set("Content-Security-Policy", kStrictPolicy);
        response.set("X-Content-Type-Options", "nosniff");
        response.set("Referrer-Policy", "no-referrer");
        response.set(http::field::cache_control, "no-store");
        // The stream ends when the connection does.
        response.keep_alive(false);
        std::ostringstream head;
        head << response.base();
        m_first = head.str() + "retry: 2000\n";
        // Bytes a page sends after its request are read and passed over, so that its hanging
        // up is seen at once.
        WatchForHangUp();
        m_next = m_core->published;
        WriteNext();
    }

    void WatchForHangUp() {
        m_stream.socket().async_read_some(
            asio::buffer(m_discard), [self = shared_from_this()](beast::error_code error, size_t) {
                if (error) return self->Close();
                self->WatchForHangUp();
            });
    }

    void WriteNext() {
        if (!m_next || m_next->version == m_sentVersion) return;
        m_sentVersion = m_next->version;
        std::string message = std::exchange(m_first, {});
        message += "data: " + m_next->json + "\n\n";
        m_next.reset();
        Write(std::move(message));
    }

    void Write(std::string message) {
        m_sending = std::move(message);
        m_writing = true;
        m_sentSinceTick = true;
        // A page that does not take its bytes within the deadline is dropped.
        m_stream.expires_after(m_core->options.writeDeadline);
        asio::async_write(m_stream, asio::buffer(m_sending),
                          [self = shared_from_this()](beast::error_code error, size_t) {
                              self->m_writing = false;
                              if (error || self->m_core->stopping) return self->Close();
                              self->m_stream.expires_never();
                              self->WriteNext();
                          });
    }

    std::shared_ptr<WebBoardServer::Core> m_core;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    std::string m_address;
    unsigned m_version = 11;
    bool m_closed = false;
    // A page's stream.
    bool m_page = false;
    bool m_writing = false;
    bool m_sentSinceTick = false;
    std::string m_first;
    std::string m_sending;
    std::shared_ptr<const Published> m_next;
    uint64_t m_sentVersion = UINT64_MAX;
    char m_discard[512];
};

void WebBoardServer::Core::Accept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
        if (self->stopping) return;
        if (error) {
            // Out of descriptors or the like: try again shortly rather than spin.
            self->acceptAgain.expires_after(std::chrono::milliseconds(50));
            self->acceptAgain.async_wait([self](beast::error_code waited) {
                if (!waited) self->Accept();
            });
            return;
        }
        beast::error_code ignored;
        const auto remote = socket.remote_endpoint(ignored);
        std::string address = ignored ? std::string() : remote.address().to_string();
        const auto known = self->perAddress.find(address);
        const int fromThere = known == self->perAddress.end() ? 0 : known->second;
        if (self->connectionCount.load() >= self->options.maxConnections ||
            fromThere >= self->options.maxConnectionsPerAddress) {
            // Refused at once: told so if its buffer takes it now, then closed.
            socket.non_blocking(true, ignored);
            socket.write_some(asio::buffer(BusyAnswer()), ignored);
            socket.close(ignored);
        } else {
            auto connection =
                std::make_shared<Connection>(self, std::move(socket), std::move(address));
            self->all.push_back(connection);
            if (self->all.size() > 2 * static_cast<size_t>(self->options.maxConnections)) {
                std::erase_if(self->all, [](const auto& c) { return c.expired(); });
            }
            connection->Start();
        }
        self->Accept();
    });
}

void WebBoardServer::Core::Broadcast() {
    std::erase_if(pages, [](const auto& page) { return page.expired(); });
    const auto board = published;
    for (const auto& page : std::vector(pages)) {
        if (const auto connection = page.lock()) connection->Offer(board);
    }
}

void WebBoardServer::Core::KeepAliveTick() {
    keepAlive.expires_after(options.keepAlive);
    keepAlive.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error || self->stopping) return;
        std::erase_if(self->pages, [](const auto& page) { return page.expired(); });
        for (const auto& page : std::vector(self->pages)) {
            if (const auto connection = page.lock()) connection->KeepAliveTick();
        }
        self->KeepAliveTick();
    });
}

void WebBoardServer::Core::HeartbeatTick() {
    if (!options.heartbeat) return;
    heartbeat.expires_after(options.heartbeatEvery);
    heartbeat.async_wait([self = shared_from_this()](beast::error_code error) {
        if (error || self->stopping) return;
        self->options.heartbeat();
        self->HeartbeatTick();
    });
}

void WebBoardServer::Core::Shutdown() {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptAgain.cancel();
    keepAlive.cancel();
    heartbeat.cancel();
    for (const auto& weak : all) {
        if (const auto connection = weak.lock()) connection->Close();
    }
}

namespace {

// The system's text for a failure to listen. Wine has no texts for Winsock's codes ("Unknown
// error (10048)"): the usual reasons are then named in the words the other systems use.
std::string ReasonOf(const beast::error_code& error) {
    const std::string text = error.message();
    if (text.rfind("Unknown error", 0) != 0) return text;
    namespace errc = boost::system::errc;
    if (error == errc::address_in_use) return "Address already in use";
    if (error == errc::address_not_available) return "Cannot assign requested address";
    if (error == errc::permission_denied) return "Permission denied";
    return text;
}

tcp::endpoint EndpointOf(asio::io_context& io, const ListenAddress& listen) {
    beast::error_code error;
    const auto address = asio::ip::make_address(listen.address, error);
    if (!error) return {address, static_cast<unsigned short>(listen.port)};
    // A name ("localhost", the machine's own): its first address.
    tcp::resolver resolver(io);
    const auto found = resolver.resolve(listen.address, std::to_string(listen.port),
                                        tcp::resolver::passive, error);
    if (error || found.empty()) {
        throw std::runtime_error("Cannot serve the web board on " +
                                 ListenText(listen.address, listen.port) + ": " +
                                 (error ? error.message() : std::string("no such address")));
    }
    return found.begin()->endpoint();
}

}  // namespace

WebBoardServer::WebBoardServer(Options options)
    : m_core(std::make_shared<Core>(std::move(options), m_pages, m_connections)) {
    Core& core = *m_core;
    const ListenAddress& listen = core.options.listen;
    const auto endpoint = EndpointOf(core.io, listen);
    const auto fail = [&](const char* step, const beast::error_code& error) {
        return std::runtime_error("Cannot serve the web board on " +
                                  ListenText(listen.address, listen.port) + ": " + ReasonOf(error) +
                                  " (" + step + ")");
    };
    beast::error_code error;
    core.acceptor.open(endpoint.protocol(), error);
    if (error) throw fail("socket", error);
#ifndef _WIN32
    // The port again at once after a restart, past the last connections' TIME_WAIT. Windows
    // binds past them without it, and there it would let a second socket take a port in use.
    core.acceptor.set_option(asio::socket_base::reuse_address(true), error);
#endif
    core.acceptor.bind(endpoint, error);
    if (error) throw fail("bind", error);
    // A long queue: a burst of connects (pages reloading together) must not wait for the
    // system's retries.
    core.acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) throw fail("listen", error);
    m_address = endpoint.address().to_string();
    m_port = core.acceptor.local_endpoint().port();
    core.hosts.emplace(m_address, m_port, core.options.hostNames);
    core.Accept();
    core.KeepAliveTick();
    core.HeartbeatTick();
    m_thread = std::thread([core = m_core] { core->io.run(); });
}

WebBoardServer::~WebBoardServer() {
    asio::post(m_core->io, [core = m_core] { core->Shutdown(); });
    m_thread.join();
}

void WebBoardServer::Publish(std::string boardJson) {
    asio::post(m_core->io, [core = m_core, json = std::move(boardJson)]() mutable {
        if (core->stopping || json == core->published->json) return;
        std::string health = HealthOf(json);
        core->published = std::make_shared<Published>(
            Published{core->published->version + 1, std::move(json), std::move(health)});
        core->Broadcast();
    });
}

}  // namespace ares
