#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace ares::bench {

// A control for measurements that wait on the clock: a thread that sleeps to fixed deadlines
// every 10 ms and records how late the system wakes it, together with the CPU time the host
// took from this machine's virtual CPUs (steal time) over the same span. Lateness seen here
// comes from the machine, not from the program being measured.
class WakeupWatch {
public:
    WakeupWatch();
    ~WakeupWatch();
    WakeupWatch(const WakeupWatch&) = delete;
    WakeupWatch& operator=(const WakeupWatch&) = delete;

    // Stops the thread; the figures below are final afterwards.
    void Stop();
    double WorstLateMs() const { return m_worstLateUs.load() / 1e3; }
    // Wake-ups more than 20 ms late.
    int64_t LateWakeups() const { return m_lateWakeups.load(); }
    // Steal time summed over every CPU, in milliseconds; negative when /proc/stat has none.
    double StolenMs() const { return m_stolenMs; }

private:
    void Run();

    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_worstLateUs{0};
    std::atomic<int64_t> m_lateWakeups{0};
    double m_stealStartMs = -1;
    double m_stolenMs = -1;
    std::thread m_thread;
};

}  // namespace ares::bench
