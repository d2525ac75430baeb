#include "FaultTools.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace ares::testing {

namespace fs = std::filesystem;

std::string IntegrityCheck(const fs::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return "cannot open: " + why;
    }
    std::string answer;
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK) {
        while (sqlite3_step(check) == SQLITE_ROW) {
            if (!answer.empty()) answer += "\n";
            answer += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        }
    } else {
        answer = std::string("cannot check: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(check);
    sqlite3_close(db);
    return answer;
}

std::string SqliteShell(const fs::path& database, const std::string& sql) {
    const std::string command = "sqlite3 -batch '" + database.string() + "' '" + sql + "'";
    FILE* shell = ::popen(command.c_str(), "r");
    if (shell == nullptr) throw std::runtime_error("cannot start the sqlite3 shell");
    std::string output;
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, shell)) > 0) output.append(buffer, got);
    if (::pclose(shell) != 0) throw std::runtime_error("the sqlite3 shell failed: " + output);
    return output;
}

ExclusiveLockHolder::ExclusiveLockHolder(const fs::path& database) {
    int toShell[2];
    int fromShell[2];
    if (::pipe2(toShell, O_CLOEXEC) != 0 || ::pipe2(fromShell, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes for the sqlite3 shell");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toShell[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromShell[1], STDOUT_FILENO);
    std::string program = "sqlite3";
    std::string batch = "-batch";
    std::string file = database.string();
    char* argv[] = {program.data(), batch.data(), file.data(), nullptr};
    const int spawned = ::posix_spawnp(&m_pid, "sqlite3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toShell[0]);
    ::close(fromShell[1]);
    m_toShell = toShell[1];
    m_fromShell = fromShell[0];
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start the sqlite3 shell");
    }
    const std::string commands = "BEGIN EXCLUSIVE;\nSELECT 'held';\n";
    if (::write(m_toShell, commands.data(), commands.size()) != ssize_t(commands.size())) {
        throw std::runtime_error("cannot talk to the sqlite3 shell");
    }
    // The shell answers only once it holds the lock.
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answer.find("held\n") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the sqlite3 shell did not take the lock: " + answer);
        }
        pollfd readable{m_fromShell, POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t got = ::read(m_fromShell, buffer, sizeof buffer);
        if (got <= 0) throw std::runtime_error("the sqlite3 shell ended: " + answer);
        answer.append(buffer, static_cast<size_t>(got));
    }
}

ExclusiveLockHolder::~ExclusiveLockHolder() {
    // End of input: the shell rolls its transaction back and leaves.
    if (m_toShell >= 0) ::close(m_toShell);
    if (m_fromShell >= 0) ::close(m_fromShell);
    if (m_pid > 0) {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_previous);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &m_previousAction);
    const rlimit lowered{bytes, m_previous.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
        throw std::runtime_error("cannot lower the file size limit");
    }
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_previous);
    ::sigaction(SIGXFSZ, &m_previousAction, nullptr);
}

namespace {

bool SetImmutable(const fs::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

bool ImmutableFiles::Set(const fs::path& path) {
    if (!SetImmutable(path, true)) return false;
    m_set.push_back(path);
    return true;
}

void ImmutableFiles::ClearAll() {
    for (const fs::path& path : m_set) SetImmutable(path, false);
    m_set.clear();
}

ImmutableFiles::~ImmutableFiles() {
    ClearAll();
}

namespace {

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this processor"
#endif

// The calls that write to an open file or change its size.
constexpr int kWritingCalls[] = {SYS_write,    SYS_pwrite64,  SYS_writev,   SYS_pwritev,
                                 SYS_pwritev2, SYS_ftruncate, SYS_fallocate};

// The descriptors this process has open on these paths.
std::vector<int> DescriptorsOpenOn(const std::vector<fs::path>& files) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (ec) continue;
        for (const fs::path& file : files) {
            if (target == fs::weakly_canonical(file)) {
                found.push_back(std::stoi(entry.path().filename().string()));
            }
        }
    }
    return found;
}

}  // namespace

void RefuseWritesAsAReadOnlyFileSystem(const std::vector<fs::path>& files) {
    const std::vector<int> descriptors = DescriptorsOpenOn(files);
    if (descriptors.empty()) throw std::runtime_error("none of the files is open");

    // Another architecture's calls pass; a writing call on one of the descriptors gets EROFS.
    std::vector<sock_filter> program;
    const auto load = [&](uint32_t offset) {
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
    };
    const auto ret = [&](uint32_t action) { program.push_back(BPF_STMT(BPF_RET | BPF_K, action)); };
    load(offsetof(seccomp_data, arch));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
    ret(SECCOMP_RET_ALLOW);
    load(offsetof(seccomp_data, nr));
    const size_t callCount = std::size(kWritingCalls);
    for (size_t i = 0; i < callCount; ++i) {
        // On a match, go to the descriptor checks past the remaining call checks and the ALLOW.
        const auto skip = static_cast<uint8_t>(callCount - i);
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(kWritingCalls[i]), skip, 0));
    }
    ret(SECCOMP_RET_ALLOW);
    // The descriptor is the low half of the first argument (the processors above are
    // little-endian).
    load(offsetof(seccomp_data, args[0]));
    for (size_t i = 0; i < descriptors.size(); ++i) {
        const auto skip = static_cast<uint8_t>(descriptors.size() - i);
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(descriptors[i]), skip, 0));
    }
    ret(SECCOMP_RET_ALLOW);
    ret(SECCOMP_RET_ERRNO | (EROFS & SECCOMP_RET_DATA));

    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        throw std::runtime_error(std::string("the kernel refused the seccomp filter: ") +
                                 std::strerror(errno));
    }
}

}  // namespace ares::testing
