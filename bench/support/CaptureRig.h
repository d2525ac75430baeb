#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveMap.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace ares::bench {

// A data home of its own (drive c: with a new results database) for one run of the command
// line program, and the children that capture into it or play a meet onto one of its COM
// ports.
class CaptureRig {
public:
    // The COM port the console is linked to.
    static constexpr int kPort = 5;

    CaptureRig();

    const DriveMap& Drives() const { return m_drives; }
    const std::filesystem::path& Database() const { return m_database; }
    // The online session's communications log, c:\tmp\ares.log.
    std::filesystem::path OnlineLog() const;
    // What the capture said in its boxes (stderr); its last line for an error text.
    std::string LastBox() const;

    // "ares-capture-cli capture" on kPort, answering Yes to the log and to storing, for the
    // given number of seconds.
    ChildOptions Capture(std::chrono::seconds length) const;
    // The simulator playing these console bytes without a pause between races, as a saved
    // log of them: the line at its full rate times the speed (0: as fast as it is read).
    ChildOptions SimulateWithoutPauses(const std::string& bytes, int port = kPort,
                                       double speed = 1) const;
    // The same for a communications log already written.
    ChildOptions SimulateLog(const std::filesystem::path& log, int port = kPort,
                             double speed = 1) const;
    // The size of the results database's main file, in KiB.
    double DatabaseKiB() const;

private:
    TempFolder m_folder;
    std::filesystem::path m_dataHome;
    DriveMap m_drives;
    std::filesystem::path m_database;
};

// Starts the simulator and waits until its pseudo-terminal is linked as the COM port (it
// prints the device path once the link is made). Throws std::runtime_error when it does not
// come up within ten seconds.
std::unique_ptr<ChildProcess> StartSimulator(const ChildOptions& options);

// Counts the messages that have reached a communications log: every message ends with EOT,
// and the log holds the bytes as received. Reads only what was added since the last call.
class LoggedMessages {
public:
    explicit LoggedMessages(std::filesystem::path log) : m_log(std::move(log)) {}
    size_t Count();

private:
    std::filesystem::path m_log;
    size_t m_readTo = 0;
    size_t m_messages = 0;
};

// Least-squares slope of y over x; 0 with fewer than two distinct x.
double Slope(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace ares::bench
