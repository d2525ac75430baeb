#include "webboard/BoardProcess.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include "boardserver/BoardFrame.h"
#include "frontend/WebBoardDisplay.h"
#include "platform/ChildProgram.h"

namespace ares {
namespace {

// What is read of the board's words at one tick, and the longest line kept: a board that
// runs wild costs the capture no more than this.
constexpr size_t kReadPerTick = 16 * 1024;
constexpr size_t kLongestLine = 1024;

std::string Seconds(std::chrono::milliseconds time) {
    return std::to_string((time.count() + 999) / 1000) + " s";
}

// The port of "http://ADDRESS:PORT/".
int PortOf(const std::string& url) {
    const size_t colon = url.rfind(':');
    return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

}  // namespace

std::filesystem::path BoardProgramPath() {
    if (const char* chosen = std::getenv("ARES_BOARD_PROGRAM"); chosen != nullptr && *chosen) {
        return chosen;
    }
    return ProgramBesideThisOne("ares-capture-board");
}

BoardProcess::BoardProcess(Settings settings, WebBoardDisplay* display)
    : m_settings(std::move(settings)), m_display(display), m_pause(m_settings.firstPause) {}

BoardProcess::~BoardProcess() = default;

long BoardProcess::ProcessId() const {
    return m_child ? m_child->Id() : 0;
}

bool BoardProcess::StartAndWait(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    Start(Clock::now());
    while (m_child && !m_serving) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        m_child->WaitForOutput(static_cast<int>(left.count()));
        Listen(Clock::now());
    }
    if (m_child && !m_serving) {
        m_child->Kill();
        Stopped("it did not say within " + Seconds(within) + " that it serves", Clock::now());
    }
    return m_serving;
}

void BoardProcess::Start(Clock::time_point now) {
    std::vector<std::string> arguments{
        "--listen", ListenText(m_settings.listen.address, m_settings.listen.port)};
    arguments.insert(arguments.end(), m_settings.arguments.begin(), m_settings.arguments.end());
    m_heard.clear();
    m_said.clear();
    m_killed = false;
    m_sentJson.clear();
    m_remainder.clear();
    m_startedAt = now;
    m_lastHeard = now;
    try {
        m_child = std::make_unique<ChildProgram>(m_settings.program, arguments);
    } catch (const std::system_error& error) {
        Stopped("cannot start " + m_settings.program.string() + ": " + error.code().message(), now);
        return;
    }
}

void BoardProcess::Tick(const std::function<std::string()>& board, Clock::time_point now) {
    if (!m_child && now >= m_startAgainAt) Start(now);
    if (!m_child) return;
    Listen(now);
    if (!m_child) return;
    if (now - m_lastHeard > m_settings.silenceLimit && !m_killed) {
        // Hung: killed now, started again once it is gone (a later tick sees it).
        m_child->Kill();
        m_killed = true;
        m_said = "it stopped answering for " + Seconds(m_settings.silenceLimit) + " and was ended";
        return;
    }
    if (m_killed) return;
    try {
        Feed(board());
        m_failedBoard = false;
    } catch (const std::exception& failure) {
        // Shown once, not at every tick; the capture goes on.
        if (!m_failedBoard)
            Show(std::string("web board: a board could not be passed on: ") + failure.what());
        m_failedBoard = true;
    }
}

void BoardProcess::Listen(Clock::time_point now) {
    const std::string words = m_child->ReadSome(kReadPerTick);
    if (!words.empty()) m_lastHeard = now;
    for (const char c : words) {
        if (c != '\n') {
            if (m_heard.size() < kLongestLine) m_heard += c;
            continue;
        }
        const std::string line = std::exchange(m_heard, {});
        if (line.rfind("serving ", 0) == 0) {
            m_url = line.substr(8);
            m_serving = true;
            // Started again, it serves where pages already look (port 0 took a free port).
            if (m_settings.listen.port == 0) m_settings.listen.port = PortOf(m_url);
            Show("web board: serving on " + m_url);
        } else if (line.rfind("stopped: ", 0) == 0) {
            m_said = line.substr(9);
        }
    }
    if (const auto ended = m_child->Ended()) {
        Stopped(m_said.empty() ? "the board's process " + *ended : m_said, now);
    }
}

void BoardProcess::Feed(const std::string& json) {
    if (!m_remainder.empty()) {
        m_remainder.erase(0, m_child->WriteSome(m_remainder));
        if (!m_remainder.empty()) {
            if (json != m_sentJson) ++m_dropped;
            return;
        }
    }
    if (json == m_sentJson) return;
    const std::string frame = BoardFrame(json);
    const size_t taken = m_child->WriteSome(frame);
    if (taken == 0) {
        ++m_dropped;  // full: the next tick sends the board as it is then
        return;
    }
    m_sentJson = json;
    m_remainder = frame.substr(taken);
}

void BoardProcess::Stopped(const std::string& reason, Clock::time_point now) {
    m_child.reset();
    m_serving = false;
    if (now - m_startedAt >= m_settings.steadyAfter) m_pause = m_settings.firstPause;
    m_startAgainAt = now + m_pause;
    Show("web board: stopped: " + reason + "; starting it again in " + Seconds(m_pause));
    m_pause = std::min(m_pause * 2, m_settings.longestPause);
}

void BoardProcess::Show(const std::string& state) {
    if (state == m_state) return;
    m_state = state;
    if (m_display) m_display->ShowWebBoardState(state);
}

}  // namespace ares
