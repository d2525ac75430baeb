#include "store/OdbcSchema.h"

#include <string>
#include <system_error>
#include <vector>

#include "store/ConnectionFile.h"
#include "store/DatabaseFileFormat.h"
#include "store/OdbcCatalogue.h"
#include "store/OdbcConnection.h"
#include "store/OdbcConnectionString.h"
#include "store/OdbcStatement.h"
#include "store/PostgresSchema.h"
#include "store/ResultsSchema.h"
#include "store/StoreError.h"

namespace ares {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Statements(std::string_view script) {
    std::vector<std::string> statements;
    size_t at = 0;
    while (at < script.size()) {
        const size_t end = script.find(";\n", at);
        const std::string_view statement = script.substr(at, end - at);
        if (statement.find_first_not_of(" \n") != std::string_view::npos) {
            statements.emplace_back(statement);
        }
        at = end == std::string_view::npos ? script.size() : end + 2;
    }
    return statements;
}

bool TableExists(OdbcConnection& db, std::string_view table, const std::string& what) {
    OdbcStatement probe(db, what);
    try {
        probe.ExecuteDirect("SELECT * FROM " + std::string(table) + " WHERE 1 = 0", what);
    } catch (const OdbcError&) {
        if (db.Lost()) throw;
        return false;
    }
    probe.CloseCursor();
    return true;
}

void CreateTables(const std::string& connectionString, const std::string& what) {
    OdbcConnection db(connectionString, what);
    const OdbcDialect dialect = ReadOdbcDialect(db, what);
    std::string_view schema;
    if (dialect.IsSqlite()) {
        schema = kResultsSchemaSql;
    } else if (dialect.IsPostgres()) {
        schema = kPostgresResultsSchemaSql;
    } else {
        throw StoreError(what + ": the data source is a " + dialect.dbms +
                         " database; init-db lays the tables down on SQLite and PostgreSQL. The "
                         "meet software's own database already has Time_Record and its query: "
                         "name it in a connection file and check it with check-db");
    }
    for (const std::string_view table : {kTimeRecordTable, kStoredQueryTable}) {
        if (TableExists(db, table, what)) {
            throw StoreError(what + ": the database already has a table " + std::string(table) +
                             ", and existing tables are never overwritten");
        }
    }
    if (dialect.IsSqlite()) {
        // As init-db makes a SQLite file: readers never block the capture's writes.
        OdbcStatement journal(db, what);
        journal.ExecuteDirect("PRAGMA journal_mode = WAL", what);
        journal.CloseCursor();
    }
    db.SetAutocommit(false, what);
    try {
        OdbcStatement statement(db, what);
        for (const std::string& sql : Statements(schema)) statement.ExecuteDirect(sql, what);
        OdbcParameters query;
        query.AddText(kHeatQueryName);
        query.AddText(kHeatQuerySql);
        statement.ExecuteDirect("INSERT INTO Stored_Query (Name, Sql) VALUES (?, ?)", query, what);
        db.EndTransaction(true, what);
    } catch (...) {
        if (!db.Lost()) {
            try {
                db.EndTransaction(false, what);
            } catch (const StoreError&) {
                // The first failure is the one reported.
            }
        }
        throw;
    }
    db.SetAutocommit(true, what);
    db.Close(what);
}

}  // namespace

void CreateOdbcResultsDatabase(const fs::path& connectionFile, std::string_view connectionString) {
    const std::string fileWhat = "Cannot create the connection file " + connectionFile.string();
    const std::string text(connectionString);
    if (text.find_first_of("\r\n") != std::string::npos || !IsConnectionFileText(text + "\n") ||
        !BeginsAsOdbcConnectionString(text)) {
        throw StoreError(fileWhat +
                         ": the connection string must be an ODBC connection string on one "
                         "line beginning with DSN=, DRIVER= or FILEDSN=, at most " +
                         std::to_string(kConnectionFileMaxBytes - 1) + " characters");
    }
    CheckOdbcConnectionString(text, fileWhat);
    WriteConnectionFileAndCreate(connectionFile, text, fileWhat, [&] {
        CreateTables(text, "Cannot create the results tables on the ODBC data source");
    });
}

}  // namespace ares
