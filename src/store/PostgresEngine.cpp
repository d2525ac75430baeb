#include "store/PostgresEngine.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "store/BracketParameters.h"
#include "store/PostgresConnection.h"
#include "store/ResultsSchema.h"
#include "store/SqlNames.h"
#include "store/StoreError.h"
#include "store/StoredQuerySql.h"
#include "store/StoredText.h"
#include "store/TimeRecordCheck.h"
#include "store/TimeRecordInsert.h"
#include "store/TimeRow.h"

namespace ares {
namespace {

// The server's code for a statement that would write in a read-only transaction.
constexpr const char* kReadOnlyTransactionState = "25006";

// Our own names are written quoted in lower case, the way the server folds the unquoted names
// that the meet software and the stored query use.
std::string OurName(std::string_view name) {
    return QuotedName(LowerCaseName(name));
}

std::string Text(const PGresult* result, int row, int column) {
    return std::string(PQgetvalue(result, row, column),
                       static_cast<size_t>(PQgetlength(result, row, column)));
}

bool IsTrue(const PGresult* result, int row, int column) {
    return !PQgetisnull(result, row, column) && Text(result, row, column) == "t";
}

// What the server's catalogue says of a column's type beyond what both engines check.
struct ServerType {
    std::string typeName;  // pg_type's name: text, varchar, bpchar, float8, ...
    int width = -1;        // characters of a varchar(n) or char(n); -1 when unlimited
};

// The server's own check of a text column capture writes: wide enough. A character(n)
// Meet_code pads the code with blanks and compares without them, as the meet software's own
// table may: meet codes that differ only in trailing blanks are then one meet there.
void CheckTextColumn(const CatalogueColumn& column, const ServerType& type,
                     std::string_view written, const std::string& what) {
    const std::optional<int> width = WrittenWidth(written);
    if (width && type.width >= 0 && type.width < *width) {
        throw StoreError(what + ": " + DeclaredColumn(column) + "; it must hold " +
                         std::to_string(*width) + " characters");
    }
}

// Checks Time_Record and returns the name of its integer key, through which the rows found
// by a stored query are deleted. Beyond what both engines check, the user must have the
// rights capture needs, a text column must be wide enough and the key must be filled in by
// the server.
std::string ReadAndCheckTimeRecord(PostgresConnection& db, const std::string& what) {
    const std::string table(kTimeRecordTable);
    PgParameters name;
    name.AddText(table);
    const PgResult found = db.Execute(
        "SELECT to_regclass($1) IS NOT NULL, has_table_privilege(to_regclass($1), 'INSERT'), "
        "has_table_privilege(to_regclass($1), 'SELECT'), "
        "has_table_privilege(to_regclass($1), 'DELETE')",
        name, what);
    CatalogueTable catalogue;
    catalogue.exists = IsTrue(found.get(), 0, 0);
    const bool mayReadAddAndDelete =
        IsTrue(found.get(), 0, 1) && IsTrue(found.get(), 0, 2) && IsTrue(found.get(), 0, 3);
    std::map<std::string, ServerType> types;  // by column name
    if (catalogue.exists) {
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
        for (int row = 0; row < PQntuples(described.get()); ++row) {
            CatalogueColumn column;
            column.name = Text(described.get(), row, 0);
            const std::string typeName = Text(described.get(), row, 1);
            column.declaredType = Text(described.get(), row, 2);
            column.keepsText = typeName == "text" || typeName == "varchar" || typeName == "bpchar";
            // A double goes into every number type by the server's own assignment: integers
            // of every width, single and double precision, numeric. Not money, which takes no
            // double, nor compares with one in the heat's query.
            column.keepsDouble = typeName == "int2" || typeName == "int4" || typeName == "int8" ||
                                 typeName == "float4" || typeName == "float8" ||
                                 typeName == "numeric";
            column.isInteger = typeName == "int2" || typeName == "int4" || typeName == "int8";
            column.notNull = IsTrue(described.get(), row, 4);
            column.hasDefault = IsTrue(described.get(), row, 5);
            column.inPrimaryKey = IsTrue(described.get(), row, 6);
            types[column.name] = ServerType{typeName, std::stoi(Text(described.get(), row, 3))};
            catalogue.columns.push_back(std::move(column));
        }
    }

    TimeRecordRules rules;
    rules.names = CatalogueNames::LowerCase;
    rules.textColumn = "a text column so that texts are kept as received";
    rules.numberColumn =
        "a number type (smallint, integer, bigint, real, double precision or numeric) so that "
        "numbers are kept as numbers";
    rules.integerKey = "integer primary key";
    rules.checkTable = [&] {
        if (!mayReadAddAndDelete) {
            throw StoreError(what + ": the user " + PQuser(db.Handle()) +
                             " may not read, add and delete the rows of " + table +
                             ", so no time could be stored");
        }
    };
    rules.checkColumn = [&](const CatalogueColumn& column, const TimeRecordColumn& written) {
        if (written.kind == ColumnKind::Text) {
            CheckTextColumn(column, types.at(column.name), written.name, what);
        }
    };
    rules.checkKey = [&](const CatalogueColumn& key) {
        if (!key.hasDefault) {
            throw StoreError(what + ": " + table + " key column " + key.name +
                             " has no default (identity or serial), so a new row would get no "
                             "key");
        }
    };
    return CheckTimeRecord(catalogue, rules, what);
}

constexpr const char* kAppendStatement = "ares_append";
constexpr const char* kAppendWithoutMeetCodeStatement = "ares_append_default_meet";

// The ticket of an append: "transaction <id>", the server's number of the transaction that
// adds the row, which the server can be asked about after the commit's answer is lost.
constexpr std::string_view kTransactionTicket = "transaction ";

class PostgresTimeRecordTable final : public TimeRecordTable {
public:
    explicit PostgresTimeRecordTable(PostgresConnection& db) : m_db(db) {}

