// The web board's server, checked from raw sockets on loopback: its routes and headers, the
// live stream, and the limits it holds against clients that stall, send too much, pipeline,
// name another Host or use other methods. Every wait is bounded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "HttpProbe.h"
#include "boardserver/BoardSnapshot.h"
#include "boardserver/WebBoardServer.h"

namespace ares::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Board(const std::string& event, const std::string& firstTime) {
    BoardSnapshot board;
    board.event = event;
    board.heat = "Heat: 01";
    board.rows[1] = BoardRow{"1", firstTime, " 1", " 1"};
    return BoardJson(board);
}

WebBoardServer::Options Serving() {
    WebBoardServer::Options options;
    options.listen.port = 0;  // any free port
    options.writeDeadline = 300ms;
    options.keepAlive = 200ms;
    options.headDeadline = 500ms;
    return options;
}

// The directives of a Content-Security-Policy, by name.
std::map<std::string, std::string> Directives(const std::string& policy) {
    std::map<std::string, std::string> directives;
    std::regex directive("\\s*([a-z-]+) ([^;]*)(;|$)");
    for (auto it = std::sregex_iterator(policy.begin(), policy.end(), directive);
         it != std::sregex_iterator(); ++it) {
        directives[(*it)[1].str()] = (*it)[2].str();
    }
    return directives;
}

// A page reading /events: the times of row 1 in the boards it was sent.
class EventPage {
public:
    explicit EventPage(int port, const std::string& from = "127.0.0.1") : m_probe(port, from) {
        m_probe.Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }
    std::vector<std::string> Times(std::chrono::milliseconds within) {
        const std::string text = m_probe.Read(within);
        std::vector<std::string> times;
        for (size_t at = 0; (at = text.find("data: ", at)) != std::string::npos;) {
            const size_t end = text.find("\n\n", at);
            if (end == std::string::npos) break;
            times.push_back(
                nlohmann::json::parse(text.substr(at + 6, end - at - 6))["rows"][1]["time"]);
            at = end;
        }
        return times;
    }
    HttpProbe& Probe() { return m_probe; }

private:
    HttpProbe m_probe;
};

class WebBoardServerTest : public ::testing::Test {
protected:
    WebBoardServer m_server{Serving()};
    int Port() const { return m_server.Port(); }
};

