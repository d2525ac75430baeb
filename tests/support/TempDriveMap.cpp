#include "support/TempDriveMap.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ares::testing {

TempDriveMap::TempDriveMap() {
    std::string pattern = (fs::temp_directory_path() / "ares-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_dataHome = pattern;
    if (const char* old = std::getenv("XDG_DATA_HOME")) {
        m_hadXdg = true;
        m_previousXdg = old;
    }
    ::setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
    m_drives = std::make_unique<DriveMap>(m_dataHome);
}

TempDriveMap::~TempDriveMap() {
    if (m_hadXdg) {
        ::setenv("XDG_DATA_HOME", m_previousXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ec;
    // Make everything writable again first: some tests take write permission away.
    for (auto it = fs::recursive_directory_iterator(m_dataHome, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_dataHome, ec);
}

fs::path TempDriveMap::WriteFile(const std::string& relative, const std::string& bytes) const {
    const fs::path path = C() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ares::testing
