#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ares {

// A connection file names the server or data source that holds the results: one libpq
// connection URI or key=value connection string, or one ODBC connection string beginning with
// DSN=, DRIVER= or FILEDSN=, nothing else. It never holds the password: libpq finds
// that itself (the password file named by PGPASSFILE, ~/.pgpass, or the server's own
// authentication such as peer; an ODBC driver from its data source's settings), so the file can be
// read by anyone who may start a capture.

// The connection string of a connection file, blanks and line ends around it removed, checked
// with CheckConnectionString. Throws StoreError naming shownPath when the file cannot be read.
std::string ReadConnectionFile(const std::filesystem::path& host, std::string_view shownPath);

// The ODBC connection string of a connection file, read and trimmed the same way and checked
// with CheckOdbcConnectionString.
std::string ReadOdbcConnectionFile(const std::filesystem::path& host, std::string_view shownPath);

// Writes a new connection file, creating it exclusively so that a file appearing between a
// check and the creation is never overwritten either; removes it again when the write fails.
// Throws StoreError beginning with "what".
void WriteNewConnectionFile(const std::filesystem::path& path, const std::string& content,
                            const std::string& what);

// Throws StoreError beginning with "what" for a connection string libpq cannot read (its own
// reason follows) or one that holds a password.
void CheckConnectionString(std::string_view connectionString, std::string_view what);

}  // namespace ares