TEST_F(WebBoardServerTest, ServesThePageTheBoardAndHealthWithEveryDirectiveThePageNeeds) {
    m_server.Publish(Board("Event: 007", "      58.12 "));
    ASSERT_TRUE(
        WaitFor([&] { return Ask(Port(), "/board.json")->body.find("58.12") != std::string::npos; },
                5000ms));
    const auto page = Ask(Port(), "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->Header("content-type"), "text/html; charset=utf-8");
    const auto directives = Directives(page->Header("content-security-policy"));
    std::smatch nonce;
    const std::string script = directives.count("script-src") ? directives.at("script-src") : "";
    ASSERT_TRUE(std::regex_match(script, nonce, std::regex("'nonce-([A-Za-z0-9]{16,})'")))
        << script;
    // Exactly what the page relies on: its own inline style and script by their nonce, its
    // requests to its own origin, nothing else from anywhere.
    EXPECT_EQ(directives,
              (std::map<std::string, std::string>{{"default-src", "'none'"},
                                                  {"script-src", "'nonce-" + nonce[1].str() + "'"},
                                                  {"style-src", "'nonce-" + nonce[1].str() + "'"},
                                                  {"connect-src", "'self'"},
                                                  {"img-src", "'none'"},
                                                  {"base-uri", "'none'"},
                                                  {"form-action", "'none'"},
                                                  {"frame-ancestors", "'none'"}}));
    EXPECT_THAT(page->body, HasSubstr("<script nonce=\"" + nonce[1].str() + "\">"));
    EXPECT_THAT(page->body, HasSubstr("<style nonce=\"" + nonce[1].str() + "\">"));
    EXPECT_THAT(page->body, Not(HasSubstr("src=")));
    EXPECT_THAT(page->body, Not(HasSubstr("href=")));
    EXPECT_THAT(page->body, Not(HasSubstr("innerHTML")));
    EXPECT_NE(Ask(Port(), "/")->Header("content-security-policy"),
              page->Header("content-security-policy"))
        << "each page gets a nonce of its own";

    const auto board = Ask(Port(), "/board.json");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->Header("content-type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(board->body)["event"], "Event: 007");
    const auto health = Ask(Port(), "/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->body, "ok\n");
    for (const auto* answer : {&*page, &*board, &*health}) {
        EXPECT_EQ(answer->Header("x-content-type-options"), "nosniff");
        EXPECT_EQ(answer->Header("cache-control"), "no-store");
        EXPECT_EQ(answer->Header("referrer-policy"), "no-referrer");
    }
    EXPECT_EQ(Directives(board->Header("content-security-policy")).at("default-src"), "'none'");
    for (const char* missing : {"/etc/passwd", "/../board.json", "/board.json/x"}) {
        EXPECT_EQ(Ask(Port(), missing)->status, 404) << missing;
    }
    // HEAD: the head alone, its length that of the body.
    HttpProbe head(Port());
    head.Send("HEAD /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(head.ClosedWithin(5000ms));
    EXPECT_THAT(head.Received(), HasSubstr("200 OK"));
    EXPECT_THAT(head.Received(), HasSubstr("Content-Length: 3"));
    EXPECT_THAT(head.Received(), Not(HasSubstr("ok\n")));
}

TEST_F(WebBoardServerTest, EveryMethodButGetAndHeadIsRefusedWith405) {
    for (const char* method :
         {"POST", "PUT", "PATCH", "DELETE", "OPTIONS", "TRACE", "CONNECT", "PROPFIND", "BREW"}) {
        const std::string target = std::string(method) == "CONNECT" ? "127.0.0.1:80" : "/";
        const auto answer = Ask(Port(), target, "", method);
        ASSERT_TRUE(answer) << method;
        EXPECT_EQ(answer->status, 405) << method;
        EXPECT_EQ(answer->Header("allow"), "GET, HEAD") << method;
    }
}

// A page of another site whose name was made to point at this machine (DNS rebinding) names
// its own Host: it is not answered with the board.
TEST_F(WebBoardServerTest, ARequestNamingAnotherSitesHostGets421AndNoBoard) {
    m_server.Publish(Board("Event: 009", "      31.00 "));
    for (const char* host : {"evil.example", "evil.example:", "localhost:1"}) {
        HttpProbe probe(Port());
        probe.Send("GET /board.json HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n");
        const auto answer = probe.Answer();
        ASSERT_TRUE(answer) << host;
        EXPECT_EQ(answer->status, 421) << host;
        EXPECT_THAT(answer->body, Not(HasSubstr("Event"))) << host;
        EXPECT_TRUE(probe.ClosedWithin(2000ms)) << host;
    }
    HttpProbe twoHosts(Port());
    twoHosts.Send("GET /health HTTP/1.1\r\nHost: localhost\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(twoHosts.Answer()->status, 400);
}

TEST_F(WebBoardServerTest, RangesAreNeverHonoured) {
    std::string ranges = "Range: bytes=0-0";
    for (int i = 0; i < 500; ++i) ranges += ",0-" + std::to_string(i);
    const auto whole = Ask(Port(), "/", "");
    const auto answer = Ask(Port(), "/", ranges + "\r\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body.size(), whole->body.size());
    EXPECT_EQ(answer->Header("content-range"), "");
}

TEST_F(WebBoardServerTest, PipelinedRequestsAreAnsweredInOrderAndABodyIsNeverReadAsARequest) {
    HttpProbe pipelined(Port());
    pipelined.Send(
        "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n"
        "GET /board.json HTTP/1.1\r\nHost: localhost\r\n\r\n"
        "GET /missing HTTP/1.1\r\nHost: localhost\r\n\r\n");
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        const auto answer = pipelined.Answer();
        ASSERT_TRUE(answer) << "answer " << i;
        statuses.push_back(answer->status);
        if (i == 0) {
            EXPECT_EQ(answer->body, "ok\n");
        } else if (i == 1) {
            EXPECT_THAT(answer->body, HasSubstr("\"rows\""));
        }
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 404}));

    // A GET with a body is refused; the body, which looks like a request, is not answered.
    HttpProbe withBody(Port());
    const std::string smuggled = "GET /board.json HTTP/1.1\r\nHost: localhost\r\n\r\n";
    withBody.Send("GET /health HTTP/1.1\r\nHost: localhost\r\nContent-Length: " +
                  std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
    const auto refused = withBody.Answer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_TRUE(withBody.ClosedWithin(2000ms));
    EXPECT_THAT(withBody.Received(), Not(HasSubstr("\"rows\"")));
}

TEST_F(WebBoardServerTest, AHeadBeyondItsLimitIs431AndASlowOneIsClosedAtItsDeadline) {
    // Many short lines, and one long target: the head's total counts.
    std::string lines;
    for (int i = 0; lines.size() < 20 * 1024; ++i)
        lines += "X-Line-" + std::to_string(i) + ": x\r\n";
    for (const std::string& request :
         {"GET /health HTTP/1.1\r\nHost: localhost\r\n" + lines + "\r\n",
          "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: localhost\r\n\r\n"}) {
        HttpProbe probe(Port());
        probe.Send(request);
        const auto answer = probe.Answer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 431);
        EXPECT_TRUE(probe.ClosedWithin(2000ms));
    }
    // One byte every 50 ms: the head's deadline (500 ms here) counts from its start, not from
    // the last byte.
    HttpProbe slow(Port());
    const std::string head =
        "GET /health HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(200, 'x') + "\r\n\r\n";
    const auto started = Clock::now();
    size_t sent = 0;
    while (sent < head.size() && !slow.ClosedWithin(50ms)) slow.Send(head.substr(sent++, 1));
    EXPECT_LT(sent, head.size()) << "the whole head came, one byte at a time";
    EXPECT_LT(Clock::now() - started, 5000ms);
    EXPECT_THAT(slow.Received(), Not(HasSubstr("ok")));
}

TEST(WebBoardServerLimits, ConnectionsBeyondTheCapsAreRefusedAtOnceAndTheirPlacesComeFree) {
    WebBoardServer::Options options = Serving();
    options.headDeadline = 10000ms;  // the idle connections stay for the whole test
    options.maxConnectionsPerAddress = 3;
    options.maxConnections = 5;
    WebBoardServer server(options);
    std::vector<std::unique_ptr<HttpProbe>> idle;
    for (int i = 0; i < 3; ++i)
        idle.push_back(std::make_unique<HttpProbe>(server.Port(), "127.0.0.2"));
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 3; }, 5000ms));
    HttpProbe fourthFromThere(server.Port(), "127.0.0.2");
    EXPECT_TRUE(fourthFromThere.ClosedWithin(2000ms)) << "one address holds at most three";
    EXPECT_THAT(fourthFromThere.Received(), HasSubstr("503"));
    for (int i = 0; i < 2; ++i)
        idle.push_back(std::make_unique<HttpProbe>(server.Port(), "127.0.0.3"));
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 5; }, 5000ms));
    HttpProbe beyondAll(server.Port(), "127.0.0.4");
    EXPECT_TRUE(beyondAll.ClosedWithin(2000ms)) << "five in all";
    idle.erase(idle.begin());  // one hangs up: its place comes free
    ASSERT_TRUE(WaitFor([&] { return server.OpenConnections() == 4; }, 5000ms));
    const auto health = Ask(server.Port(), "/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST_F(WebBoardServerTest, HealthSaysTheTimesWaitingForTheDatabaseWhileAnyDo) {
    const auto waiting = [](size_t times) {
        BoardSnapshot board;
        board.timesWaiting = times;
        return BoardJson(board);
    };
    const auto healthSays = [&](const std::string& text) {
        return WaitFor([&] { return Ask(Port(), "/health")->body == text; }, 5000ms);
    };
    m_server.Publish(waiting(3));
    EXPECT_TRUE(healthSays("ok\n3 times waiting for the database\n"));
    m_server.Publish(waiting(1));
    EXPECT_TRUE(healthSays("ok\n1 time waiting for the database\n"));
    m_server.Publish(waiting(0));
    EXPECT_TRUE(healthSays("ok\n"));
    EXPECT_EQ(Ask(Port(), "/health")->status, 200);
}

