#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ares::bench {

// Where a child's standard output or error goes.
struct ChildOutput {
    enum class Kind { Null, Inherit, Pipe, File };
    Kind kind = Kind::Null;
    std::filesystem::path file;  // for Kind::File

    static ChildOutput Null() { return {}; }
    static ChildOutput Inherit() { return {Kind::Inherit, {}}; }
    static ChildOutput Pipe() { return {Kind::Pipe, {}}; }
    static ChildOutput ToFile(std::filesystem::path path) { return {Kind::File, std::move(path)}; }
};

struct ChildOptions {
    std::vector<std::string> argv;  // argv[0] is the program: a path, or a name on PATH
    // Set (or, with an empty value, removed) in a copy of this process's environment.
    std::map<std::string, std::string> environment;
    ChildOutput out;
    ChildOutput err;
};

// How a child ended, with the operating system's accounting of what it used.
struct ChildExit {
    int status = 0;      // as waitpid gives it
    rusage usage{};      // the child's own CPU time, peak resident size, switches
    double seconds = 0;  // from just before the start to the reaping

    bool ExitedWith(int code) const;
    // User plus system CPU time, in seconds.
    double CpuSeconds() const;
};

// A program run as a child for one measurement. A child still running when the object goes
// is killed and reaped, so no measurement leaves processes behind.
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const ChildOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    std::chrono::steady_clock::time_point Started() const { return m_started; }

    // The next line of a piped standard output, waiting at most timeout; nothing at its end
    // or when the time is up.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

    void Signal(int signal);
    // Waits for the end.
    ChildExit Wait();
    // Waits at most timeout; nothing when the child is still running then.
    std::optional<ChildExit> WaitFor(std::chrono::milliseconds timeout);
    bool Running() const { return !m_exit.has_value(); }

private:
    std::optional<ChildExit> Reap(bool block);

    pid_t m_pid = -1;
    int m_outPipe = -1;
    std::string m_outBuffer;
    std::chrono::steady_clock::time_point m_started;
    std::optional<ChildExit> m_exit;
};

// CPU time the process has used so far, in seconds: the scheduler's own account of every
// thread (/proc/<pid>/task/*/schedstat, in nanoseconds). Nothing when it cannot be read.
std::optional<double> CpuSecondsSoFar(pid_t pid);

// A number field of /proc/<pid>/status (VmRSS and VmHWM in KiB, voluntary_ctxt_switches);
// nothing when it cannot be read.
std::optional<long> StatusValue(pid_t pid, const std::string& field);

}  // namespace ares::bench
