#pragma once

#include <filesystem>
#include <string_view>

namespace ares {

enum class DatabaseFileFormat {
    Sqlite,   // "SQLite format 3\0" at the start
    Jet,      // Microsoft Access .mdb: "Standard Jet DB" at offset 4
    Ace,      // Microsoft Access .accdb: "Standard ACE DB" at offset 4
    Unknown,  // anything else that is not empty
};

// Reads the first bytes of a file to tell what kind of database it holds, without opening it
// as one (so nothing is created or changed). Throws StoreError naming shownPath for a file
// that is missing, a folder, unreadable or empty.
DatabaseFileFormat SniffDatabaseFile(const std::filesystem::path& host, std::string_view shownPath);

}  // namespace ares
