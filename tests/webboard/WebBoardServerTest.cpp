// The web board's server, checked from plain HTTP clients and raw sockets: its routes and
// headers, the live stream, the cap on pages, stalled and broken clients.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "webboard/BoardSnapshot.h"
#include "webboard/WebBoardServer.h"

namespace ares {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// Waits until the condition holds or the deadline passes; the result is the condition.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds within) {
    const auto deadline = Clock::now() + within;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

BoardSnapshot Board(const std::string& event, const std::string& firstTime) {
    BoardSnapshot board;
    board.event = event;
    board.heat = "Heat: 01";
    board.rows[1] = BoardRow{"1", firstTime, " 1", " 1"};
    return board;
}

// A socket to the server, for what no HTTP client does: stall, send garbage, hang up.
class RawConnection {
public:
    explicit RawConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A small receive buffer, so that a client that never reads is full soon.
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        m_connected =
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const std::string& bytes) {
        (void)::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

private:
    int m_fd;
    bool m_connected = false;
};

class WebBoardServerTest : public ::testing::Test {
protected:
    static WebBoardServer::Options Serving(int maxPages = 200) {
        WebBoardServer::Options options;
        options.listen.port = 0;  // any free port
        options.maxPages = maxPages;
        options.writeTimeout = std::chrono::milliseconds(300);
        options.keepAlive = std::chrono::milliseconds(200);
        return options;
    }

    httplib::Client Client() {
        httplib::Client client("127.0.0.1", m_server.Port());
        client.set_read_timeout(5, 0);
        return client;
    }

    WebBoardServer m_server{Serving()};
};

TEST_F(WebBoardServerTest, ServesThePageTheBoardAndHealthWithStrictHeaders) {
    m_server.Publish(Board("Event: 007", "      58.12 "));
    httplib::Client client = Client();

    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string policy = page->get_header_value("Content-Security-Policy");
    std::smatch nonce;
    ASSERT_TRUE(std::regex_search(policy, nonce, std::regex("script-src 'nonce-([A-Za-z0-9]+)'")))
        << policy;
    EXPECT_THAT(policy, HasSubstr("default-src 'none'"));
    // The page's inline code carries the nonce; nothing is loaded from anywhere else.
    EXPECT_THAT(page->body, HasSubstr("<script nonce=\"" + nonce[1].str() + "\">"));
    EXPECT_THAT(page->body, HasSubstr("<style nonce=\"" + nonce[1].str() + "\">"));
    EXPECT_THAT(page->body, Not(HasSubstr("src=")));
    EXPECT_THAT(page->body, Not(HasSubstr("href=")));
    EXPECT_THAT(page->body, Not(HasSubstr("innerHTML")));
    EXPECT_NE(Client().Get("/")->get_header_value("Content-Security-Policy"), policy)
        << "each page gets a nonce of its own";

    const auto board = client.Get("/board.json");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->get_header_value("Content-Type"), "application/json");
    const auto json = nlohmann::json::parse(board->body);
    EXPECT_EQ(json["event"], "Event: 007");
    EXPECT_EQ(json["rows"][1]["time"], "      58.12 ");

    const auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok\n");
    for (const auto* answer : {&page, &board, &health}) {
        EXPECT_EQ((*answer)->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ((*answer)->get_header_value("Cache-Control"), "no-store");
    }
    EXPECT_EQ(client.Head("/board.json")->status, 200);
    EXPECT_EQ(client.Get("/etc/passwd")->status, 404);
    EXPECT_EQ(client.Get("/../board.json")->status, 404);
}

TEST_F(WebBoardServerTest, RefusesEveryMethodButGetAndHead) {
    httplib::Client client = Client();
    const std::vector<std::pair<const char*, httplib::Result>> answers = [&] {
        std::vector<std::pair<const char*, httplib::Result>> all;
        all.emplace_back("POST", client.Post("/", "x", "text/plain"));
        all.emplace_back("PUT", client.Put("/board.json", "x", "text/plain"));
        all.emplace_back("PATCH", client.Patch("/health", "x", "text/plain"));
        all.emplace_back("DELETE", client.Delete("/board.json"));
        all.emplace_back("OPTIONS", client.Options("/"));
        return all;
    }();
    for (const auto& [method, answer] : answers) {
        ASSERT_TRUE(answer) << method;
        EXPECT_EQ(answer->status, 405) << method;
        EXPECT_EQ(answer->get_header_value("Allow"), "GET, HEAD") << method;
    }
}

// Console bytes such as < and " are data: they reach the page as JSON strings, which it
// writes as text.
TEST_F(WebBoardServerTest, ConsoleTextIsCarriedAsDataWhateverItHolds) {
    BoardSnapshot board = Board("Event: \"1\" <b>", "< 111101    ");
    board.rows[2] = BoardRow{"2", std::string("\x01\x02", 2) + "</script>", "", "Z\xc3\xa9"};
    m_server.Publish(board);
    const auto json = nlohmann::json::parse(Client().Get("/board.json")->body);
    EXPECT_EQ(json["event"], "Event: \"1\" <b>");
    EXPECT_EQ(json["rows"][1]["time"], "< 111101    ");
    EXPECT_EQ(json["rows"][2]["time"], std::string("\x01\x02", 2) + "</script>");
    EXPECT_EQ(json["rows"][2]["position"], "Z\xc3\xa9");
}

TEST_F(WebBoardServerTest, StreamSendsTheBoardAtOnceThenEveryChange) {
    m_server.Publish(Board("Event: 001", "      30.00 "));
    std::vector<std::string> received;
    std::string buffer;
    std::atomic<bool> enough = false;
    std::thread page([&] {
        httplib::Client client = Client();
        client.Get("/events", [&](const char* data, size_t length) {
            buffer.append(data, length);
            for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
                const std::string message = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                const size_t data = message.find("data: ");
                if (data != std::string::npos) {
                    received.push_back(
                        nlohmann::json::parse(message.substr(data + 6))["rows"][1]["time"]);
                }
            }
            return !enough;
        });
    });
    ASSERT_TRUE(WaitFor([&] { return m_server.ConnectedPages() == 1; }, std::chrono::seconds(5)));
    m_server.Publish(Board("Event: 001", "      30.00 "));  // unchanged: nothing sent
    m_server.Publish(Board("Event: 001", "      31.00 "));
    m_server.Publish(Board("Event: 001", "      32.00 "));
    ASSERT_TRUE(WaitFor(
        [&] {
            return m_server.ConnectedPages() == 1 && received.size() >= 2 &&
                   received.back() == "      32.00 ";
        },
        std::chrono::seconds(5)));
    enough = true;
    m_server.Publish(Board("Event: 002", "      33.00 "));  // wakes the stream to end it
    page.join();
    EXPECT_EQ(received.front(), "      30.00 ") << "the board as it was, at once";
    for (size_t i = 1; i < received.size(); ++i) EXPECT_NE(received[i], received[i - 1]);
    EXPECT_TRUE(WaitFor([&] { return m_server.ConnectedPages() == 0; }, std::chrono::seconds(5)));
}