    void Append(const TimeRow& row, const CommitNotice& beforeCommit) override {
        // The console's fields are bytes of its Windows-1252 code page, the meet code is the
        // program's UTF-8 (or, typed where UTF-8 was not in use, Windows-1252 too).
        PgParameters values;
        ForEachInsertValue(
            row,
            [&](std::string_view, const std::string& bytes, auto asStored) {
                values.AddText(asStored(bytes));
            },
            [&](double value) { values.AddDouble(value); });
        m_db.ReconnectIfDroppedWhileIdle(kAppendFailure);
        // One INSERT in a transaction of its own, whose number is known before the commit:
        // when the commit's answer never comes, the server can still say whether it was done.
        std::string ticket;
        try {
            const PgResult begun = m_db.Execute("BEGIN; SELECT txid_current()", kAppendFailure);
            ticket = std::string(kTransactionTicket) + Text(begun.get(), 0, 0);
            m_db.ExecutePrepared(row.meetCode ? kAppendStatement : kAppendWithoutMeetCodeStatement,
                                 values, kAppendFailure);
            if (beforeCommit) beforeCommit(ticket);
        } catch (...) {
            // Not committed, and never will be: the transaction is given up.
            m_db.RollBackQuietly();
            throw;
        }
        try {
            m_db.Execute("COMMIT", kAppendFailure);
        } catch (StoreError& error) {
            if (PQstatus(m_db.Handle()) != CONNECTION_OK) {
                error.SetCommitTicket(ticket);
            } else {
                m_db.RollBackQuietly();
            }
            throw;
        }
    }

    void DeleteAll() override {
        const char* what = "Cannot delete the rows of Time_Record";
        m_db.ReconnectIfDroppedWhileIdle(what);
        // One statement, so the clear is all or nothing.
        m_db.Execute("DELETE FROM " + OurName(kTimeRecordTable), what);
    }

