#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ares {

// Which file a path names now: the same identity means the same file, even when it was
// renamed; another identity means the path was given another file (moved away and replaced).
struct FileIdentity {
    uint64_t device = 0;  // POSIX st_dev; Windows: the volume's serial number
    uint64_t file = 0;    // POSIX st_ino; Windows: the file index on that volume
    bool operator==(const FileIdentity&) const = default;
};

// Nothing when the path names nothing (or nothing that can be asked). On POSIX the file is
// only looked at (stat), never opened: closing any descriptor of a file would drop this
// process's locks on it, a SQLite connection's among them.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

}  // namespace ares
