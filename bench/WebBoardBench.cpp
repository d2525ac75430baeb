// The web board's cost to the capture: a tick loop on a 100 ms grid hands a changed board to
// the board's own process (ares-capture-board) each tick (a live heat), with no page and with
// 100 pages connected (plus one that stalls), the pages reading the event stream in a child
// process. Prints the tick's lateness against its grid and the hand-over's own time (the
// capture's side), how long after the tick each page had the change, and the CPU of the
// capture's process and of the board's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boardserver/BoardSnapshot.h"
#include "support/BenchOptions.h"
#include "support/Figure.h"
#include "webboard/BoardProcess.h"

namespace {

using namespace ares;
using namespace ares::bench;
using Clock = std::chrono::steady_clock;

constexpr auto kTick = std::chrono::milliseconds(100);
constexpr int kMaxTicks = 4000;

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU seconds a process has used (user and system), from /proc.
double ProcessCpuSeconds(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Pages come from addresses of their own, 25 to an address, as screens on a network would
// (the board holds one address to 32 connections).
int Connect(int port, int page) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<uint32_t>(page / 25));
    ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string request = "GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// Reads one page's stream until it ends; for each board seen, how long after its tick
// (microseconds). The tick's number is in the first lane's time.
void ReadPage(int fd, const int64_t* publishedAt, std::vector<int64_t>& delays) {
    std::string buffer;
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        const int64_t now = Now();
        buffer.append(chunk, static_cast<size_t>(got));
        for (size_t at; (at = buffer.find("\"time\":\"#")) != std::string::npos;) {
            const int tick = std::atoi(buffer.c_str() + at + 9);
            if (tick > 0 && tick < kMaxTicks && publishedAt[tick] > 0) {
                delays.push_back(now - publishedAt[tick]);
            }
            buffer.erase(0, at + 9);
        }
        if (buffer.size() > 65536) buffer.erase(0, buffer.size() - 1024);
    }
}

struct Percentiles {
    double p50 = 0, p99 = 0, worst = 0;
};

Percentiles Of(std::vector<int64_t> values) {
    Percentiles p;
    if (values.empty()) return p;
    std::sort(values.begin(), values.end());
    p.p50 = values[values.size() / 2] / 1000.0;
    p.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)] / 1000.0;
    p.worst = values.back() / 1000.0;
    return p;
}

struct Phase {
    Percentiles lateness;  // ms
    Percentiles publish;   // ms
    Percentiles update;    // ms, pages only
    double cpuPercent = 0;
    double boardCpuPercent = 0;
    int dropped = 0;
};

