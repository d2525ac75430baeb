#include "platform/ChildProgram.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WindowsErrorText.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#ifndef _WIN32
extern "C" char** environ;
#endif

namespace ares {

#ifdef _WIN32

namespace {

class WindowsErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int code) const override {
        return WindowsErrorText(static_cast<uint32_t>(code));
    }
};

[[noreturn]] void ThrowLastError(const char* what) {
    static const WindowsErrorCategory category;
    throw std::system_error(static_cast<int>(::GetLastError()), category, what);
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          size);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back: quoted, backslashes
// before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

}  // namespace

ChildProgram::ChildProgram(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    HANDLE input = nullptr, output = nullptr;
    if (!::CreatePipe(&childInput, &input, &inherit, 0)) ThrowLastError("CreatePipe");
    if (!::CreatePipe(&output, &childOutput, &inherit, 0)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(childInput);
        ::CloseHandle(input);
        ::SetLastError(error);
        ThrowLastError("CreatePipe");
    }
    // This side's ends stay here and never wait.
    ::SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    DWORD noWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    ::SetNamedPipeHandleState(input, &noWait, nullptr, nullptr);
    ::SetNamedPipeHandleState(output, &noWait, nullptr, nullptr);

    std::wstring commandLine = Quoted(program.wstring());
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    const std::wstring path = program.wstring();
    const BOOL ok = ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                     CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                                     &startup, &started);
    const DWORD error = ::GetLastError();
    ::CloseHandle(childInput);
    ::CloseHandle(childOutput);
    if (!ok) {
        ::CloseHandle(input);
        ::CloseHandle(output);
        ::SetLastError(error);
        ThrowLastError("CreateProcess");
    }
    ::CloseHandle(started.hThread);
    m_process = started.hProcess;
    m_id = static_cast<long>(started.dwProcessId);
    m_input = input;
    m_output = output;
}

ChildProgram::~ChildProgram() {
    if (!Ended()) {
        Kill();
        ::WaitForSingleObject(m_process, 200);
    }
    ::CloseHandle(m_input);
    ::CloseHandle(m_output);
    ::CloseHandle(m_process);
}

size_t ChildProgram::WriteSome(std::string_view bytes) {
    DWORD written = 0;
    const DWORD want = bytes.size() > 65536 ? 65536 : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(m_input, bytes.data(), want, &written, nullptr)) return 0;
    return written;
}

std::string ChildProgram::ReadSome(size_t limit) {
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr) ||
            available == 0) {
            break;
        }
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(sizeof buffer, limit - text.size()));
        if (!::ReadFile(m_output, buffer, want, &got, nullptr) || got == 0) break;
        text.append(buffer, got);
    }
    return text;
}

bool ChildProgram::WaitForOutput(int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr)) return true;
        if (available > 0 || ::WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::optional<std::string> ChildProgram::Ended() {
    if (m_ended) return m_ended;
    if (::WaitForSingleObject(m_process, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(m_process, &code);
    m_ended = "exited with status " + std::to_string(code);
    return m_ended;
}

void ChildProgram::Kill() {
    if (!m_ended) ::TerminateProcess(m_process, 137);
}

long ChildProgram::Id() const {
    return m_id;
}

std::filesystem::path ProgramBesideThisOne(std::string_view name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size < path.size()) {
            path.resize(size);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::filesystem::path beside = std::filesystem::path(path).parent_path();
    beside /= std::string(name) + ".exe";
    return beside;
}

#else

namespace {

[[noreturn]] void ThrowErrno(int error, const char* what) {
    throw std::system_error(error, std::system_category(), what);
}

// Spawn settings: a process group of its own, no signal blocked or ignored.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawnattr_init(&m_attributes);
        posix_spawn_file_actions_init(&m_actions);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        posix_spawnattr_setpgroup(&m_attributes, 0);
        posix_spawnattr_setflags(
            &m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attributes);
    }
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

std::string HowItEnded(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        return "ended by signal " + std::to_string(signal) +
               (name != nullptr ? std::string(" (") + name + ")" : std::string());
    }
    return "ended";
}

}  // namespace

ChildProgram::ChildProgram(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        ThrowErrno(errno, "socketpair");
    }
    SpawnSettings settings;
    // The child's end becomes its standard input and output (dup2 clears close-on-exec).
    posix_spawn_file_actions_adddup2(&settings.m_actions, ends[1], 0);
    posix_spawn_file_actions_adddup2(&settings.m_actions, ends[1], 1);
    std::string path = program.string();
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.c_str(), &settings.m_actions, &settings.m_attributes,
                                    argv.data(), environ);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        ThrowErrno(error, "posix_spawn");
    }
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    m_socket = ends[0];
    m_id = pid;
}

ChildProgram::~ChildProgram() {
    if (!Ended()) {
        Kill();
        // A killed process is gone within moments; one that is not (stuck in the kernel) is
        // left to the system rather than holding up this program.
        for (int i = 0; i < 100 && !Ended(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ::close(m_socket);
}

size_t ChildProgram::WriteSome(std::string_view bytes) {
    for (;;) {
        const ssize_t sent =
            ::send(m_socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<size_t>(sent);
        if (errno != EINTR) return 0;
    }
}

std::string ChildProgram::ReadSome(size_t limit) {
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        const ssize_t got =
            ::recv(m_socket, buffer, std::min(sizeof buffer, limit - text.size()), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

bool ChildProgram::WaitForOutput(int milliseconds) {
    pollfd watched{m_socket, POLLIN, 0};
    const int ready = ::poll(&watched, 1, milliseconds);
    return ready > 0;
}

std::optional<std::string> ChildProgram::Ended() {
    if (m_ended) return m_ended;
    int status = 0;
    const pid_t reaped = ::waitpid(static_cast<pid_t>(m_id), &status, WNOHANG);
    if (reaped == static_cast<pid_t>(m_id)) {
        m_ended = HowItEnded(status);
    } else if (reaped < 0 && errno == ECHILD) {
        m_ended = "ended";  // reaped elsewhere
    }
    return m_ended;
}

void ChildProgram::Kill() {
    if (!m_ended) ::kill(static_cast<pid_t>(m_id), SIGKILL);
}

long ChildProgram::Id() const {
    return m_id;
}

std::filesystem::path ProgramBesideThisOne(std::string_view name) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : self.parent_path()) / std::string(name);
}

#endif

}  // namespace ares
