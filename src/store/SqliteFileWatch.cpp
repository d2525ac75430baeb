#include "store/SqliteFileWatch.h"

#include <sys/stat.h>

#include "platform/DriveMap.h"
#include "store/StoreError.h"

namespace ares {

SqliteFileWatch::SqliteFileWatch(std::filesystem::path host, std::string shownPath)
    : m_host(std::move(host)), m_shownPath(std::move(shownPath)) {
    struct stat opened {};
    if (::stat(m_host.c_str(), &opened) == 0) {
        m_identity = {static_cast<uint64_t>(opened.st_dev), static_cast<uint64_t>(opened.st_ino)};
    }
}

void SqliteFileWatch::EndGroup(bool check) {
    const bool wrote = m_group && m_group->wrote;
    m_group.reset();
    if (check && wrote) Check();
}

void SqliteFileWatch::Check() const {
    if (!m_identity) return;
    struct stat now {};
    if (::stat(m_host.c_str(), &now) != 0 ||
        std::pair{static_cast<uint64_t>(now.st_dev), static_cast<uint64_t>(now.st_ino)} !=
            *m_identity) {
        throw StoreError("The results database " + DescribePath(m_shownPath, m_host) +
                         " has been removed, moved or replaced since it was opened, so the "
                         "times written to it now would be lost");
    }
}

}  // namespace ares