// A page that stops reading is dropped once its bytes wait longer than the write timeout;
// Publish never waits for it, and the other pages go on.
TEST_F(WebBoardServerTest, AStalledPageIsDroppedAndNeverHoldsUpPublishing) {
    RawConnection stalled(m_server.Port());
    ASSERT_TRUE(stalled.Connected());
    stalled.Send("GET /events HTTP/1.1\r\nHost: board\r\n\r\n");
    ASSERT_TRUE(WaitFor([&] { return m_server.ConnectedPages() == 1; }, std::chrono::seconds(5)));
    // Changes until the stalled page's buffers are full and its writes time out.
    const std::string longTime(200, '9');
    int published = 0;
    const bool dropped = WaitFor(
        [&] {
            for (int i = 0; i < 50; ++i) {
                m_server.Publish(Board("Event: 001", longTime + std::to_string(++published)));
            }
            return m_server.ConnectedPages() == 0;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(dropped) << "after " << published << " changes";
    const auto health = Client().Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST_F(WebBoardServerTest, PagesBeyondTheCapAreRefusedPlainly) {
    WebBoardServer capped(Serving(2));
    std::vector<std::unique_ptr<RawConnection>> pages;
    for (int i = 0; i < 2; ++i) {
        pages.push_back(std::make_unique<RawConnection>(capped.Port()));
        pages.back()->Send("GET /events HTTP/1.1\r\nHost: board\r\n\r\n");
    }
    ASSERT_TRUE(WaitFor([&] { return capped.ConnectedPages() == 2; }, std::chrono::seconds(5)));
    httplib::Client client("127.0.0.1", capped.Port());
    const auto refused = client.Get("/events");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_THAT(refused->body, HasSubstr("Too many pages are connected (2)"));
    EXPECT_EQ(client.Get("/board.json")->status, 200) << "the other routes still answer";
    pages.clear();  // hang up: their places come free
    EXPECT_TRUE(WaitFor([&] { return capped.ConnectedPages() == 0; }, std::chrono::seconds(10)));
}

TEST_F(WebBoardServerTest, SurvivesGarbageHalfOpenConnectionsAndABurstOfConnects) {
    {
        RawConnection garbage(m_server.Port());
        garbage.Send(std::string("\x00\xff\x16\x03 nonsense\r\n\r\n", 17));
        RawConnection endless(m_server.Port());
        endless.Send("GET /" + std::string(100000, 'a') + " HTTP/1.1\r\n");
        RawConnection halfOpen(m_server.Port());
        halfOpen.Send("GET /board.json HTTP/1.1\r\nHost: bo");
        // A burst of connects, each hung up at once.
        for (int i = 0; i < 1000; ++i) RawConnection(m_server.Port()).Send("GET");
        // The half-open and the broken ones are still there while the board is asked for.
        const auto health = Client().Get("/health");
        ASSERT_TRUE(health);
        EXPECT_EQ(health->status, 200);
    }
    const auto board = Client().Get("/board.json");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->status, 200);
}

TEST(WebBoardListen, ServingAnAddressThatIsNotThisMachinesIsRefusedByName) {
    WebBoardServer::Options options;
    options.listen.address = "192.0.2.1";  // a documentation address, never this machine's
    options.listen.port = 18999;
    try {
        WebBoardServer server(options);
        ADD_FAILURE() << "served on 192.0.2.1";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("Cannot serve the web board on 192.0.2.1:18999"));
    }
}

}  // namespace
}  // namespace ares
