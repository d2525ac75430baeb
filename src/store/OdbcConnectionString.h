#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ares {

// An ODBC connection string: "key=value" attributes separated by ';', a value that holds ';'
// or begins with '{' written in braces ("Driver={SQLite3};Database=c:\meet.db"), '}' inside
// braces doubled. Keys compare without regard to case, as the driver manager reads them.

struct OdbcAttribute {
    std::string key;    // as written, blanks around it removed
    std::string value;  // braces removed
};

// The attributes in the order written. Throws StoreError beginning with "what" for text the
// driver manager could not read either: a value in braces that is never closed, an attribute
// without '=' or with an empty key.
std::vector<OdbcAttribute> ParseOdbcConnectionString(std::string_view text, std::string_view what);

// Whether a connection file's text is an ODBC connection string rather than a libpq one: its
// first key is DSN, DRIVER or FILEDSN (in any case), which a libpq string never begins with
// (libpq knows no such keyword). A libpq URI or "host=... dbname=..." is not.
bool BeginsAsOdbcConnectionString(std::string_view text);

// Throws StoreError beginning with "what" for a connection string that cannot be read, that
// names no data source (no DSN, DRIVER or FILEDSN) or that holds a password (PWD, any key
// with PASSWORD in its name such as SSLPASSWORD, in any case, or a password inside psqlODBC's
// pqopt={...}): a connection file can be read by anyone who may start a capture.
void CheckOdbcConnectionString(std::string_view text, std::string_view what);

// The connection string that opens a Microsoft Access file through Access's own ODBC driver.
std::string AccessConnectionString(std::string_view windowsPath);

}  // namespace ares
