#pragma once

// Running ares-capture-cli as a process of its own against a simulated console: the process,
// the console's bytes written in random chunks, and the row a result must leave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture/AresMessage.h"
#include "platform/PseudoTerminal.h"
#include "support/ConsoleOracle.h"
#include "support/ResultsRows.h"

extern char** environ;

namespace ares::testing {

// A child process, ended with SIGTERM and reaped when the object goes; it runs in the given
// working folder, or in this process's own, its standard output and error going to `output`
// when given.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args,
                          const std::filesystem::path& workingFolder = {},
                          const std::filesystem::path& output = {}) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!workingFolder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        }
        if (!output.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    bool Started() const { return m_pid > 0; }
    // Asks the process to end and returns its exit status (-1 when it did not exit normally).
    int Terminate() {
        ::kill(m_pid, SIGTERM);
        return Wait();
    }
    // Interrupts the process as Ctrl+C does (Wine hands it to a Windows program as such) and
    // returns its exit status.
    int Interrupt() {
        ::kill(m_pid, SIGINT);
        return Wait();
    }

    // Kills the process at once, as a power cut or the task manager would, and reaps it.
    void Kill() {
        ::kill(m_pid, SIGKILL);
        Wait();
    }

    // Waits for the process to exit by itself.
    int Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// The row the capture must store for a result the simulator sent, its fields read apart from
// the capture's own code.
inline StoredRow RowOf(const AresResult& r, const std::string& meet) {
    return StoredRow{meet,
                     StoredTextOf(r.messageType),
                     StoredTextOf(r.kindOfTime),
                     StoredTextOf(r.timeType),
                     NumericValueOf(r.eventText),
                     NumericValueOf(r.heatText),
                     NumericValueOf(r.laneText),
                     NumericValueOf(r.lapText),
                     StoredTextOf(r.laneTime),
                     StoredTextOf(r.position)};
}

// Writes the bytes to the console's end in chunks of random size at random moments, so that
// ticks cut messages anywhere; returns once the capture has read everything and polled once
// more.
inline void SendInRandomChunks(PseudoTerminal& console, const std::string& bytes) {
    std::mt19937 random(7);
    for (size_t at = 0; at < bytes.size();) {
        const size_t size = std::min(bytes.size() - at, size_t(1 + random() % 300));
        ASSERT_EQ(::write(console.Master(), bytes.data() + at, size), ssize_t(size));
        at += size;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 120));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (console.UnreadBytes() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(console.UnreadBytes(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
}

// The data lines of a log joined back into the received stream (the console sends no CR).
inline std::string ReceivedStream(const std::string& log) {
    std::string stream;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every data line ends with CR LF";
        if (end == std::string::npos) break;
        stream.append(log, at, end - at);
        at = end + 2;
    }
    return stream;
}

}  // namespace ares::testing
