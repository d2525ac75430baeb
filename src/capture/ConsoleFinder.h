#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/ConsoleTrafficJudge.h"
#include "platform/LineSettings.h"
#include "platform/SerialPortList.h"

namespace ares {

class ListenedPort;
class PortListener;

// How the search listens.
struct ConsoleSearchPlan {
    // How long each line setting is listened to: keep-alives come about once a second.
    int64_t listenMs = 3000;
    // Listened to on every port, in this order.
    std::vector<LineSettings> firstSettings = {
        {9600, Parity::None, 8, 1}, {9600, Parity::Even, 7, 1}, {9600, Parity::None, 7, 1}};
    // When no port carried the console at the first settings: these speeds, each with the
    // parity, data bits and stop bits of every first setting, on the ports that heard
    // something (a silent line stays silent at every speed).
    std::vector<int> otherSpeeds = {19200, 4800, 38400, 2400, 57600, 1200, 115200};
    // Ports listened to at once; the others wait for a free place.
    size_t mostPortsAtOnce = 16;
};

// Where the search of one port stands, or how it ended.
enum class PortFinding {
    Waiting,       // not opened yet
    Listening,     // open, a line setting being listened to
    Console,       // the console is on it
    Silent,        // nothing arrived at any setting
    OtherTraffic,  // bytes arrived, but no console message at any setting
    Unavailable,   // it could not be opened or listened to (reason)
    LeftAlone,     // this program's own capture session has it (reason)
    Lost,          // the device went away while it was listened to (reason)
    Stopped,       // the search was stopped before it was done
};

struct PortSearch {
    SerialPortInfo port;
    PortFinding finding = PortFinding::Waiting;
    std::string reason;
    // The console's line settings (Console only).
    std::optional<LineSettings> consoleSettings;
    // Console: what the listen that found it heard. Otherwise: all listens together.
    TrafficHeard heard;
    // The line settings listened to so far, in order.
    std::vector<LineSettings> tried;
    // The ms the listen that found the console lasted.
    int64_t listenedMs = 0;
};

// Looks for the ARES console on the serial ports of this machine: listens on several ports at
// once, at each line setting of the plan for a few seconds (less once the console's messages
// leave no doubt), and names the port and settings that carry the console's traffic. Nothing
// is written to any port; a port this program's own session has open is not touched.
//
// Driven by ticks: each Tick reads what waits on the open ports and moves the search on; it
// never waits, so a window's event loop stays free. The clock is the caller's (milliseconds,
// any origin). All calls come from one thread.
class ConsoleFinder {
public:
    // sessionPort is the COM port this program's capture session has open, 0 for none.
    ConsoleFinder(std::vector<SerialPortInfo> ports, PortListener& listener, int sessionPort,
                  ConsoleSearchPlan plan = {});
    ~ConsoleFinder();
    ConsoleFinder(const ConsoleFinder&) = delete;
    ConsoleFinder& operator=(const ConsoleFinder&) = delete;

    void Tick(int64_t nowMs);
    // Ends the search at once; the ports are closed and those not done are Stopped.
    void Stop();
    bool Done() const;
    // How far the search has come, 0 to 100.
    int PercentDone() const;

    const std::vector<PortSearch>& Ports() const { return m_ports; }
    // The first port, in the order listed, that carries the console; null when none does.
    const PortSearch* Found() const;
    // The line settings being listened to on a port that is Listening.
    std::optional<LineSettings> ListeningAt(size_t port) const;

private:
    struct PortState;

    void StartListening(size_t index, int64_t nowMs);
    void ListenAtNextSetting(size_t index, int64_t nowMs);
    void FinishListen(size_t index, int64_t nowMs);
    void Close(size_t index);
    // After the first settings found no console: the other speeds on the ports that heard
    // something. False when there is no such port.
    bool PlanOtherSpeeds();
    size_t Listening() const;

    std::vector<PortSearch> m_ports;
    std::vector<std::unique_ptr<PortState>> m_states;
    PortListener& m_listener;
    ConsoleSearchPlan m_plan;
    bool m_otherSpeedsPlanned = false;
    bool m_stopped = false;
};

}  // namespace ares
