#include "capture/ConsoleFinder.h"

#include <algorithm>
#include <stdexcept>

#include "platform/PortListener.h"

namespace ares {

struct ConsoleFinder::PortState {
    std::unique_ptr<ListenedPort> open;
    std::vector<LineSettings> steps;  // line settings still to come, from `step` on
    size_t step = 0;
    int64_t startedMs = 0;
    std::optional<ConsoleTrafficJudge> judge;
    // The step under way counts as this far done (0 to 1), for the progress.
    double stepDone = 0;
};

ConsoleFinder::ConsoleFinder(std::vector<SerialPortInfo> ports, PortListener& listener,
                             int sessionPort, ConsoleSearchPlan plan)
    : m_listener(listener), m_plan(std::move(plan)) {
    for (SerialPortInfo& port : ports) {
        PortSearch search;
        search.port = std::move(port);
        if (sessionPort > 0 && search.port.comPort == sessionPort) {
            search.finding = PortFinding::LeftAlone;
            search.reason = "this program's capture session has it open";
        }
        m_ports.push_back(std::move(search));
        auto state = std::make_unique<PortState>();
        state->steps = m_plan.firstSettings;
        m_states.push_back(std::move(state));
    }
}

ConsoleFinder::~ConsoleFinder() = default;

void ConsoleFinder::Tick(int64_t nowMs) {
    if (m_stopped) return;
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (m_ports[i].finding != PortFinding::Listening) continue;
        PortState& state = *m_states[i];
        try {
            state.judge->Hear(state.open->Read());
        } catch (const std::exception& failure) {
            m_ports[i].finding = PortFinding::Lost;
            m_ports[i].reason = failure.what();
            Close(i);
            continue;
        }
        const int64_t elapsed = nowMs - state.startedMs;
        state.stepDone = m_plan.listenMs > 0
                             ? std::clamp(static_cast<double>(elapsed) / m_plan.listenMs, 0.0, 1.0)
                             : 1.0;
        if (state.judge->Sure() || elapsed >= m_plan.listenMs) FinishListen(i, nowMs);
    }
    while (true) {
        for (size_t i = 0; i < m_ports.size() && Listening() < m_plan.mostPortsAtOnce; ++i) {
            if (m_ports[i].finding == PortFinding::Waiting) StartListening(i, nowMs);
        }
        const bool busy = std::any_of(m_ports.begin(), m_ports.end(), [](const PortSearch& p) {
            return p.finding == PortFinding::Waiting || p.finding == PortFinding::Listening;
        });
        if (busy || Found() != nullptr || m_otherSpeedsPlanned || !PlanOtherSpeeds()) break;
    }
}

void ConsoleFinder::StartListening(size_t index, int64_t nowMs) {
    PortSearch& search = m_ports[index];
    try {
        m_states[index]->open = m_listener.Open(search.port);
    } catch (const std::exception& refusal) {
        search.finding = PortFinding::Unavailable;
        search.reason = refusal.what();
        return;
    }
    ListenAtNextSetting(index, nowMs);
}

void ConsoleFinder::ListenAtNextSetting(size_t index, int64_t nowMs) {
    PortSearch& search = m_ports[index];
    PortState& state = *m_states[index];
    state.stepDone = 0;
    while (state.step < state.steps.size()) {
        const LineSettings settings = state.steps[state.step++];
        try {
            state.open->Listen(settings);
        } catch (const std::exception& refusal) {
            // A device that cannot take these settings (7 data bits, say) may take the next.
            search.reason = refusal.what();
            continue;
        }
        search.tried.push_back(settings);
        state.judge.emplace(settings);
        state.startedMs = nowMs;
        search.finding = PortFinding::Listening;
        return;
    }
    if (search.tried.empty()) {
        search.finding = PortFinding::Unavailable;
    } else {
        search.finding = search.heard.bytes > 0 ? PortFinding::OtherTraffic : PortFinding::Silent;
        search.reason.clear();
    }
    Close(index);
}

