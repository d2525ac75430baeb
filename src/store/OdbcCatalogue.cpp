#include "store/OdbcCatalogue.h"

#include <algorithm>
#include <optional>
#include <set>

#include "store/OdbcStatement.h"
#include "store/ResultsSchema.h"
#include "store/SqlNames.h"
#include "store/TimeRecordCheck.h"

namespace ares {
namespace {

bool IsVaryingText(SQLSMALLINT type) {
    return type == SQL_VARCHAR || type == SQL_LONGVARCHAR || type == SQL_WVARCHAR ||
           type == SQL_WLONGVARCHAR;
}

bool IsFixedText(SQLSMALLINT type) {
    return type == SQL_CHAR || type == SQL_WCHAR;
}

// Whether SQLColumns' COLUMN_DEF names a default. Some drivers (SQLite's) write a column
// without one as the text NULL; a default of NULL is no default for a NOT NULL column either.
bool IsDefault(const std::optional<std::string>& columnDefault) {
    return columnDefault && !columnDefault->empty() &&
           !SameNameIgnoringCase(*columnDefault, "NULL");
}

// A column as SQLColumns describes it, with what the probe's result said of it.
struct DescribedColumn {
    CatalogueColumn column;
    SQLSMALLINT type = 0;
    SQLLEN size = 0;
};

// The schema and table name of Time_Record as the database resolves its unquoted name, and
// which of its columns the database numbers by itself.
struct ResolvedTable {
    std::string schema;
    std::string name;
    std::set<std::string> autoNumbered;
};

ResolvedTable ResolveTimeRecord(OdbcConnection& db, const std::string& what) {
    OdbcStatement probe(db, what);
    try {
        probe.ExecuteDirect("SELECT * FROM " + std::string(kTimeRecordTable) + " WHERE 1 = 0",
                            what);
    } catch (const OdbcError& error) {
        if (db.Lost()) throw;
        throw StoreError(what + ": the database has no table " + std::string(kTimeRecordTable) +
                         " that can be read (" + error.what() + ")");
    }
    ResolvedTable table;
    const int columns = probe.ResultColumnCount(what);
    for (int column = 1; column <= columns; ++column) {
        if (probe.ResultColumnNumber(column, SQL_DESC_AUTO_UNIQUE_VALUE, what) == SQL_TRUE) {
            table.autoNumbered.insert(probe.ResultColumnName(column, what));
        }
    }
    if (columns > 0) {
        table.schema = probe.ResultColumnText(1, SQL_DESC_SCHEMA_NAME, what);
        table.name = probe.ResultColumnText(1, SQL_DESC_BASE_TABLE_NAME, what);
    }
    if (table.name.empty()) table.name = kTimeRecordTable;
    probe.CloseCursor();
    return table;
}

std::vector<DescribedColumn> ReadColumns(OdbcConnection& db, const OdbcDialect& dialect,
                                         const ResolvedTable& table, const std::string& what) {
    OdbcStatement columns(db, what);
    std::string schema = dialect.Pattern(table.schema);
    std::string name = dialect.Pattern(table.name);
    db.Check(SQLColumns(columns.Handle().Get(), nullptr, 0,
                        table.schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
                        table.schema.empty() ? 0 : static_cast<SQLSMALLINT>(schema.size()),
                        reinterpret_cast<SQLCHAR*>(name.data()),
                        static_cast<SQLSMALLINT>(name.size()), nullptr, 0),
             columns.Handle(), what);
    std::vector<DescribedColumn> described;
    std::optional<std::string> firstSchema;
    while (columns.Fetch(what)) {
        // Without a schema from the probe, a catalogue of several schemas lists every table
        // of that name: only the first one is Time_Record.
        const std::string rowSchema = columns.Text(2, what).value_or("");
        const std::string rowTable = columns.Text(3, what).value_or("");
        if (!firstSchema) firstSchema = rowSchema;
        if (rowSchema != *firstSchema || rowTable != table.name) continue;
        DescribedColumn c;
        c.column.name = columns.Text(4, what).value_or("");
        c.type = static_cast<SQLSMALLINT>(columns.Integer(5, what).value_or(0));
        const std::string typeName = columns.Text(6, what).value_or("?");
        c.size = static_cast<SQLLEN>(columns.Integer(7, what).value_or(0));
        c.column.notNull = columns.Integer(11, what).value_or(SQL_NULLABLE) == SQL_NO_NULLS;
        c.column.hasDefault =
            IsDefault(columns.Text(13, what)) || table.autoNumbered.count(c.column.name) > 0;
        c.column.declaredType =
            (c.type == SQL_VARCHAR || c.type == SQL_WVARCHAR || IsFixedText(c.type)) && c.size > 0
                ? typeName + "(" + std::to_string(c.size) + ")"
                : typeName;
        // A fixed-width text pads what is written with blanks where the database pads (not
        // SQLite), as the meet software's own table may: the characters written stay.
        c.column.keepsText = IsVaryingText(c.type) || IsFixedText(c.type);
        // The driver turns a double into any number type: integers of every width, single and
        // double precision, decimal and numeric (Access's Currency among them).
        c.column.keepsDouble = c.type == SQL_DOUBLE || c.type == SQL_FLOAT || c.type == SQL_REAL ||
                               c.type == SQL_DECIMAL || c.type == SQL_NUMERIC ||
                               c.type == SQL_INTEGER || c.type == SQL_SMALLINT ||
                               c.type == SQL_TINYINT || c.type == SQL_BIGINT;
        c.column.isInteger = c.type == SQL_INTEGER || c.type == SQL_SMALLINT ||
                             c.type == SQL_BIGINT || c.type == SQL_TINYINT;
        described.push_back(std::move(c));
    }
    columns.CloseCursor();
    return described;
}

std::set<std::string> ReadPrimaryKey(OdbcConnection& db, const ResolvedTable& table,
                                     const std::string& what) {
    OdbcStatement keys(db, what);
    std::string schema = table.schema;
    std::string name = table.name;
    db.Check(SQLPrimaryKeys(keys.Handle().Get(), nullptr, 0,
                            schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
                            static_cast<SQLSMALLINT>(schema.size()),
                            reinterpret_cast<SQLCHAR*>(name.data()),
                            static_cast<SQLSMALLINT>(name.size())),
             keys.Handle(), what);
    std::set<std::string> key;
    while (keys.Fetch(what)) key.insert(keys.Text(4, what).value_or(""));
    keys.CloseCursor();
    return key;
}

}  // namespace

std::string OdbcDialect::Quoted(std::string_view name) const {
    if (quote.empty() || quote == " ") return std::string(name);
    std::string quoted = quote;
    for (const char c : name) {
        quoted += c;
        if (quote.size() == 1 && c == quote[0]) quoted += c;
    }
    return quoted + quote;
}

std::string OdbcDialect::QualifiedName(std::string_view schema, std::string_view name) const {
    return schema.empty() ? Quoted(name) : Quoted(schema) + "." + Quoted(name);
}

std::string OdbcDialect::Pattern(std::string_view name) const {
    std::string pattern;
    for (const char c : name) {
        if ((c == '_' || c == '%') && !escape.empty()) pattern += escape;
        pattern += c;
    }
    return pattern;
}

OdbcDialect ReadOdbcDialect(OdbcConnection& db, std::string_view what) {
    OdbcDialect dialect;
    dialect.dbms = db.InfoText(SQL_DBMS_NAME, what);
    dialect.quote = db.InfoText(SQL_IDENTIFIER_QUOTE_CHAR, what);
    dialect.escape = db.InfoText(SQL_SEARCH_PATTERN_ESCAPE, what);
    return dialect;
}

std::string OdbcTimeRecord::WrittenName(std::string_view name) const {
    if (name == kTimeRecordTable) return qualifiedName;
    return quotedColumns.find(name)->second;
}

OdbcTimeRecord ReadAndCheckOdbcTimeRecord(OdbcConnection& db, const OdbcDialect& dialect,
                                          const std::string& what) {
    const ResolvedTable table = ResolveTimeRecord(db, what);
    std::vector<DescribedColumn> described = ReadColumns(db, dialect, table, what);
    const std::set<std::string> primaryKey = ReadPrimaryKey(db, table, what);

    CatalogueTable catalogue;
    catalogue.exists = true;
    for (DescribedColumn& c : described) {
        c.column.inPrimaryKey = primaryKey.count(c.column.name) > 0;
        // A SQLite INTEGER PRIMARY KEY is the row's number: SQLite fills it in.
        if (dialect.IsSqlite() && c.column.inPrimaryKey && primaryKey.size() == 1 &&
            SameNameIgnoringCase(c.column.declaredType, "INTEGER")) {
            c.column.hasDefault = true;
        }
        catalogue.columns.push_back(c.column);
    }
    if (catalogue.columns.empty()) {
        throw StoreError(what + ": the driver's catalogue lists no column of " + table.name);
    }

    OdbcTimeRecord found;
    found.qualifiedName = dialect.QualifiedName(table.schema, table.name);
    TimeRecordRules rules;
    rules.names = CatalogueNames::IgnoringCase;
    rules.textColumn =
        "a text column (CHAR, VARCHAR or LONGVARCHAR, or their wide forms) so that texts "
        "are kept as received";
    rules.numberColumn =
        "a number column (an integer, REAL, FLOAT, DOUBLE, DECIMAL or NUMERIC) so that numbers "
        "are kept as numbers";
    rules.integerKey = "integer primary key";
    rules.checkColumn = [&](const CatalogueColumn& column, const TimeRecordColumn& written) {
        found.quotedColumns[std::string(written.name)] = dialect.Quoted(column.name);
        if (written.kind != ColumnKind::Text) return;
        const auto it = std::find_if(described.begin(), described.end(),
                                     [&](const auto& c) { return c.column.name == column.name; });
        const std::optional<int> width = WrittenWidth(written.name);
        const bool sized = it->type == SQL_VARCHAR || it->type == SQL_WVARCHAR ||
                           (IsFixedText(it->type) && !dialect.IsSqlite());
        if (width && sized && it->size > 0 && it->size < *width) {
            throw StoreError(what + ": " + DeclaredColumn(column) + "; it must hold " +
                             std::to_string(*width) + " characters");
        }
    };
    rules.checkKey = [&](const CatalogueColumn& key) {
        if (!key.hasDefault) {
            throw StoreError(what + ": " + std::string(kTimeRecordTable) + " key column " +
                             key.name +
                             " is not filled in by the database (no default, identity or "
                             "counter), so a new row would get no key");
        }
    };
    found.key = CheckTimeRecord(catalogue, rules, what);
    found.quotedKey = dialect.Quoted(found.key);
    for (const DescribedColumn& c : described) {
        if (c.column.name == found.key) found.keyType = c.type;
    }
    // SQLite's row numbers are 64-bit whatever the driver calls the column.
    if (dialect.IsSqlite()) found.keyType = SQL_BIGINT;
    return found;
}

}  // namespace ares
