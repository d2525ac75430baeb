#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileIdentity.h"

namespace ares {

// The results database's file as it was opened. A SQLite file that is removed, moved or
// replaced while open takes every time written to it afterwards with it, without a word from
// SQLite; so every write is checked against the file's identity (device and inode) at its
// path (see IdentityOf: the file is never opened for it).
//
// A write is checked before and after it. Writes grouped together (the rows of one replayed
// log line, many thousands a second) are checked before the group's first write and after
// its end instead.
class SqliteFileWatch {
public:
    // Takes the identity of the file now; a file that cannot be looked at is not watched.
    SqliteFileWatch(std::filesystem::path host, std::string shownPath);

    template <typename Write>
    void Guard(Write&& write) {
        if (m_group) {
            if (!m_group->checked) Check();
            m_group->checked = true;
            write();
            m_group->wrote = true;
            return;
        }
        // Before, so that nothing goes to a file that is no longer the database; after, for a
        // file taken away while the write ran.
        Check();
        write();
        Check();
    }

    void BeginGroup() { m_group = Group{}; }
    // Ends the group; with `check`, looks at the file once more when the group wrote.
    void EndGroup(bool check);

    // Throws StoreError when the file at the path is no longer the one opened.
    void Check() const;

private:
    struct Group {
        bool checked = false;
        bool wrote = false;
    };

    std::filesystem::path m_host;
    std::string m_shownPath;
    std::optional<FileIdentity> m_identity;
    std::optional<Group> m_group;
};

}  // namespace ares
