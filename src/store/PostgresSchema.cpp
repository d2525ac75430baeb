#include "store/PostgresSchema.h"

#include <string>
#include <system_error>

#include "store/ConnectionFile.h"
#include "store/DatabaseFileFormat.h"
#include "store/PostgresConnection.h"
#include "store/PostgresConnectionFile.h"
#include "store/ResultsSchema.h"
#include "store/StoreError.h"

namespace ares {
namespace {

namespace fs = std::filesystem;

void CreateTables(const std::string& connectionString, const std::string& what) {
    PostgresConnection db(connectionString, what);
    db.Execute("BEGIN", what);
    for (const std::string_view table : {kTimeRecordTable, kStoredQueryTable}) {
        PgParameters name;
        name.AddText(table);
        const PgResult found = db.Execute("SELECT to_regclass($1) IS NOT NULL", name, what);
        if (std::string_view(PQgetvalue(found.get(), 0, 0)) == "t") {
            throw StoreError(what + ": the database already has a table " + std::string(table) +
                             ", and existing tables are never overwritten");
        }
    }
    db.Execute(std::string(kPostgresResultsSchemaSql), what);
    PgParameters query;
    query.AddText(kHeatQueryName);
    query.AddText(kHeatQuerySql);
    db.Execute("INSERT INTO Stored_Query (Name, Sql) VALUES ($1, $2)", query, what);
    // Leaving without COMMIT (a failure above) ends the connection, and the server rolls
    // the whole transaction back.
    db.Execute("COMMIT", what);
    db.Close();
}

}  // namespace

void CreatePostgresResultsDatabase(const fs::path& connectionFile,
                                   std::string_view connectionString) {
    const std::string fileWhat = "Cannot create the connection file " + connectionFile.string();
    const std::string text(connectionString);
    if (!IsConnectionFileText(text + "\n")) {
        throw StoreError(fileWhat +
                         ": the connection string must be a postgresql:// URI or key=value "
                         "settings on one line, at most " +
                         std::to_string(kConnectionFileMaxBytes - 1) + " characters");
    }
    CheckConnectionString(text, fileWhat);
    WriteConnectionFileAndCreate(connectionFile, text, fileWhat, [&] {
        CreateTables(text, "Cannot create the results tables on the server");
    });
}

}  // namespace ares
