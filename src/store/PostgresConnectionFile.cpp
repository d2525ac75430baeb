#include "store/PostgresConnectionFile.h"

#include <libpq-fe.h>

#include <cstring>
#include <memory>

#include "store/ConnectionFile.h"
#include "store/StoreError.h"

namespace ares {
namespace {

struct ConninfoOptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

struct LibpqFree {
    void operator()(char* text) const { PQfreemem(text); }
};

// libpq's messages end with a line end.
std::string WithoutLineEnd(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

void CheckConnectionString(std::string_view connectionString, std::string_view what) {
    const std::string text(connectionString);
    char* rawError = nullptr;
    std::unique_ptr<PQconninfoOption, ConninfoOptionsFree> options(
        PQconninfoParse(text.c_str(), &rawError));
    const std::unique_ptr<char, LibpqFree> error(rawError);
    if (!options) {
        throw StoreError(std::string(what) + ": it is not a connection string libpq can read: " +
                         (error ? WithoutLineEnd(error.get()) : std::string("out of memory")));
    }
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        // password, sslpassword (the client key's): whatever libpq reads a secret from.
        if (std::strstr(option->keyword, "password") != nullptr && option->val != nullptr &&
            option->val[0] != '\0') {
            throw StoreError(std::string(what) +
                             ": it holds a password. The password is never kept in the "
                             "connection file: put it in the password file (PGPASSFILE or "
                             "~/.pgpass) or let the server authenticate the user (peer)");
        }
    }
}

std::string ReadConnectionFile(const std::filesystem::path& host, std::string_view shownPath) {
    std::string what;
    std::string connectionString = ReadConnectionFileText(host, shownPath, what);
    CheckConnectionString(connectionString, what);
    return connectionString;
}

}  // namespace ares
