#include "support/TempFolder.h"

#include <linux/magic.h>
#include <stdlib.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ares::bench {

namespace fs = std::filesystem;

TempFolder::TempFolder(const fs::path& base) {
    fs::create_directories(base);
    std::string pattern = (base / "ares-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("Cannot make a folder under " + base.string() + ": " +
                                 std::strerror(errno));
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

fs::path WorkBase() {
    const char* chosen = std::getenv("ARES_BENCH_DIR");
    if (chosen != nullptr && *chosen != '\0') return fs::absolute(chosen);
    return fs::temp_directory_path();
}

const char* KindOfFileSystem(const fs::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return "unknown";
    return info.f_type == TMPFS_MAGIC ? "tmpfs" : "disk";
}

}  // namespace ares::bench