Phase Measure(int pages, std::chrono::seconds length) {
    BoardProcess::Settings settings;
    settings.program = ARES_BOARD_PROGRAM;
    settings.listen.port = 0;
    auto boardOwner = std::make_unique<BoardProcess>(settings, nullptr);
    BoardProcess& board = *boardOwner;
    if (!board.StartAndWait(std::chrono::seconds(5))) {
        std::fprintf(stderr, "the board did not start: %s\n", board.State().c_str());
        std::exit(1);
    }
    const int port = std::atoi(board.Url().c_str() + board.Url().rfind(':') + 1);
    const long boardPid = board.ProcessId();
    // When each tick's board was published, shared with the pages' process.
    auto* publishedAt =
        static_cast<int64_t*>(mmap(nullptr, sizeof(int64_t) * kMaxTicks, PROT_READ | PROT_WRITE,
                                   MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    std::fill(publishedAt, publishedAt + kMaxTicks, 0);
    int results[2] = {-1, -1};
    pid_t child = -1;
    int stalled = -1;
    if (pages > 0) {
        (void)::pipe(results);
        child = ::fork();
        if (child == 0) {
            ::close(results[0]);
            std::vector<std::vector<int64_t>> delays(static_cast<size_t>(pages));
            std::vector<std::thread> readers;
            for (int i = 0; i < pages; ++i) {
                readers.emplace_back([&, i] {
                    const int fd = Connect(port, i);
                    if (fd >= 0) ReadPage(fd, publishedAt, delays[static_cast<size_t>(i)]);
                    if (fd >= 0) ::close(fd);
                });
            }
            for (auto& reader : readers) reader.join();
            for (const auto& page : delays) {
                for (const int64_t delay : page) {
                    (void)::write(results[1], &delay, sizeof delay);
                }
            }
            ::_exit(0);
        }
        ::close(results[1]);
        stalled = Connect(port, pages);  // never reads
        // The pages are connected once each has had the board as it is (a second is ample).
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    Phase phase;
    std::vector<int64_t> lateness, publish;
    const double cpuBefore = CpuSeconds();
    const double boardCpuBefore = ProcessCpuSeconds(boardPid);
    const auto start = Clock::now();
    const int ticks = static_cast<int>(length / kTick);
    const std::string longText(150, '9');  // fills a stalled page's buffers in time
    for (int tick = 1; tick <= ticks && tick < kMaxTicks; ++tick) {
        const auto due = start + tick * kTick;
        std::this_thread::sleep_until(due);
        lateness.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - due).count());
        BoardSnapshot snapshot;
        snapshot.event = "Event: 001";
        snapshot.heat = "Heat: 01";
        snapshot.rows[1] = BoardRow{"1", "#" + std::to_string(tick) + " " + longText, " 1", " 1"};
        const int64_t before = Now();
        publishedAt[tick] = before;
        board.Tick([&] { return BoardJson(snapshot); }, Clock::now());
        publish.push_back(Now() - before);
    }
    const double cpu = CpuSeconds() - cpuBefore;
    const double boardCpu = ProcessCpuSeconds(boardPid) - boardCpuBefore;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    phase.lateness = Of(lateness);
    phase.publish = Of(publish);
    phase.cpuPercent = 100 * cpu / seconds;
    phase.boardCpuPercent = 100 * boardCpu / seconds;
    phase.dropped = board.DroppedBoards();
    if (stalled >= 0) ::close(stalled);
    if (child > 0) {
        // The board goes: every stream ends, and the pages report.
        boardOwner.reset();
        std::vector<int64_t> delays;
        int64_t delay = 0;
        while (::read(results[0], &delay, sizeof delay) == sizeof delay) delays.push_back(delay);
        ::close(results[0]);
        ::waitpid(child, nullptr, 0);
        phase.update = Of(delays);
    }
    munmap(publishedAt, sizeof(int64_t) * kMaxTicks);
    return phase;
}

}  // namespace

int main(int argc, char** argv) {
    BenchOptions options;
    if (const auto status = InitializeBenchmarks(
            argc, argv, "the web board's cost to the capture, with no page and with 100 pages",
            &options)) {
        return *status;
    }
    const auto length = std::chrono::seconds(options.quick ? 5 : 20);
    const Phase alone = Measure(0, length);
    const Phase watched = Measure(100, length);
    PrintInfo("web board: tick lateness p99, no page", alone.lateness.p99, "ms");
    PrintInfo("web board: tick lateness p99, 100 pages and a stalled one", watched.lateness.p99,
              "ms");
    PrintFigure("web board: tick lateness p99, 100 pages minus no page",
                watched.lateness.p99 - alone.lateness.p99, "ms", Limit::AtMost, 5);
    PrintInfo("web board: handing the board over, worst, 100 pages and a stalled one",
              watched.publish.worst, "ms");
    PrintInfo("web board: page has the change after the tick, median", watched.update.p50, "ms");
    PrintFigure("web board: page has the change after the tick, p99", watched.update.p99, "ms",
                Limit::AtMost, 100);
    PrintInfo("web board: capture process CPU with 100 pages, of one core", watched.cpuPercent,
              "%");
    PrintInfo("web board: capture process CPU with no page, of one core", alone.cpuPercent, "%");
    PrintInfo("web board: board process CPU with 100 pages, of one core", watched.boardCpuPercent,
              "%");
    PrintInfo("web board: boards the board's input could not take, 100 pages", watched.dropped, "");
    return 0;
}
