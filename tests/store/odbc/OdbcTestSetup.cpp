#include "OdbcTestSetup.h"

#include <libpq-fe.h>
#include <odbcinst.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace ares::testing {

void UseTestOdbcSetup() {
    ::setenv("ODBCSYSINI", OdbcTestFolder().c_str(), 1);
    ::setenv("ODBCINI", (OdbcTestFolder() / "odbc.ini").c_str(), 1);
    // Keeps the installer library loaded for the life of the process: the driver manager
    // loads it to read a data source's settings and unloads it with its settings cache still
    // allocated, which LeakSanitizer would then report as a leak of unknown origin.
    UWORD mode = 0;
    SQLGetConfigMode(&mode);
}

std::filesystem::path OdbcTestFolder() {
    return ARES_TEST_ODBC_DIR;
}

std::string SqliteOdbcConnectionString(const std::filesystem::path& file) {
    return "Driver={SQLite3};Database=" + file.string();
}

std::string PostgresOdbcConnectionString(const std::string& libpqConnectionString) {
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(libpqConnectionString.c_str(), &error), &PQconninfoFree);
    if (!options) {
        const std::string reason = error != nullptr ? error : "out of memory";
        PQfreemem(error);
        throw std::runtime_error("not a libpq connection string: " + reason);
    }
    std::map<std::string, std::string> set;
    for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
        if (o->val != nullptr && o->val[0] != '\0') set[o->keyword] = o->val;
    }
    std::string odbc = "Driver={PostgreSQL Unicode}";
    for (const auto& [libpq, key] : std::map<std::string, std::string>{{"host", "Server"},
                                                                       {"port", "Port"},
                                                                       {"dbname", "Database"},
                                                                       {"user", "UID"},
                                                                       {"sslmode", "SSLmode"}}) {
        if (set.count(libpq) != 0) odbc += ";" + key + "=" + set[libpq];
    }
    // Settings psqlODBC has no key of its own for go to libpq as they are.
    if (set.count("options") != 0) odbc += ";pqopt={options=" + set["options"] + "}";
    return odbc;
}

}  // namespace ares::testing
