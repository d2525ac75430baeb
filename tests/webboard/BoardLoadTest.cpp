// Attacks and load on the real ares-capture-board, as anyone on the pool's network could try
// them, from loopback addresses only: a header flood, hundreds of slow connections, hundreds
// of pages of which many never read. Each is bounded in count and time and stops by itself;
// the figures of longer runs are bench_webboard's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpProbe.h"
#include "boardserver/BoardSnapshot.h"
#include "webboard/BoardProcess.h"

namespace ares::testing {
namespace {

using ::testing::HasSubstr;

// The resident size of a process in KiB (VmRSS).
long ResidentKib(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The i-th client address: 127.0.N.M, twenty to an address (the board holds 32 from one).
std::string From(int group, int i) {
    return "127.0." + std::to_string(group) + "." + std::to_string(2 + i / 20);
}

std::string BoardWith(const std::string& time) {
    BoardSnapshot board;
    board.event = "Event: 001";
    for (int row = 0; row < BoardSnapshot::kRows; ++row) {
        board.rows[static_cast<size_t>(row)] = BoardRow{std::to_string(row), time, " 1", " 1"};
    }
    return BoardJson(board);
}

class BoardLoadTest : public ::testing::Test {
protected:
    void Start(std::vector<std::string> arguments = {}) {
        BoardProcess::Settings settings;
        settings.program = ARES_BOARD_PROGRAM;
        settings.listen.port = 0;
        settings.arguments = std::move(arguments);
        m_board = std::make_unique<BoardProcess>(settings, nullptr);
        ASSERT_TRUE(m_board->StartAndWait(5000ms)) << m_board->State();
        m_port = std::atoi(m_board->Url().c_str() + m_board->Url().rfind(':') + 1);
    }
    void Feed(const std::string& time) {
        m_board->Tick([&] { return BoardWith(time); }, BoardProcess::Clock::now());
    }
    // /health within a second, from an address of its own.
    bool HealthAnswers() {
        HttpProbe probe(m_port, "127.0.9.9");
        probe.Send("GET /health HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        const auto answer = probe.Answer(1000ms);
        return answer && answer->status == 200 && answer->body == "ok\n";
    }

    std::unique_ptr<BoardProcess> m_board;
    int m_port = 0;
};

// Eight connections each sending headers without end (up to 8 MB each): every one is cut
// off at the head's limit with 431, and the board's memory stays small.
TEST_F(BoardLoadTest, AHeaderFloodIsCutOffAndTheBoardStaysSmall) {
    Start();
    const long before = ResidentKib(m_board->ProcessId());
    const std::string lines = [] {
        std::string text;
        while (text.size() < 64 * 1024) text += "X-Flood: " + std::string(100, 'x') + "\r\n";
        return text;
    }();
    std::vector<std::unique_ptr<HttpProbe>> floods;
    for (int i = 0; i < 8; ++i) {
        floods.push_back(std::make_unique<HttpProbe>(m_port, From(1, i * 20)));
        floods.back()->Send("GET /health HTTP/1.1\r\nHost: localhost\r\n");
    }
    long largest = before;
    const auto until = Clock::now() + 10s;
    for (size_t sent = 0; sent < 8u * 1024 * 1024 && Clock::now() < until; sent += lines.size()) {
        bool anyOpen = false;
        for (auto& flood : floods) anyOpen = flood->Send(lines) || anyOpen;
        largest = std::max(largest, ResidentKib(m_board->ProcessId()));
        if (!anyOpen) break;
    }
    for (auto& flood : floods) {
        EXPECT_TRUE(flood->ClosedWithin(3000ms));
        EXPECT_THAT(flood->Received(), HasSubstr("431 Request Header Fields Too Large"));
    }
    EXPECT_TRUE(HealthAnswers());
    // Bounded: a few buffers of the head's size per connection, not the flood's megabytes.
    EXPECT_LT(largest - before, 16 * 1024) << "KiB grown: " << largest - before;
}

// 400 connections sending a byte a second hold nothing up, and are closed once their head's
// deadline (5 s) has passed.
TEST_F(BoardLoadTest, FourHundredSlowConnectionsLeaveHealthAnsweringAndAreClosedAtTheirDeadline) {
    Start();
    std::vector<std::unique_ptr<HttpProbe>> slow;
    for (int i = 0; i < 400; ++i) {
        slow.push_back(std::make_unique<HttpProbe>(m_port, From(2, i)));
        ASSERT_TRUE(slow.back()->Connected()) << i;
    }
    const std::string head =
        "GET /health HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(100, 'x') + "\r\n\r\n";
    int unanswered = 0;
    for (int second = 0; second < 7; ++second) {
        for (auto& connection : slow) connection->Send(head.substr(static_cast<size_t>(second), 1));
        for (int probe = 0; probe < 4; ++probe) {
            if (!HealthAnswers()) ++unanswered;
            std::this_thread::sleep_for(200ms);
        }
    }
    EXPECT_EQ(unanswered, 0) << "of 28 probes, each given a second";
    int closed = 0;
    for (auto& connection : slow) closed += connection->ClosedWithin(10ms) ? 1 : 0;
    EXPECT_EQ(closed, 400) << "every slow head is closed at its deadline";
}

// 300 pages that read and 150 that never do, with room for exactly 450 connections: a new page is
// refused while the laggards hold their places, and served once they are dropped; the
// reading pages have every latest board.
TEST_F(BoardLoadTest, PagesThatNeverReadAreDroppedAndNewPagesServedAgain) {
    Start({"--max-connections", "450", "--max-pages", "500", "--write-deadline-ms", "1000"});
    std::vector<std::unique_ptr<HttpProbe>> reading, laggards;
    for (int i = 0; i < 300; ++i) {
        reading.push_back(std::make_unique<HttpProbe>(m_port, From(3, i)));
        reading.back()->Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }
    for (int i = 0; i < 150; ++i) {
        laggards.push_back(std::make_unique<HttpProbe>(m_port, From(4, i), 4096));
        laggards.back()->Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
    }
    // The readers read in a thread of their own, keeping the tail of what they had.
    std::atomic<bool> done = false;
    std::thread readers([&] {
        while (!done) {
            for (auto& reader : reading) reader->Drain(8192);
            std::this_thread::sleep_for(20ms);
        }
    });
    // Big boards, one every 20 ms, fill the laggards' buffers within a second or two.
    const std::string wide(400, '9');
    int fed = 0;
    const auto feedFor = [&](std::chrono::milliseconds length) {
        const auto until = Clock::now() + length;
        while (Clock::now() < until) {
            Feed(wide + std::to_string(++fed));
            std::this_thread::sleep_for(20ms);
        }
    };
    feedFor(500ms);
    HttpProbe early(m_port, "127.0.9.8");
    early.Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(early.ClosedWithin(2000ms)) << "refused while the laggards hold their places";
    bool served = false;
    const auto until = Clock::now() + 20s;
    while (!served && Clock::now() < until) {
        feedFor(500ms);
        HttpProbe fresh(m_port, "127.0.9.7");
        fresh.Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n");
        served = fresh.Read(1000ms, 200).find("data: ") != std::string::npos;
    }
    EXPECT_TRUE(served) << "after " << fed << " boards";
    Feed("last");
    std::this_thread::sleep_for(500ms);
    done = true;
    readers.join();
    int haveTheLast = 0;
    for (auto& reader : reading) {
        haveTheLast += reader->Drain(8192).find("\"last\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(haveTheLast, 300) << "every reading page has the latest board";
}

}  // namespace
}  // namespace ares::testing