    Landing WhetherLanded(const std::string& ticket, const TimeRow&) override {
        const std::string_view id = std::string_view(ticket).substr(kTransactionTicket.size());
        if (!ticket.starts_with(kTransactionTicket) || id.empty() ||
            id.find_first_not_of("0123456789") != std::string_view::npos) {
            throw StoreError(std::string(kLandedFailure) + ": \"" + ticket +
                             "\" is not a ticket of this database");
        }
        m_db.ReconnectIfDroppedWhileIdle(kLandedFailure);
        PgParameters transaction;
        transaction.AddText(id);
        const PgResult status =
            m_db.Execute("SELECT txid_status($1::bigint)", transaction, kLandedFailure);
        // A transaction too old for the server to remember is reported as NULL: what it did
        // cannot be known, and the row is neither sent again nor taken as stored.
        if (PQgetisnull(status.get(), 0, 0)) return Landing::NotKnownYet;
        const std::string answer = Text(status.get(), 0, 0);
        if (answer == "committed") return Landing::Landed;
        if (answer == "aborted") return Landing::NotLanded;
        return Landing::NotKnownYet;  // "in progress": the commit is still going on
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
          m_keyColumn(std::move(keyColumn)),
          m_sql(FetchQuerySql(db, name, what), ParameterStyle::Postgres, what),
          m_values(static_cast<size_t>(m_sql.ParameterCount())) {}

    const StoredQuerySql& Sql() const { return m_sql; }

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

    size_t Slot(std::string_view name) const {
        return static_cast<size_t>(m_sql.ParameterNumber(name) - 1);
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
        ReadOnlyTransaction transaction(m_db, m_sql.What());
        PgResult rows;
        try {
            rows = m_db.Execute(m_sql.Sql(), values, m_sql.What());
        } catch (const PgStatementError& error) {
            if (error.SqlState() != kReadOnlyTransactionState) throw;
            throw StoreError(m_sql.What() +
                             ": it changes the database; it must be a SELECT of Time_Record rows");
        }
        std::vector<std::string> returned;
        for (int column = 0; column < PQnfields(rows.get()); ++column) {
            returned.emplace_back(PQfname(rows.get(), column));
        }
        const int keyIndex = m_sql.KeyColumn(returned, m_keyColumn);
        std::vector<int64_t> keys;
        for (int row = 0; row < PQntuples(rows.get()); ++row) {
            if (PQgetisnull(rows.get(), row, keyIndex)) m_sql.RefuseRowWithoutKey();
            const std::string text = Text(rows.get(), row, keyIndex);
            int64_t key = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
            if (error != std::errc() || end != text.data() + text.size()) {
                throw StoreError(m_sql.What() + ": it returned the key \"" + text +
                                 "\", which is not a whole number");
            }
            keys.push_back(key);
        }
        transaction.Commit(m_sql.What());
        return keys;
    }

    PostgresConnection& m_db;
    std::string m_keyColumn;
    StoredQuerySql m_sql;
    std::vector<Value> m_values;
};

class PostgresResultsEngine final : public ResultsEngine {
public:
    PostgresResultsEngine(const std::string& connectionString, const std::string& what)
        : m_db(connectionString, what) {
        m_keyColumn = ReadAndCheckTimeRecord(m_db, what);
        // The statements capture will use are prepared now, so that a database that cannot
        // take a time is refused at load rather than in the middle of a heat.
        for (const bool withMeetCode : {true, false}) {
            const TimeRecordInsert insert =
                BuildTimeRecordInsert(withMeetCode, ParameterStyle::Postgres, OurName);
            std::vector<Oid> types;
            for (const ColumnKind kind : insert.parameterKinds) {
                types.push_back(kind == ColumnKind::Text ? PgParameters::kText
                                                         : PgParameters::kFloat8);
            }
            m_db.KeepPrepared(withMeetCode ? kAppendStatement : kAppendWithoutMeetCodeStatement,
                              insert.sql, types, what);
        }
        const std::string queryWhat =
            what + ": the stored query \"" + std::string(kHeatQueryName) + "\" cannot be used";
        PostgresStoredQuery query(m_db, kHeatQueryName, m_keyColumn, queryWhat);
        query.Sql().CheckHeatQueryParameters();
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

    void SetLockWait(int milliseconds) override {
        m_db.SetLockTimeout(milliseconds,
                            "Cannot set how long the results database waits for a lock");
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
