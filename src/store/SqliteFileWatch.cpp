#include "store/SqliteFileWatch.h"

#include "platform/DriveMap.h"
#include "platform/FileIdentity.h"
#include "store/StoreError.h"

namespace ares {

SqliteFileWatch::SqliteFileWatch(std::filesystem::path host, std::string shownPath)
    : m_host(std::move(host)), m_shownPath(std::move(shownPath)), m_identity(IdentityOf(m_host)) {}

void SqliteFileWatch::EndGroup(bool check) {
    const bool wrote = m_group && m_group->wrote;
    m_group.reset();
    if (check && wrote) Check();
}

void SqliteFileWatch::Check() const {
    if (!m_identity) return;
    if (IdentityOf(m_host) != m_identity) {
        throw StoreError("The results database " + DescribePath(m_shownPath, m_host) +
                         " has been removed, moved or replaced since it was opened, so the "
                         "times written to it now would be lost");
    }
}

}  // namespace ares
