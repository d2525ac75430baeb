// init-db and check-db: make a new results database, and say whether one is usable.
#include <CLI/CLI.hpp>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/CliCommands.h"
#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "store/OdbcSchema.h"
#include "store/PostgresSchema.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "util/CommandLine.h"

namespace ares::cli {
namespace {

struct InitDbOptions {
    std::filesystem::path path;
    std::optional<std::string> server;
    std::optional<std::string> odbc;
};

int InitDb(const InitDbOptions& options) {
    const std::filesystem::path& path = options.path;
    try {
        if (options.server) {
#ifdef ARES_WITH_POSTGRES
            CreatePostgresResultsDatabase(path, *options.server);
#else
            std::cerr << "ares-capture-cli init-db: this build reaches PostgreSQL through its ODBC "
                         "driver: give --odbc 'Driver={PostgreSQL Unicode};Server=...'\n";
            return kExitUsage;
#endif
        } else if (options.odbc) {
            CreateOdbcResultsDatabase(path, *options.odbc);
        } else {
            CreateResultsDatabase(path);
        }
    } catch (const std::exception& error) {
        std::cerr << "ares-capture-cli init-db: " << error.what() << '\n';
        return kExitFailure;
    }
    if (options.server) {
        std::cout << "Created the results tables on the server and the connection file "
                  << path.string() << '\n';
    } else if (options.odbc) {
        std::cout << "Created the results tables on the ODBC data source and the connection file "
                  << path.string() << '\n';
    } else {
        std::cout << "Created results database " << path.string() << '\n';
    }
    return kExitSuccess;
}

int CheckDb(const std::filesystem::path& path) {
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
        return kExitFailure;
    }
    std::cout << path.string() << ": usable\n";
    return kExitSuccess;
}

// The database's PATH, the one argument of both commands. A file whose name starts with '-'
// is given as ./-name.
void DeclarePath(CLI::App& command, std::filesystem::path& path, const char* description) {
    command.add_option("PATH", path, description)->required()->check(NotEmpty());
}

}  // namespace

CliCommand DeclareInitDb(CLI::App& program) {
    auto options = std::make_shared<InitDbOptions>();
    CLI::App* command = program.add_subcommand("init-db", "create a new, empty results database");
    command->footer(
        "Creates a new, empty results database at PATH: the table Time_Record and the stored "
        "query \"Times for 1 event\". An existing file is never overwritten.");
    DeclarePath(*command, options->path,
                "where the database goes, a path of this machine: the SQLite file, or with "
                "--server or --odbc the connection file that names the database");
    CLI::Option* server =
        command
            ->add_option(
                "--server", options->server,
                "the results live on a PostgreSQL server: CONNECTION is a libpq connection URI "
                "(postgresql://user@host:port/dbname) or key=value string (\"host=... port=... "
                "dbname=... user=...\"). The tables and the stored query are created on that "
                "server (refused when Time_Record or Stored_Query is already there) and PATH "
                "becomes a connection file holding CONNECTION, which is given to the capture "
                "program as the results database. CONNECTION must not hold a password: libpq "
                "reads it from the password file (PGPASSFILE or ~/.pgpass) or the server "
                "authenticates the user (peer).")
            ->type_name("CONNECTION")
            ->check(NotEmpty());
    command
        ->add_option(
            "--odbc", options->odbc,
            "the results live in an ODBC data source (a SQLite or PostgreSQL database reached "
            "through its ODBC driver): the connection string begins with DSN=, DRIVER= or "
            "FILEDSN= (\"Driver={SQLite3};Database=/srv/meet.db\", \"DSN=meet\"). The tables "
            "and the stored query are created there in one transaction (refused when "
            "Time_Record or Stored_Query is already there) and PATH becomes a connection file "
            "holding the string. It must not hold a password (PWD=): keep that in the data "
            "source's settings.")
        ->type_name("'CONNECTION STRING'")
        ->check(NotEmpty())
        ->excludes(server);
    return {command, [options] { return InitDb(*options); }};
}

CliCommand DeclareCheckDb(CLI::App& program) {
    auto path = std::make_shared<std::filesystem::path>();
    CLI::App* command =
        program.add_subcommand("check-db", "say whether a results database is usable for capture");
    command->footer(
        "Opens the results database at PATH as the capture window does and says whether times "
        "can be captured into it. Exit status 0 when it is usable, 1 when not.");
    DeclarePath(*command, *path,
                "the database, a path of this machine: a SQLite file, or a connection file "
                "naming a PostgreSQL server or an ODBC data source");
    return {command, [path] { return CheckDb(*path); }};
}

}  // namespace ares::cli
