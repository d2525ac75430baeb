#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ares {

// A connection file names the server or data source that holds the results: one libpq
// connection URI or key=value connection string, or one ODBC connection string beginning with
// DSN=, DRIVER= or FILEDSN=, nothing else. It never holds the password: libpq finds
// that itself (the password file named by PGPASSFILE, ~/.pgpass, or the server's own
// authentication such as peer; an ODBC driver from its data source's settings), so the file can be
// read by anyone who may start a capture.

// The text of a connection file, blanks and line ends around it removed. Sets "what" to the
// beginning of every error text about the file; throws StoreError naming shownPath when the
// file cannot be read or is too long to be one.
std::string ReadConnectionFileText(const std::filesystem::path& host, std::string_view shownPath,
                                   std::string& what);

// The ODBC connection string of a connection file, checked with CheckOdbcConnectionString.
std::string ReadOdbcConnectionFile(const std::filesystem::path& host, std::string_view shownPath);

// Writes a new connection file, creating it exclusively so that a file appearing between a
// check and the creation is never overwritten either; removes it again when the write fails.
// Throws StoreError beginning with "what".
void WriteNewConnectionFile(const std::filesystem::path& path, const std::string& content,
                            const std::string& what);

// init-db's last steps for a server or data source: writes the connection string to a new
// connection file, then runs createTables; the file is removed again when that fails.
void WriteConnectionFileAndCreate(const std::filesystem::path& path,
                                  const std::string& connectionString, const std::string& what,
                                  const std::function<void()>& createTables);

}  // namespace ares
