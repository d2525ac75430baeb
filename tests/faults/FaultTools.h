#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace ares::testing {

// What SQLite's integrity check says of a database file: "ok" when it is sound.
std::string IntegrityCheck(const std::filesystem::path& database);

// What the sqlite3 shell, another program, prints for one SQL statement on the database.
std::string SqliteShell(const std::filesystem::path& database, const std::string& sql);

// Another program holding the database's write lock: the sqlite3 shell, in a transaction
// begun with BEGIN EXCLUSIVE, until the object goes.
class ExclusiveLockHolder {
public:
    explicit ExclusiveLockHolder(const std::filesystem::path& database);
    ~ExclusiveLockHolder();
    ExclusiveLockHolder(const ExclusiveLockHolder&) = delete;
    ExclusiveLockHolder& operator=(const ExclusiveLockHolder&) = delete;

private:
    pid_t m_pid = -1;
    int m_toShell = -1;
    int m_fromShell = -1;
};

// The largest file this process may write, lowered to `bytes` until the object goes: a disk
// that is full as far as each file is concerned. SIGXFSZ is ignored meanwhile, so a write
// beyond the limit fails with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    struct sigaction m_previousAction {};
};

// Files and folders made immutable (nothing may write to them, not even root) until the
// object goes. Needs a file system with the attribute and the privilege to set it; Set says
// whether it could, so that a test can be skipped where it cannot.
class ImmutableFiles {
public:
    ImmutableFiles() = default;
    ~ImmutableFiles();
    ImmutableFiles(const ImmutableFiles&) = delete;
    ImmutableFiles& operator=(const ImmutableFiles&) = delete;

    bool Set(const std::filesystem::path& path);
    void ClearAll();

private:
    std::vector<std::filesystem::path> m_set;
};

// From now on this process's writes to the files it has open at these paths fail as a file
// system mounted read-only fails them (EROFS), whatever the user's rights; files opened later
// are not touched. A seccomp filter, which cannot be taken back: only for a child process
// (RunInChild). Throws std::runtime_error when the kernel refuses the filter or none of the
// files is open.
void RefuseWritesAsAReadOnlyFileSystem(const std::vector<std::filesystem::path>& files);

}  // namespace ares::testing
