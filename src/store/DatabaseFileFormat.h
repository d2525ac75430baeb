#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace ares {

enum class DatabaseFileFormat {
    Sqlite,  // "SQLite format 3\0" at the start
    Jet,     // Microsoft Access .mdb: "Standard Jet DB" at offset 4
    Ace,     // Microsoft Access .accdb: "Standard ACE DB" at offset 4
    // A small text file naming a PostgreSQL server: a libpq connection URI
    // ("postgresql://..." or "postgres://...") or a key=value connection string
    // ("host=... dbname=..."), blanks and line ends around it allowed.
    PostgresConnectionFile,
    // A small text file naming an ODBC data source: an ODBC connection string that begins
    // with DSN=, DRIVER= or FILEDSN= ("Driver={SQLite3};Database=...", "DSN=meet").
    OdbcConnectionFile,
    Unknown,  // anything else that is not empty
};

// A connection file is at most this long; anything longer is not one.
inline constexpr size_t kConnectionFileMaxBytes = 4096;

// Whether the content of a file would be taken for a connection file: short enough, text,
// and beginning as a connection URI or a key=value string does.
bool IsConnectionFileText(std::string_view bytes);

// Reads the first bytes of a file to tell what kind of database it holds, without opening it
// as one (so nothing is created or changed). Throws StoreError naming shownPath for a file
// that is missing, a folder, unreadable or empty.
DatabaseFileFormat SniffDatabaseFile(const std::filesystem::path& host, std::string_view shownPath);

}  // namespace ares
