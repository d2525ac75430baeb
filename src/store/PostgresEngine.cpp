#include "store/PostgresEngine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "store/BracketParameters.h"
#include "store/PostgresConnection.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "store/StoredText.h"

namespace ares {
namespace {

// The server's code for a statement that would write in a read-only transaction.
constexpr const char* kReadOnlyTransactionState = "25006";

std::string Lower(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// Names in SQL are quoted, never spliced bare. Our own names are written in lower case, the
// way the server folds the unquoted names that the meet software and the stored query use.
std::string QuotedName(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string OurName(std::string_view name) {
    return QuotedName(Lower(name));
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return Lower(a) == Lower(b);
}

// The characters capture writes into a text column, where the width is fixed; a narrower
// column could not take them.
std::optional<int> WidthWritten(std::string_view column) {
    if (column == "message_type" || column == "Kind_of_time" || column == "time_type") return 1;
    if (column == "Lane_time") return 12;
    if (column == "Position") return 2;
    return std::nullopt;
}

std::string Text(const PGresult* result, int row, int column) {
    return std::string(PQgetvalue(result, row, column),
                       static_cast<size_t>(PQgetlength(result, row, column)));
}

bool IsTrue(const PGresult* result, int row, int column) {
    return !PQgetisnull(result, row, column) && Text(result, row, column) == "t";
}

struct ServerColumn {
    std::string name;
    std::string typeName;  // pg_type's name: text, varchar, float8, ...
    std::string declared;  // as the server writes the type: character varying(12), ...
    int width = -1;        // characters of a varchar(n) or char(n); -1 when unlimited
    bool notNull = false;
    bool hasDefault = false;  // a default, an identity or a generated column
};

const ServerColumn* FindColumn(const std::vector<ServerColumn>& columns, std::string_view name) {
    const std::string folded = Lower(name);
    const auto it = std::find_if(columns.begin(), columns.end(),
                                 [&](const ServerColumn& c) { return c.name == folded; });
    return it == columns.end() ? nullptr : &*it;
}

void CheckTextColumn(const ServerColumn& column, std::string_view wanted, const std::string& what) {
    const std::string table(kTimeRecordTable);
    const std::string declared =
        table + " column " + column.name + " is declared " + column.declared;
    if (column.typeName != "text" && column.typeName != "varchar" && column.typeName != "bpchar") {
        throw StoreError(what + ": " + declared +
                         "; it must be a text column so that texts are kept as received");
    }
    if (column.typeName == "bpchar" && wanted == kTimeRecordColumns.front().name) {
        // character(n) pads with blanks and compares without them: the meet codes "A" and
        // "A " would be one meet, and clearing a heat of one would delete the other's times.
        throw StoreError(what + ": " + declared +
                         "; it must be text or varchar so that meet codes compare exactly");
    }
    const std::optional<int> width = WidthWritten(wanted);
    if (width && column.width >= 0 && column.width < *width) {
        throw StoreError(what + ": " + declared + "; it must hold " + std::to_string(*width) +
                         " characters");
    }
}

// Checks Time_Record and returns the name of its integer key, through which the rows found
// by a stored query are deleted.
std::string CheckTimeRecord(PostgresConnection& db, const std::string& what) {
    const std::string table(kTimeRecordTable);
    {
        PgParameters name;
        name.AddText(table);
        const PgResult found = db.Execute(
            "SELECT to_regclass($1) IS NOT NULL, has_table_privilege(to_regclass($1), 'INSERT'), "
            "has_table_privilege(to_regclass($1), 'SELECT'), "
            "has_table_privilege(to_regclass($1), 'DELETE')",
            name, what);
        if (!IsTrue(found.get(), 0, 0)) {
            throw StoreError(what + ": the database has no table " + table);
        }
        if (!IsTrue(found.get(), 0, 1) || !IsTrue(found.get(), 0, 2) ||
            !IsTrue(found.get(), 0, 3)) {
            throw StoreError(what + ": the user " + PQuser(db.Handle()) +
                             " may not read, add and delete the rows of " + table +
                             ", so no time could be stored");
        }
    }
    PgParameters name;
    name.AddText(table);
    const PgResult described = db.Execute(
        "SELECT a.attname, t.typname, format_type(a.atttypid, a.atttypmod), "
        "CASE WHEN t.typname IN ('varchar', 'bpchar') AND a.atttypmod >= 4 "
        "THEN a.atttypmod - 4 ELSE -1 END, a.attnotnull, "
        "a.atthasdef OR a.attidentity <> '' OR a.attgenerated <> '', "
        "a.attnum = ANY (SELECT unnest(i.indkey) FROM pg_index i "
        "WHERE i.indrelid = a.attrelid AND i.indisprimary) "
        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
        "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum",
        name, what);
    std::vector<ServerColumn> columns;
    std::vector<ServerColumn> key;
    for (int row = 0; row < PQntuples(described.get()); ++row) {
        ServerColumn column{
            Text(described.get(), row, 0),   Text(described.get(), row, 1),
            Text(described.get(), row, 2),   std::stoi(Text(described.get(), row, 3)),
            IsTrue(described.get(), row, 4), IsTrue(described.get(), row, 5)};
        if (IsTrue(described.get(), row, 6)) key.push_back(column);
        columns.push_back(std::move(column));
    }
    for (const TimeRecordColumn& wanted : kTimeRecordColumns) {
        const ServerColumn* column = FindColumn(columns, wanted.name);
        if (column == nullptr) {
            throw StoreError(what + ": " + table + " has no column " + std::string(wanted.name));
        }
        if (wanted.kind == ColumnKind::Text) {
            CheckTextColumn(*column, wanted.name, what);
        } else if (column->typeName != "float8") {
            throw StoreError(what + ": " + table + " column " + column->name + " is declared " +
                             column->declared +
                             "; it must be double precision so that numbers are kept as given");
        }
    }
    if (key.size() != 1 || (key.front().typeName != "int2" && key.front().typeName != "int4" &&
                            key.front().typeName != "int8")) {
        throw StoreError(what + ": " + table +
                         " has no integer primary key column, so the rows of a heat could not "
                         "be deleted one by one");
    }
    if (!key.front().hasDefault) {
        throw StoreError(what + ": " + table + " key column " + key.front().name +
                         " has no default (identity or serial), so a new row would get no key");
    }
    for (const ServerColumn& column : columns) {
        const bool written =
            std::any_of(kTimeRecordColumns.begin(), kTimeRecordColumns.end(),
                        [&](const auto& c) { return Lower(c.name) == column.name; });
        if (!written && column.name != key.front().name && column.notNull && !column.hasDefault) {
            throw StoreError(what + ": " + table + " column " + column.name +
                             " is NOT NULL without a default, and capture does not write it, so "
                             "no time could be added");
        }
    }
    return key.front().name;
}

constexpr const char* kAppendStatement = "ares_append";
constexpr const char* kAppendWithoutMeetCodeStatement = "ares_append_default_meet";
constexpr const char* kAppendFailure = "Cannot add a time to Time_Record";

std::string InsertSql(bool withMeetCode) {
    std::string names;
    std::string values;
    int index = 0;
    for (const TimeRecordColumn& column : kTimeRecordColumns) {
        if (!withMeetCode && column.name == kTimeRecordColumns.front().name) continue;
        ++index;
        names += (index > 1 ? ", " : "") + OurName(column.name);
        values += (index > 1 ? ", $" : "$") + std::to_string(index);
    }
    return "INSERT INTO " + OurName(kTimeRecordTable) + " (" + names + ") VALUES (" + values + ")";
}

std::vector<Oid> InsertTypes(bool withMeetCode) {
    std::vector<Oid> types;
    for (const TimeRecordColumn& column : kTimeRecordColumns) {
        if (!withMeetCode && column.name == kTimeRecordColumns.front().name) continue;
        types.push_back(column.kind == ColumnKind::Text ? PgParameters::kText
                                                        : PgParameters::kFloat8);
    }
    return types;
}

// A text for a text column of the server, which holds characters: the console's fields are
// bytes of its Windows-1252 code page, the meet code is the program's UTF-8 (or, typed where
// UTF-8 was not in use, Windows-1252 too). The server refuses a NUL in a text, so a field
// holding one is refused here with its name rather than half understood.
std::string ServerText(std::string_view field, std::string_view bytes, bool consoleField) {
    std::string text = consoleField ? ConsoleFieldText(bytes) : MeetCodeText(bytes);
    if (text.find('\0') != std::string::npos) {
        throw StoreError(std::string(kAppendFailure) + ": " + std::string(field) +
                         " holds a NUL character, which a text column of the server cannot hold");
    }
    return text;
}

class PostgresTimeRecordTable final : public TimeRecordTable {
public:
    explicit PostgresTimeRecordTable(PostgresConnection& db) : m_db(db) {}

    void Append(const TimeRow& row) override {
        for (const auto& [name, value] :
             {std::pair{"Event_number", row.event}, std::pair{"Heat_number", row.heat},
              std::pair{"Lane_number", row.lane}, std::pair{"current_lap", row.lap}}) {
            // Refused as the SQLite engine refuses it, so both engines store the same rows.
            if (std::isnan(value)) {
                throw StoreError(std::string(kAppendFailure) + ": " + name + " is not a number");
            }
        }
        PgParameters values;
        if (row.meetCode) values.AddText(ServerText("Meet_code", *row.meetCode, false));
        values.AddText(ServerText("message_type", row.messageType, true));
        values.AddText(ServerText("Kind_of_time", row.kindOfTime, true));
        values.AddText(ServerText("time_type", row.timeType, true));
        values.AddDouble(row.event);
        values.AddDouble(row.heat);
        values.AddDouble(row.lane);
        values.AddDouble(row.lap);
        values.AddText(ServerText("Lane_time", row.laneTime, true));
        values.AddText(ServerText("Position", row.position, true));
        m_db.ReconnectIfDroppedWhileIdle(kAppendFailure);
        // One INSERT in autocommit: the row is committed when the call returns, or not there.
        m_db.ExecutePrepared(row.meetCode ? kAppendStatement : kAppendWithoutMeetCodeStatement,
                             values, kAppendFailure);
    }

    void DeleteAll() override {
        const char* what = "Cannot delete the rows of Time_Record";
        m_db.ReconnectIfDroppedWhileIdle(what);
        // One statement, so the clear is all or nothing.
        m_db.Execute("DELETE FROM " + OurName(kTimeRecordTable), what);
    }

private:
    PostgresConnection& m_db;
};

std::string FetchQuerySql(PostgresConnection& db, std::string_view name, const std::string& what) {
    PgParameters table;
    table.AddText(kStoredQueryTable);
    const PgResult found = db.Execute("SELECT to_regclass($1) IS NOT NULL", table, what);
    if (!IsTrue(found.get(), 0, 0)) {
        throw StoreError(what + ": the database has no table " + std::string(kStoredQueryTable) +
                         " holding its stored queries");
    }
    PgParameters queryName;
    queryName.AddText(name);
    const PgResult fetched = db.Execute("SELECT " + OurName(kStoredQuerySqlColumn) + " FROM " +
                                            OurName(kStoredQueryTable) + " WHERE " +
                                            OurName(kStoredQueryNameColumn) + " = $1",
                                        queryName, what);
    const int rows = PQntuples(fetched.get());
    if (rows == 0) {
        throw StoreError(what + ": it is missing from " + std::string(kStoredQueryTable));
    }
    if (rows > 1) {
        throw StoreError(what + ": " + std::string(kStoredQueryTable) +
                         " holds more than one query of that name");
    }
    if (PQgetisnull(fetched.get(), 0, 0)) throw StoreError(what + ": its SQL is NULL");
    return Text(fetched.get(), 0, 0);
}

// BEGIN READ ONLY until Commit; rolled back when left by a failure.
class ReadOnlyTransaction {
public:
    ReadOnlyTransaction(PostgresConnection& db, std::string_view what) : m_db(db) {
        m_db.Execute("BEGIN READ ONLY", what);
    }
    ~ReadOnlyTransaction() {
        if (m_open && PQtransactionStatus(m_db.Handle()) != PQTRANS_IDLE &&
            PQstatus(m_db.Handle()) == CONNECTION_OK) {
            PQclear(PQexec(m_db.Handle(), "ROLLBACK"));
        }
    }
    ReadOnlyTransaction(const ReadOnlyTransaction&) = delete;
    ReadOnlyTransaction& operator=(const ReadOnlyTransaction&) = delete;

    void Commit(std::string_view what) {
        m_db.Execute("COMMIT", what);
        m_open = false;
    }

private:
    PostgresConnection& m_db;
    bool m_open = true;
};

class PostgresStoredQuery final : public StoredQuery {
public:
    // "what" begins every error text of the query.
    PostgresStoredQuery(PostgresConnection& db, std::string_view name, std::string keyColumn,
                        std::string what)
        : m_db(db),
          m_what(std::move(what)),
          m_keyColumn(std::move(keyColumn)),
          m_parameters(Translate(FetchQuerySql(db, name, m_what), m_what)),
          m_values(m_parameters.names.size()) {}

    const BracketParameterSql& Parameters() const { return m_parameters; }

    void SetParameter(std::string_view name, double value) override {
        m_values[Slot(name)] = value;
    }

    void SetParameter(std::string_view name, std::string_view text) override {
        // The only text parameter is the meet code, stored as MeetCodeText.
        m_values[Slot(name)] = MeetCodeText(text);
    }

    // Runs the query with every parameter NULL (typed as the given names say), to find out at
    // load whether it can be used.
    void Probe(const std::vector<std::pair<std::string_view, Oid>>& types) {
        for (const auto& [name, type] : types) m_values[Slot(name)] = type;
        SelectKeys();
    }

    void DeleteReturnedRows() override {
        const std::vector<int64_t> keys = SelectKeys();
        const std::string remove = "DELETE FROM " + OurName(kTimeRecordTable) + " WHERE " +
                                   QuotedName(m_keyColumn) + " = $1";
        // Each delete commits on its own: those done before a failure stay done.
        for (const int64_t key : keys) {
            PgParameters value;
            value.AddInt64(key);
            m_db.Execute(remove, value, "Cannot delete a time of the heat from Time_Record");
        }
    }

private:
    // A parameter not set is NULL of a type the server works out from where it stands; a
    // NULL of a known type is kept as its Oid.
    using Value = std::variant<std::monostate, double, std::string, Oid>;

    static BracketParameterSql Translate(const std::string& sql, const std::string& what) {
        try {
            return TranslateBracketParameters(sql, ParameterStyle::Postgres);
        } catch (const StoreError& error) {
            throw StoreError(what + ": " + error.what());
        }
    }

    size_t Slot(std::string_view name) const {
        const std::optional<int> index = m_parameters.IndexOf(name);
        if (!index) {
            throw StoreError(m_what + ": it has no parameter \"" + std::string(name) + "\"");
        }
        return static_cast<size_t>(*index - 1);
    }

    // The keys of the rows the query returns. It runs in a read-only transaction, so a
    // stored text that would change the database is refused by the server before it does.
    std::vector<int64_t> SelectKeys() {
        PgParameters values;
        for (const Value& value : m_values) {
            if (const auto* number = std::get_if<double>(&value)) {
                values.AddDouble(*number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                values.AddText(*text);
            } else if (const auto* type = std::get_if<Oid>(&value)) {
                values.AddNull(*type);
            } else {
                values.AddNull();
            }
        }
        ReadOnlyTransaction transaction(m_db, m_what);
        PgResult rows;
        try {
            rows = m_db.Execute(m_parameters.sql, values, m_what);
        } catch (const PgStatementError& error) {
            if (error.SqlState() != kReadOnlyTransactionState) throw;
            throw StoreError(m_what +
                             ": it changes the database; it must be a SELECT of Time_Record rows");
        }
        int keyIndex = -1;
        for (int column = 0; column < PQnfields(rows.get()); ++column) {
            if (SameNameIgnoringCase(PQfname(rows.get(), column), m_keyColumn)) {
                keyIndex = column;
                break;
            }
        }
        if (keyIndex < 0) {
            throw StoreError(m_what + ": it does not return the key " + m_keyColumn + " of " +
                             std::string(kTimeRecordTable) + ", so its rows could not be deleted");
        }
        std::vector<int64_t> keys;
        for (int row = 0; row < PQntuples(rows.get()); ++row) {
            if (PQgetisnull(rows.get(), row, keyIndex)) {
                throw StoreError(m_what + ": it returned a row without a key");
            }
            const std::string text = Text(rows.get(), row, keyIndex);
            int64_t key = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
            if (error != std::errc() || end != text.data() + text.size()) {
                throw StoreError(m_what + ": it returned the key \"" + text +
                                 "\", which is not a whole number");
            }
            keys.push_back(key);
        }
        transaction.Commit(m_what);
        return keys;
    }

    PostgresConnection& m_db;
    std::string m_what;
    std::string m_keyColumn;
    BracketParameterSql m_parameters;
    std::vector<Value> m_values;
};

class PostgresResultsEngine final : public ResultsEngine {
public:
    PostgresResultsEngine(const std::string& connectionString, const std::string& what)
        : m_db(connectionString, what) {
        m_keyColumn = CheckTimeRecord(m_db, what);
        // The statements capture will use are prepared now, so that a database that cannot
        // take a time is refused at load rather than in the middle of a heat.
        for (const bool withMeetCode : {true, false}) {
            m_db.KeepPrepared(withMeetCode ? kAppendStatement : kAppendWithoutMeetCodeStatement,
                              InsertSql(withMeetCode), InsertTypes(withMeetCode), what);
        }
        const std::string queryWhat =
            what + ": the stored query \"" + std::string(kHeatQueryName) + "\" cannot be used";
        PostgresStoredQuery query(m_db, kHeatQueryName, m_keyColumn, queryWhat);
        for (const std::string_view parameter : kHeatQueryParameters) {
            if (!query.Parameters().IndexOf(parameter)) {
                throw StoreError(queryWhat + ": it has no parameter [" + std::string(parameter) +
                                 "]");
            }
        }
        query.Probe({{kEventNumberParameter, PgParameters::kFloat8},
                     {kHeatNumberParameter, PgParameters::kFloat8},
                     {kMeetCodeParameter, PgParameters::kText}});
    }

    std::unique_ptr<TimeRecordTable> OpenTimeRecord() override {
        return std::make_unique<PostgresTimeRecordTable>(m_db);
    }

    std::unique_ptr<StoredQuery> FetchQuery(std::string_view name) override {
        const std::string what = "Cannot use the stored query \"" + std::string(name) + "\"";
        m_db.ReconnectIfDroppedWhileIdle(what);
        return std::make_unique<PostgresStoredQuery>(m_db, name, m_keyColumn, what);
    }

    void Close() override { m_db.Close(); }

private:
    PostgresConnection m_db;
    std::string m_keyColumn;
};

}  // namespace

std::unique_ptr<ResultsEngine> OpenPostgresResultsEngine(const std::string& connectionString,
                                                         std::string_view shownPath) {
    return std::make_unique<PostgresResultsEngine>(
        connectionString,
        "Cannot open the results database named by \"" + std::string(shownPath) + "\"");
}

}  // namespace ares