TEST_F(WebBoardServerTest, StreamSendsTheBoardAtOnceThenEveryChange) {
    m_server.Publish(Board("Event: 001", "      30.00 "));
    ASSERT_TRUE(
        WaitFor([&] { return Ask(Port(), "/board.json")->body.find("30.00") != std::string::npos; },
                5000ms));
    EventPage page(Port());
    ASSERT_TRUE(WaitFor([&] { return m_server.ConnectedPages() == 1; }, 5000ms));
    EXPECT_THAT(page.Probe().Read(2000ms, 1), HasSubstr("text/event-stream"));
    m_server.Publish(Board("Event: 001", "      30.00 "));  // unchanged: nothing sent
    m_server.Publish(Board("Event: 001", "      31.00 "));
    m_server.Publish(Board("Event: 001", "      32.00 "));
    std::vector<std::string> times;
    ASSERT_TRUE(WaitFor(
        [&] {
            times = page.Times(50ms);
            return !times.empty() && times.back() == "      32.00 ";
        },
        5000ms));
    EXPECT_EQ(times.front(), "      30.00 ") << "the board as it was, at once";
    for (size_t i = 1; i < times.size(); ++i) EXPECT_NE(times[i], times[i - 1]);
}

// A page that stops reading is dropped once it has not taken a board within the write
// deadline; the other pages go on, and a new page is served.
TEST_F(WebBoardServerTest, AStalledPageIsDroppedAndTheOthersGoOn) {
    HttpProbe stalled(Port(), "127.0.0.1", 4096);
    stalled.Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EventPage reading(Port(), "127.0.0.5");
    ASSERT_TRUE(WaitFor([&] { return m_server.ConnectedPages() == 2; }, 5000ms));
    const std::string longTime(2000, '9');
    int published = 0;
    const bool dropped = WaitFor(
        [&] {
            for (int i = 0; i < 20; ++i) {
                m_server.Publish(Board("Event: 001", longTime + std::to_string(++published)));
            }
            reading.Times(10ms);
            return m_server.ConnectedPages() == 1;
        },
        20000ms);
    EXPECT_TRUE(dropped) << "after " << published << " changes";
    m_server.Publish(Board("Event: 002", "last"));
    std::vector<std::string> times;
    EXPECT_TRUE(WaitFor(
        [&] {
            times = reading.Times(50ms);
            return !times.empty() && times.back() == "last";
        },
        5000ms))
        << "the reading page has the latest board";
    EventPage fresh(Port());
    EXPECT_TRUE(WaitFor([&] { return !fresh.Times(50ms).empty(); }, 5000ms));
}

