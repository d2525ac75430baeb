#include "platform/ChildProgram.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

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

// What each pipe holds: the child's input a whole board's frame (at most 64 KB), its output
// more than this side reads at a tick.
constexpr DWORD kInputPipeBytes = 64 * 1024;
constexpr DWORD kOutputPipeBytes = 16 * 1024;
// A pipe in PIPE_NOWAIT mode takes a write that is larger than its free room either whole or
// not at all (Wine), and one larger than its whole buffer never (Windows too): written in
// pieces of this size, it takes as much as it has room for, as a socket does.
constexpr DWORD kWritePiece = 4096;

[[noreturn]] void ThrowLastError(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), WindowsErrors(), what);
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

// An anonymous pipe whose ends are not inherited; the child's end is duplicated for it alone.
struct Pipe {
    WindowsHandle read;
    WindowsHandle write;
};

Pipe MakePipe(DWORD bytes) {
    HANDLE read = nullptr, write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, bytes)) ThrowLastError("CreatePipe");
    return Pipe{WindowsHandle(read), WindowsHandle(write)};
}

// This side's end of a pipe never waits.
void NeverWait(const WindowsHandle& end) {
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    if (!::SetNamedPipeHandleState(end.Get(), &mode, nullptr, nullptr)) {
        ThrowLastError("SetNamedPipeHandleState");
    }
}

// A copy of `handle` that the child inherits; none for a handle this program does not have
// (the desktop program has no standard error).
WindowsHandle Inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        return WindowsHandle();
    }
    return WindowsHandle(copy);
}

// A job whose processes the system ends once its last handle closes: when this program ends,
// crashed or killed included, the child goes with it. None when the system refuses one.
WindowsHandle EndsWithThisProgram() {
    WindowsHandle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job.Valid()) return WindowsHandle();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        return WindowsHandle();
    }
    return job;
}

}  // namespace

ChildProgram::ChildProgram(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
    Pipe input = MakePipe(kInputPipeBytes);
    Pipe output = MakePipe(kOutputPipeBytes);
    NeverWait(input.write);
    NeverWait(output.read);
    // Only these three are inherited: the pipes' ends are made without inheritance, and the
    // child's are copied for it, so that no other child started meanwhile holds them open.
    const WindowsHandle childInput = Inheritable(input.read.Get());
    const WindowsHandle childOutput = Inheritable(output.write.Get());
    const WindowsHandle childError = Inheritable(::GetStdHandle(STD_ERROR_HANDLE));
    if (!childInput.Valid() || !childOutput.Valid()) ThrowLastError("DuplicateHandle");
    input.read.Reset();
    output.write.Reset();

    std::wstring commandLine = Quoted(program.wstring());
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput.Get();
    startup.hStdOutput = childOutput.Get();
    startup.hStdError = childError.Get();
    PROCESS_INFORMATION started{};
    const std::wstring path = program.wstring();
    // Suspended until it is in its job; no console window; Ctrl+C at this program's console
    // is this program's alone.
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr,
                          nullptr, &startup, &started)) {
        ThrowLastError("CreateProcess");
    }
    m_process.Reset(started.hProcess);
    const WindowsHandle thread(started.hThread);
    m_id = static_cast<long>(started.dwProcessId);
    m_job = EndsWithThisProgram();
    // A program that runs in a job of its own which allows no other (Windows 7) starts the
    // child without one: it still ends when its input closes, as the board does.
    if (m_job.Valid() && !::AssignProcessToJobObject(m_job.Get(), m_process.Get())) m_job.Reset();
    if (::ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(m_process.Get(), 1);
        ::SetLastError(error);
        ThrowLastError("ResumeThread");
    }
    m_input = std::move(input.write);
    m_output = std::move(output.read);
}

ChildProgram::~ChildProgram() {
    if (!Ended()) {
        Kill();
        ::WaitForSingleObject(m_process.Get(), 200);
    }
}

size_t ChildProgram::WriteSome(std::string_view bytes) {
    size_t taken = 0;
    while (taken < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(kWritePiece, bytes.size() - taken));
        DWORD written = 0;
        if (!::WriteFile(m_input.Get(), bytes.data() + taken, piece, &written, nullptr)) break;
        taken += written;
        if (written < piece) break;  // full
    }
    return taken;
}

std::string ChildProgram::ReadSome(size_t limit) {
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_output.Get(), nullptr, 0, nullptr, &available, nullptr) ||
            available == 0) {
            break;
        }
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(sizeof buffer, limit - text.size()));
        if (!::ReadFile(m_output.Get(), buffer, want, &got, nullptr) || got == 0) break;
        text.append(buffer, got);
    }
    return text;
}

bool ChildProgram::WaitForOutput(int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_output.Get(), nullptr, 0, nullptr, &available, nullptr)) {
            return true;
        }
        if (available > 0) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Its end is seen at once; its output within 5 ms.
        if (::WaitForSingleObject(m_process.Get(), static_cast<DWORD>(std::min<long long>(
                                                       left.count(), 5))) == WAIT_OBJECT_0) {
            return true;
        }
    }
}

std::optional<std::string> ChildProgram::Ended() {
    if (m_ended) return m_ended;
    if (::WaitForSingleObject(m_process.Get(), 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.Get(), &code);
    // An exception's status (0xC0000005, an access violation) reads as the system writes it.
    if (code >= 0xC0000000u) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        m_ended = std::string("ended with exception ") + hex;
    } else {
        m_ended = "exited with status " + std::to_string(code);
    }
    return m_ended;
}

void ChildProgram::Kill() {
    if (!m_ended) ::TerminateProcess(m_process.Get(), 137);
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
