#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "store/OdbcConnection.h"

namespace ares {

// What a driver says of its database's SQL: its name for itself and how it quotes names.
struct OdbcDialect {
    std::string dbms;    // SQL_DBMS_NAME: "SQLite", "PostgreSQL", "ACCESS", ...
    std::string quote;   // SQL_IDENTIFIER_QUOTE_CHAR; empty when names cannot be quoted
    std::string escape;  // SQL_SEARCH_PATTERN_ESCAPE, for names given to the catalogue
    bool IsSqlite() const { return dbms == "SQLite"; }
    bool IsPostgres() const { return dbms == "PostgreSQL"; }

    // A table or column name quoted for this database's SQL.
    std::string Quoted(std::string_view name) const;
    // "schema"."name", or the name alone without a schema.
    std::string QualifiedName(std::string_view schema, std::string_view name) const;
    // A name as a catalogue function's search pattern matches only it: '_' and '%' escaped.
    std::string Pattern(std::string_view name) const;
};

OdbcDialect ReadOdbcDialect(OdbcConnection& db, std::string_view what);

// Time_Record as capture writes it on an ODBC data source.
struct OdbcTimeRecord {
    std::string qualifiedName;  // for SQL, quoted
    std::string key;            // the key column's name as the catalogue has it
    std::string quotedKey;
    SQLSMALLINT keyType = SQL_INTEGER;
    // The columns capture writes, by their names in kTimeRecordColumns: the catalogue's
    // names, quoted for SQL.
    std::map<std::string, std::string, std::less<>> quotedColumns;

    // Writes the table or one of the columns capture writes, for the INSERT.
    std::string WrittenName(std::string_view name) const;
};

// Finds Time_Record the way the database resolves its unquoted name (the search path of a
// PostgreSQL server, any case in SQLite and Access), reads its columns and key from the
// driver's catalogue and checks them with the rules both other engines share. Throws
// StoreError beginning with "what".
OdbcTimeRecord ReadAndCheckOdbcTimeRecord(OdbcConnection& db, const OdbcDialect& dialect,
                                          const std::string& what);

}  // namespace ares