TEST(WebBoardServerLimits, PagesBeyondTheCapAreRefusedPlainly) {
    WebBoardServer::Options options = Serving();
    options.maxPages = 2;
    WebBoardServer capped(options);
    std::vector<std::unique_ptr<EventPage>> pages;
    for (int i = 0; i < 2; ++i) pages.push_back(std::make_unique<EventPage>(capped.Port()));
    ASSERT_TRUE(WaitFor([&] { return capped.ConnectedPages() == 2; }, 5000ms));
    const auto refused = Ask(capped.Port(), "/events");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_THAT(refused->body, HasSubstr("Too many pages are connected (2)"));
    EXPECT_EQ(Ask(capped.Port(), "/board.json")->status, 200) << "the other routes still answer";
    pages.clear();  // hang up: their places come free at once
    EXPECT_TRUE(WaitFor([&] { return capped.ConnectedPages() == 0; }, 5000ms));
}

TEST(WebBoardListen, AFailureToListenNamesTheAddressAndTheSystemsReason) {
    WebBoardServer taken(Serving());
    struct Case {
        ListenAddress listen;
        std::string says;
    };
    for (const Case& c :
         {Case{{"127.0.0.1", taken.Port()}, "Address already in use"},
          // a documentation address, never this machine's
          Case{{"192.0.2.1", 18999}, "192.0.2.1:18999: Cannot assign requested address"},
          Case{{"2001:db8::1", 18999}, "[2001:db8::1]:18999: "}}) {
        WebBoardServer::Options options = Serving();
        options.listen = c.listen;
        try {
            WebBoardServer server(options);
            ADD_FAILURE() << "served on " << c.listen.address;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr("Cannot serve the web board on "));
            EXPECT_THAT(error.what(), HasSubstr(c.says));
        }
    }
}

TEST(WebBoardListen, AnIpv6AddressIsWrittenInBrackets) {
    WebBoardServer::Options options = Serving();
    options.listen.address = "::1";
    std::unique_ptr<WebBoardServer> server;
    try {
        server = std::make_unique<WebBoardServer>(options);
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    EXPECT_EQ(server->Url(), "http://[::1]:" + std::to_string(server->Port()) + "/");
}

}  // namespace
}  // namespace ares::testing
