#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ares::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (changes.count(name) == 0) result.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty()) result.push_back(name + "=" + value);
    }
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Owns posix_spawn's file actions for the length of the start.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

void Redirect(FileActions& actions, int fd, const ChildOutput& output, int pipeWriteEnd) {
    switch (output.kind) {
        case ChildOutput::Kind::Inherit:
            break;
        case ChildOutput::Kind::Null:
            posix_spawn_file_actions_addopen(actions.Get(), fd, "/dev/null", O_WRONLY, 0);
            break;
        case ChildOutput::Kind::File:
            posix_spawn_file_actions_addopen(actions.Get(), fd, output.file.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case ChildOutput::Kind::Pipe:
            posix_spawn_file_actions_adddup2(actions.Get(), pipeWriteEnd, fd);
            break;
    }
}

}  // namespace

bool ChildExit::ExitedWith(int code) const {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

double ChildExit::CpuSeconds() const {
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ChildProcess::ChildProcess(const ChildOptions& options) {
    if (options.argv.empty()) throw std::runtime_error("ChildProcess: no program given");
    if (options.err.kind == ChildOutput::Kind::Pipe) {
        throw std::runtime_error("ChildProcess: only the standard output can be piped");
    }
    int pipeEnds[2] = {-1, -1};
    if (options.out.kind == ChildOutput::Kind::Pipe && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("Cannot make a pipe: ") + std::strerror(errno));
    }
    FileActions actions;
    Redirect(actions, STDOUT_FILENO, options.out, pipeEnds[1]);
    Redirect(actions, STDERR_FILENO, options.err, pipeEnds[1]);

    std::vector<std::string> argv = options.argv;
    std::vector<std::string> environment = EnvironmentWith(options.environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> environmentPointers = Pointers(environment);

    m_started = Clock::now();
    // A program named without a folder is looked up on PATH.
    const int error = ::posix_spawnp(&m_pid, argv[0].c_str(), actions.Get(), nullptr,
                                     argvPointers.data(), environmentPointers.data());
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    if (error != 0) {
        if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
        throw std::runtime_error("Cannot start " + argv[0] + ": " + std::strerror(error));
    }
    m_outPipe = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
    if (Running()) {
        ::kill(m_pid, SIGKILL);
        Reap(true);
    }
    if (m_outPipe >= 0) ::close(m_outPipe);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    if (m_outPipe < 0) throw std::runtime_error("ChildProcess: the standard output is not piped");
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const size_t end = m_outBuffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_outBuffer.substr(0, end);
            m_outBuffer.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{m_outPipe, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(m_outPipe, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        m_outBuffer.append(buffer, static_cast<size_t>(got));
    }
}

void ChildProcess::Signal(int signal) {
    if (Running()) ::kill(m_pid, signal);
}

std::optional<ChildExit> ChildProcess::Reap(bool block) {
    if (m_exit) return m_exit;
    ChildExit exit;
    pid_t done;
    do {
        done = ::wait4(m_pid, &exit.status, block ? 0 : WNOHANG, &exit.usage);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return std::nullopt;
    if (done < 0) throw std::runtime_error(std::string("wait4 failed: ") + std::strerror(errno));
    exit.seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    m_exit = exit;
    return m_exit;
}

ChildExit ChildProcess::Wait() {
    return *Reap(true);
}

std::optional<ChildExit> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (auto exit = Reap(false)) return exit;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<double> CpuSecondsSoFar(pid_t pid) {
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    std::optional<double> total;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long nanoseconds = 0;
        if (schedstat >> nanoseconds) total = total.value_or(0) + nanoseconds / 1e9;
    }
    return total;
}

std::optional<long> StatusValue(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return std::nullopt;
}

}  // namespace ares::bench