void ConsoleFinder::FinishListen(size_t index, int64_t nowMs) {
    PortSearch& search = m_ports[index];
    PortState& state = *m_states[index];
    const TrafficHeard heard = state.judge->Heard();
    if (const std::optional<LineSettings> console = state.judge->ConsoleSettings()) {
        search.finding = PortFinding::Console;
        search.consoleSettings = console;
        search.heard = heard;
        search.listenedMs = nowMs - state.startedMs;
        search.reason.clear();
        Close(index);
        return;
    }
    search.heard.bytes += heard.bytes;
    search.heard.keepAlives += heard.keepAlives;
    search.heard.results += heard.results;
    search.heard.otherPieces += heard.otherPieces;
    ListenAtNextSetting(index, nowMs);
}

void ConsoleFinder::Close(size_t index) {
    PortState& state = *m_states[index];
    state.open.reset();  // the device gets its settings back
    state.judge.reset();
    state.stepDone = 0;
}

bool ConsoleFinder::PlanOtherSpeeds() {
    m_otherSpeedsPlanned = true;
    bool planned = false;
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (m_ports[i].finding != PortFinding::OtherTraffic) continue;
        PortState& state = *m_states[i];
        state.steps.clear();
        state.step = 0;
        for (const int speed : m_plan.otherSpeeds) {
            for (LineSettings settings : m_plan.firstSettings) {
                settings.baud = speed;
                state.steps.push_back(settings);
            }
        }
        m_ports[i].finding = PortFinding::Waiting;
        planned = true;
    }
    return planned;
}

size_t ConsoleFinder::Listening() const {
    return static_cast<size_t>(std::count_if(m_ports.begin(), m_ports.end(), [](const auto& p) {
        return p.finding == PortFinding::Listening;
    }));
}

void ConsoleFinder::Stop() {
    if (m_stopped) return;
    m_stopped = true;
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (m_ports[i].finding == PortFinding::Waiting ||
            m_ports[i].finding == PortFinding::Listening) {
            m_ports[i].finding = PortFinding::Stopped;
        }
        Close(i);
    }
}

bool ConsoleFinder::Done() const {
    if (m_stopped) return true;
    for (const PortSearch& search : m_ports) {
        if (search.finding == PortFinding::Waiting || search.finding == PortFinding::Listening) {
            return false;
        }
    }
    if (Found() != nullptr || m_otherSpeedsPlanned) return true;
    // The other speeds come next when some port heard something.
    return std::none_of(m_ports.begin(), m_ports.end(),
                        [](const PortSearch& p) { return p.finding == PortFinding::OtherTraffic; });
}

int ConsoleFinder::PercentDone() const {
    if (Done()) return 100;
    double done = 0;
    double planned = 0;
    for (size_t i = 0; i < m_ports.size(); ++i) {
        const PortState& state = *m_states[i];
        switch (m_ports[i].finding) {
            case PortFinding::Waiting:
                planned += static_cast<double>(state.steps.size());
                done += static_cast<double>(state.step);
                break;
            case PortFinding::Listening:
                planned += static_cast<double>(state.steps.size());
                done += static_cast<double>(state.step) - 1 + state.stepDone;
                break;
            case PortFinding::Console:
            case PortFinding::Silent:
            case PortFinding::OtherTraffic:
            case PortFinding::Lost:
                planned += static_cast<double>(state.steps.size());
                done += static_cast<double>(state.steps.size());
                break;
            default:
                break;
        }
    }
    if (planned == 0) return 0;
    return std::clamp(static_cast<int>(done * 100 / planned), 0, 99);
}

const PortSearch* ConsoleFinder::Found() const {
    for (const PortSearch& search : m_ports) {
        if (search.finding == PortFinding::Console) return &search;
    }
    return nullptr;
}

std::optional<LineSettings> ConsoleFinder::ListeningAt(size_t port) const {
    if (port >= m_ports.size() || m_ports[port].finding != PortFinding::Listening) {
        return std::nullopt;
    }
    return m_ports[port].tried.back();
}

}  // namespace ares
