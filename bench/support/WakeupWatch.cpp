#include "support/WakeupWatch.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ares::bench {
namespace {

// The steal column of the "cpu" line of /proc/stat, in milliseconds.
double StealMs() {
    std::ifstream stat("/proc/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    std::istringstream fields(line);
    std::string name;
    long long value = 0;
    fields >> name;
    for (int column = 1; column <= 8; ++column) {
        if (!(fields >> value)) return -1;
    }
    return static_cast<double>(value) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int64_t Microseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

WakeupWatch::WakeupWatch() : m_stealStartMs(StealMs()), m_thread([this] { Run(); }) {}

WakeupWatch::~WakeupWatch() {
    Stop();
}

void WakeupWatch::Stop() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    m_thread.join();
    const double stealEnd = StealMs();
    if (m_stealStartMs >= 0 && stealEnd >= 0) m_stolenMs = stealEnd - m_stealStartMs;
}

void WakeupWatch::Run() {
    constexpr long kPeriodNs = 10'000'000;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (!m_stop) {
        deadline.tv_nsec += kPeriodNs;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_nsec -= 1'000'000'000;
            ++deadline.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t lateUs = Microseconds(now) - Microseconds(deadline);
        if (lateUs > m_worstLateUs) m_worstLateUs = lateUs;
        if (lateUs > 20'000) ++m_lateWakeups;
        // After a long stall the deadlines start again from now rather than catching up.
        if (lateUs > kPeriodNs / 1000) deadline = now;
    }
}

}  // namespace ares::bench
