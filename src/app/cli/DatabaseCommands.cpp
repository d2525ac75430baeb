// init-db and check-db: make a new results database, and say whether one is usable.
#include <cstddef>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/cli/CliCommands.h"
#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "store/OdbcSchema.h"
#include "store/PostgresSchema.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"

namespace ares::cli {
namespace {

constexpr const char* kInitDbUsage =
    "usage: ares-capture-cli init-db PATH\n"
    "       ares-capture-cli init-db PATH --server CONNECTION\n"
    "       ares-capture-cli init-db PATH --odbc 'CONNECTION STRING'\n"
    "\n"
    "Creates a new, empty results database at PATH (a path of this machine): the table\n"
    "Time_Record and the stored query \"Times for 1 event\". An existing file is never\n"
    "overwritten.\n"
    "\n"
    "With --server the results live on a PostgreSQL server: CONNECTION is a libpq\n"
    "connection URI (postgresql://user@host:port/dbname) or key=value string (\"host=...\n"
    "port=... dbname=... user=...\"). The tables and the stored query are created on that\n"
    "server (refused when Time_Record or Stored_Query is already there) and PATH becomes a\n"
    "connection file holding CONNECTION, which is given to the capture program as the\n"
    "results database. CONNECTION must not hold a password: libpq reads it from the\n"
    "password file (PGPASSFILE or ~/.pgpass) or the server authenticates the user (peer).\n"
    "\n"
    "With --odbc the results live in an ODBC data source (a SQLite or PostgreSQL database\n"
    "reached through its ODBC driver): CONNECTION STRING begins with DSN=, DRIVER= or\n"
    "FILEDSN= (\"Driver={SQLite3};Database=/srv/meet.db\", \"DSN=meet\"). The tables and the\n"
    "stored query are created there in one transaction (refused when Time_Record or\n"
    "Stored_Query is already there) and PATH becomes a connection file holding the string.\n"
    "It must not hold a password (PWD=): keep that in the data source's settings.\n";

constexpr const char* kCheckDbUsage =
    "usage: ares-capture-cli check-db PATH\n"
    "\n"
    "Opens the results database at PATH (a path of this machine; a SQLite file or a\n"
    "connection file naming a PostgreSQL server or an ODBC data source) as the capture\n"
    "window does and says\n"
    "whether times can be captured into it. Exit status 0 when it is usable, 1 when not.\n";

enum class ArgsVerdict { Path, Help, Bad };

// One PATH, or --help. Any other option is refused; a file whose name starts with '-' is
// given as ./-name.
ArgsVerdict ReadPathArgument(const Args& args, const char* command) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return ArgsVerdict::Help;
    if (args.size() != 1) {
        std::cerr << "ares-capture-cli " << command << ": expected exactly one PATH\n\n";
        return ArgsVerdict::Bad;
    }
    if (args[0].empty() || args[0][0] == '-') {
        std::cerr << "ares-capture-cli " << command << ": "
                  << (args[0].empty() ? std::string("empty PATH") : "unknown option " + args[0])
                  << "\n\n";
        return ArgsVerdict::Bad;
    }
    return ArgsVerdict::Path;
}

// "OPTION VALUE" taken out of init-db's arguments, wherever it stands; the rest is left for
// ReadPathArgument. Nothing when it is not given; false when it is given badly.
bool TakeValueOption(Args& args, const std::string& option, const char* valueName,
                     std::optional<std::string>& value) {
    for (size_t i = 0; i < args.size();) {
        if (args[i] != option) {
            ++i;
            continue;
        }
        if (value || i + 1 >= args.size() || args[i + 1].empty()) {
            std::cerr << "ares-capture-cli init-db: " << option << " needs one " << valueName
                      << "\n\n";
            return false;
        }
        value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    }
    return true;
}

}  // namespace

int RunInitDb(const Args& given) {
    Args args = given;
    std::optional<std::string> server;
    std::optional<std::string> odbc;
    if (!TakeValueOption(args, "--server", "CONNECTION", server) ||
        !TakeValueOption(args, "--odbc", "CONNECTION STRING", odbc)) {
        std::cerr << kInitDbUsage;
        return 2;
    }
    if (server && odbc) {
        std::cerr << "ares-capture-cli init-db: --server and --odbc name two databases; give "
                     "one\n\n"
                  << kInitDbUsage;
        return 2;
    }
    switch (ReadPathArgument(args, "init-db")) {
        case ArgsVerdict::Help:
            std::cout << kInitDbUsage;
            return 0;
        case ArgsVerdict::Bad:
            std::cerr << kInitDbUsage;
            return 2;
        case ArgsVerdict::Path:
            break;
    }
    const std::filesystem::path path = args[0];
    try {
        if (server) {
#ifdef ARES_WITH_POSTGRES
            CreatePostgresResultsDatabase(path, *server);
#else
            std::cerr << "ares-capture-cli init-db: this build reaches PostgreSQL through its ODBC "
                         "driver: give --odbc 'Driver={PostgreSQL Unicode};Server=...'\n";
            return 2;
#endif
        } else if (odbc) {
            CreateOdbcResultsDatabase(path, *odbc);
        } else {
            CreateResultsDatabase(path);
        }
    } catch (const std::exception& error) {
        std::cerr << "ares-capture-cli init-db: " << error.what() << '\n';
        return 1;
    }
    if (server) {
        std::cout << "Created the results tables on the server and the connection file "
                  << path.string() << '\n';
    } else if (odbc) {
        std::cout << "Created the results tables on the ODBC data source and the connection file "
                  << path.string() << '\n';
    } else {
        std::cout << "Created results database " << path.string() << '\n';
    }
    return 0;
}

int RunCheckDb(const Args& args) {
    switch (ReadPathArgument(args, "check-db")) {
        case ArgsVerdict::Help:
            std::cout << kCheckDbUsage;
            return 0;
        case ArgsVerdict::Bad:
            std::cerr << kCheckDbUsage;
            return 2;
        case ArgsVerdict::Path:
            break;
    }
    const std::filesystem::path path = args[0];
    try {
        const DriveMap drives(DriveMap::DataHomeFromEnvironment());
        for (const auto& notice : drives.Notices())
            std::cerr << "ares-capture-cli check-db: " << notice << '\n';
        ResultsStore store(drives);
        // The capture window's load, then what a go-online storing times does to the table.
        store.Open(WindowsPathForHost(drives, path));
        store.OpenTimeRecord();
        store.CloseTimeRecord();
        store.Close();
    } catch (const std::exception& error) {
        std::cerr << path.string() << ": not usable: " << error.what() << '\n';
        return 1;
    }
    std::cout << path.string() << ": usable\n";
    return 0;
}

}  // namespace ares::cli
