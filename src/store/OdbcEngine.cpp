#include "store/OdbcEngine.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "store/BracketParameters.h"
#include "store/OdbcCatalogue.h"
#include "store/OdbcConnection.h"
#include "store/OdbcStatement.h"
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

// The first word of a statement, blanks, comments and opening parentheses skipped, in upper
// case.
std::string FirstWord(std::string_view sql) {
    size_t at = 0;
    while (at < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[at])) || sql[at] == '(') {
            ++at;
        } else if (sql.substr(at, 2) == "--") {
            const size_t end = sql.find('\n', at);
            at = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(at, 2) == "/*") {
            const size_t end = sql.find("*/", at + 2);
            at = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    std::string word;
    while (at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at]))) {
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at++])));
    }
    return word;
}

// The SQL type of a parameter capture sets, by its name; nothing for another name.
std::optional<std::string_view> PostgresTypeOf(std::string_view parameter) {
    if (SameNameIgnoringCase(parameter, kEventNumberParameter) ||
        SameNameIgnoringCase(parameter, kHeatNumberParameter)) {
        return "double precision";
    }
    if (SameNameIgnoringCase(parameter, kMeetCodeParameter)) return "text";
    return std::nullopt;
}

// psqlODBC leaves the type of a parameter to the server, which cannot tell it where the query
// gives no hint ("[Meet code] IS NULL"); the markers of the parameters capture sets are given
// their types in the SQL.
std::string WithTypedMarkers(std::string sql, const StoredQuerySql& stored) {
    const auto& markers = stored.Markers();
    for (auto marker = markers.rbegin(); marker != markers.rend(); ++marker) {
        const std::string& name =
            stored.ParameterNames()[static_cast<size_t>(marker->parameter - 1)];
        if (const std::optional<std::string_view> type = PostgresTypeOf(name)) {
            sql.replace(marker->offset, 1, "CAST(? AS " + std::string(*type) + ")");
        }
    }
    return sql;
}

// The query runs with autocommit off, and its transaction is rolled back once its keys are
// read: whatever the query itself might change (a function with side effects) is undone,
// and nothing is left open when it fails.
class RolledBackRead {
public:
    RolledBackRead(OdbcConnection& db, std::string_view what) : m_db(db) {
        m_db.SetAutocommit(false, what);
    }
    ~RolledBackRead() {
        if (m_db.Lost()) return;
        try {
            m_db.EndTransaction(false, "roll back");
            m_db.SetAutocommit(true, "autocommit");
        } catch (const StoreError&) {
            // The connection failed; the next operation connects anew in autocommit.
        }
    }
    RolledBackRead(const RolledBackRead&) = delete;
    RolledBackRead& operator=(const RolledBackRead&) = delete;

private:
    OdbcConnection& m_db;
};

// One of the query's parameters, by name: where its ? markers stand and its value.
struct QueryParameter {
    std::string name;
    SQLSMALLINT sqlType = SQL_WVARCHAR;  // of a NULL, when the parameter is not set
    std::optional<std::variant<double, std::string>> value;
};

// "Times for 1 event" as this database holds it: a row of Stored_Query, or a procedure.
class OdbcHeatQuery final : public StoredQuery {
public:
    OdbcHeatQuery(OdbcConnection& db, const OdbcTimeRecord& table, std::string what,
                  std::string sql, std::vector<QueryParameter> parameters, std::vector<int> markers)
        : m_db(db),
          m_table(table),
          m_what(std::move(what)),
          m_sql(std::move(sql)),
          m_parameters(std::move(parameters)),
          m_markers(std::move(markers)) {}

    void SetParameter(std::string_view name, double value) override { Find(name).value = value; }

    void SetParameter(std::string_view name, std::string_view text) override {
        Find(name).value = MeetCodeText(text);
    }

    // Each parameter capture sets must be there.
    void CheckHeatQueryParameters() const {
        for (const std::string_view name : kHeatQueryParameters) {
            if (!Lookup(name)) {
                throw StoreError(m_what + ": it has no parameter [" + std::string(name) + "]");
            }
        }
    }

    // Runs the query with every parameter NULL, to find out at load whether it can be used.
    void Probe() {
        for (QueryParameter& parameter : m_parameters) {
            if (SameNameIgnoringCase(parameter.name, kEventNumberParameter) ||
                SameNameIgnoringCase(parameter.name, kHeatNumberParameter)) {
                parameter.sqlType = SQL_DOUBLE;
            }
        }
        SelectKeys();
    }

    void DeleteReturnedRows() override {
        const std::vector<int64_t> keys = SelectKeys();
        const std::string remove =
            "DELETE FROM " + m_table.qualifiedName + " WHERE " + m_table.quotedKey + " = ?";
        const char* what = "Cannot delete a time of the heat from Time_Record";
        OdbcStatement statement(m_db, what);
        statement.Prepare(remove, what);
        // Each delete commits on its own: those done before a failure stay done.
        for (const int64_t key : keys) {
            OdbcParameters value;
            value.AddInteger(key, m_table.keyType);
            statement.Execute(value, what);
        }
    }

private:
    QueryParameter* Lookup(std::string_view name) {
        for (QueryParameter& parameter : m_parameters) {
            if (SameNameIgnoringCase(parameter.name, name)) return &parameter;
        }
        return nullptr;
    }
    const QueryParameter* Lookup(std::string_view name) const {
        return const_cast<OdbcHeatQuery*>(this)->Lookup(name);
    }

    QueryParameter& Find(std::string_view name) {
        QueryParameter* parameter = Lookup(name);
        if (parameter == nullptr) {
            throw StoreError(m_what + ": it has no parameter \"" + std::string(name) + "\"");
        }
        return *parameter;
    }

    std::vector<int64_t> SelectKeys() {
        OdbcParameters values;
        for (const int marker : m_markers) {
            const QueryParameter& parameter = m_parameters[static_cast<size_t>(marker - 1)];
            if (!parameter.value) {
                values.AddNull(parameter.sqlType);
            } else if (const auto* number = std::get_if<double>(&*parameter.value)) {
                values.AddDouble(*number);
            } else {
                values.AddText(std::get<std::string>(*parameter.value));
            }
        }
        RolledBackRead transaction(m_db, m_what);
        OdbcStatement statement(m_db, m_what);
        statement.ExecuteDirect(m_sql, values, m_what);
        const int columns = statement.ResultColumnCount(m_what);
        if (columns == 0) {
            throw StoreError(m_what +
                             ": it changes the database; it must be a SELECT of Time_Record rows");
        }
        int keyColumn = 0;
        for (int column = 1; column <= columns && keyColumn == 0; ++column) {
            if (SameNameIgnoringCase(statement.ResultColumnName(column, m_what), m_table.key)) {
                keyColumn = column;
            }
        }
        if (keyColumn == 0) {
            throw StoreError(m_what + ": it does not return the key " + m_table.key + " of " +
                             std::string(kTimeRecordTable) + ", so its rows could not be deleted");
        }
        std::vector<int64_t> keys;
        while (statement.Fetch(m_what)) {
            const std::optional<int64_t> key =
                statement.Integer(keyColumn, m_what, m_table.keyType == SQL_BIGINT);
            if (!key) throw StoreError(m_what + ": it returned a row without a key");
            keys.push_back(*key);
        }
        statement.CloseCursor();
        return keys;
    }

    OdbcConnection& m_db;
    const OdbcTimeRecord& m_table;
    std::string m_what;
    std::string m_sql;
    std::vector<QueryParameter> m_parameters;
    std::vector<int> m_markers;  // parameter number (1, 2, ...) of each ? in turn
};

// The stored query's text from Stored_Query; nothing when the database has no such table.
std::optional<std::string> FetchStoredSql(OdbcConnection& db, std::string_view name,
                                          const std::string& what) {
    OdbcStatement statement(db, what);
    try {
        statement.ExecuteDirect("SELECT * FROM " + std::string(kStoredQueryTable) + " WHERE 1 = 0",
                                what);
    } catch (const OdbcError&) {
        if (db.Lost()) throw;
        return std::nullopt;
    }
    statement.CloseCursor();
    OdbcParameters queryName;
    queryName.AddText(name);
    statement.ExecuteDirect("SELECT " + std::string(kStoredQuerySqlColumn) + " FROM " +
                                std::string(kStoredQueryTable) + " WHERE " +
                                std::string(kStoredQueryNameColumn) + " = ?",
                            queryName, what);
    std::vector<std::optional<std::string>> found;
    while (statement.Fetch(what)) found.push_back(statement.Text(1, what));
    statement.CloseCursor();
    if (found.empty()) {
        throw StoreError(what + ": it is missing from " + std::string(kStoredQueryTable));
    }
    if (found.size() > 1) {
        throw StoreError(what + ": " + std::string(kStoredQueryTable) +
                         " holds more than one query of that name");
    }
    if (!found.front()) throw StoreError(what + ": its SQL is NULL");
    return *found.front();
}

// A procedure of that name as the driver lists it: its schema, its name as listed and its
// input parameters in order; nothing when the driver lists none.
struct ListedProcedure {
    std::string schema;
    std::string name;
    std::vector<QueryParameter> parameters;
};

// A parameter's name as the database writes it, without the marks some add ("@Meet code",
// "[Meet code]").
std::string PlainParameterName(std::string name) {
    if (!name.empty() && name.front() == '@') name.erase(0, 1);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    return name;
}

std::optional<ListedProcedure> FindProcedure(OdbcConnection& db, const OdbcDialect& dialect,
                                             std::string_view name, const std::string& what) {
    std::optional<ListedProcedure> found;
    {
        OdbcStatement procedures(db, what);
        std::string pattern = dialect.Pattern(name);
        db.Check(SQLProcedures(procedures.Handle().Get(), nullptr, 0, nullptr, 0,
                               reinterpret_cast<SQLCHAR*>(pattern.data()),
                               static_cast<SQLSMALLINT>(pattern.size())),
                 procedures.Handle(), what);
        while (procedures.Fetch(what)) {
            std::string listed = procedures.Text(3, what).value_or("");
            // Some drivers add the procedure's group number: "name;1".
            if (const size_t group = listed.rfind(';'); group != std::string::npos) {
                listed.erase(group);
            }
            if (!SameNameIgnoringCase(listed, name) || found) continue;
            found = ListedProcedure{procedures.Text(2, what).value_or(""), listed, {}};
        }
        procedures.CloseCursor();
    }
    if (!found) return std::nullopt;

    OdbcStatement columns(db, what);
    std::string schema = found->schema;
    std::string pattern = dialect.Pattern(found->name);
    db.Check(
        SQLProcedureColumns(columns.Handle().Get(), nullptr, 0,
                            schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(schema.data()),
                            static_cast<SQLSMALLINT>(schema.size()),
                            reinterpret_cast<SQLCHAR*>(pattern.data()),
                            static_cast<SQLSMALLINT>(pattern.size()), nullptr, 0),
        columns.Handle(), what);
    std::vector<std::pair<int64_t, QueryParameter>> inputs;
    while (columns.Fetch(what)) {
        const int64_t kind = columns.Integer(5, what).value_or(0);
        if (kind != SQL_PARAM_INPUT && kind != SQL_PARAM_INPUT_OUTPUT) continue;
        QueryParameter parameter;
        parameter.name = PlainParameterName(columns.Text(4, what).value_or(""));
        parameter.sqlType =
            static_cast<SQLSMALLINT>(columns.Integer(6, what).value_or(SQL_WVARCHAR));
        inputs.emplace_back(columns.Integer(18, what).value_or(0), std::move(parameter));
    }
    columns.CloseCursor();
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [position, parameter] : inputs) found->parameters.push_back(std::move(parameter));
    return found;
}

std::unique_ptr<OdbcHeatQuery> FetchHeatQuery(OdbcConnection& db, const OdbcDialect& dialect,
                                              const OdbcTimeRecord& table, std::string_view name,
                                              const std::string& what) {
    if (const std::optional<std::string> stored = FetchStoredSql(db, name, what)) {
        const StoredQuerySql sql(*stored, ParameterStyle::Odbc, what);
        if (FirstWord(sql.Sql()) != "SELECT") {
            throw StoreError(what +
                             ": it changes the database, or may: it must be a SELECT of "
                             "Time_Record rows");
        }
        std::vector<QueryParameter> parameters;
        for (const std::string& parameterName : sql.ParameterNames()) {
            parameters.push_back(QueryParameter{parameterName, SQL_WVARCHAR, std::nullopt});
        }
        std::string text = sql.Sql();
        std::vector<int> markers;
        for (const BracketParameterSql::Marker& marker : sql.Markers()) {
            markers.push_back(marker.parameter);
        }
        if (dialect.IsPostgres()) text = WithTypedMarkers(text, sql);
        return std::make_unique<OdbcHeatQuery>(db, table, what, text, std::move(parameters),
                                               std::move(markers));
    }
    std::optional<ListedProcedure> procedure = FindProcedure(db, dialect, name, what);
    if (!procedure) {
        throw StoreError(what + ": the database has no table " + std::string(kStoredQueryTable) +
                         " holding its stored queries, and its driver lists no procedure of "
                         "that name");
    }
    std::string call = "{CALL " + dialect.QualifiedName(procedure->schema, procedure->name) + "(";
    std::vector<int> markers;
    for (size_t i = 0; i < procedure->parameters.size(); ++i) {
        call += i == 0 ? "?" : ", ?";
        markers.push_back(static_cast<int>(i + 1));
    }
    call += ")}";
    return std::make_unique<OdbcHeatQuery>(db, table, what, call, std::move(procedure->parameters),
                                           std::move(markers));
}

// The ticket of an append: on PostgreSQL "transaction <id>", the server's number of the
// transaction that adds the row; elsewhere "row <key>", the row's key as its transaction saw
// it.
constexpr std::string_view kTransactionTicket = "transaction ";
constexpr std::string_view kRowTicket = "row ";

class OdbcTimeRecordTable final : public TimeRecordTable {
public:
    OdbcTimeRecordTable(OdbcConnection& db, const OdbcDialect& dialect, const OdbcTimeRecord& table)
        : m_db(db), m_dialect(dialect), m_table(table) {
        Prepare(kAppendFailure);
    }
    ~OdbcTimeRecordTable() override { AbandonIfConnectedAnew(); }
    OdbcTimeRecordTable(const OdbcTimeRecordTable&) = delete;
    OdbcTimeRecordTable& operator=(const OdbcTimeRecordTable&) = delete;

    void Append(const TimeRow& row, const CommitNotice& beforeCommit) override {
        ConnectIfLost(kAppendFailure);
        if (m_generation != m_db.Generation()) Prepare(kAppendFailure);
        OdbcParameters values;
        ForEachInsertValue(
            row,
            [&](std::string_view, const std::string& bytes, auto asStored) {
                values.AddText(asStored(bytes));
            },
            [&](double value) { values.AddDouble(value); });
        // One INSERT in a transaction of its own, with a ticket known before the commit: when
        // the commit's answer never comes, the database can still say whether it was done.
        m_db.SetAutocommit(false, kAppendFailure);
        m_autocommitOff = true;
        std::string ticket;
        try {
            if (m_dialect.IsPostgres()) {
                ticket = std::string(kTransactionTicket) +
                         std::to_string(Scalar("SELECT txid_current()", kAppendFailure, true));
            }
            (row.meetCode ? *m_withMeetCode : *m_withoutMeetCode).Execute(values, kAppendFailure);
            if (!m_dialect.IsPostgres()) {
                ticket = std::string(kRowTicket) +
                         std::to_string(Scalar(
                             "SELECT MAX(" + m_table.quotedKey + ") FROM " + m_table.qualifiedName,
                             kAppendFailure, m_table.keyType == SQL_BIGINT));
            }
            if (beforeCommit) beforeCommit(ticket);
        } catch (...) {
            RollBackQuietly();
            throw;
        }
        try {
            m_db.EndTransaction(true, kAppendFailure);
        } catch (StoreError& error) {
            if (m_db.Lost()) {
                error.SetCommitTicket(ticket);
            } else {
                RollBackQuietly();
            }
            throw;
        }
        // The row is committed: a failure to switch autocommit on again is no failure of the
        // append, and the next operation tries again.
        try {
            AutocommitOn(kAppendFailure);
        } catch (const StoreError&) {
        }
    }

    void DeleteAll() override {
        const char* what = "Cannot delete the rows of Time_Record";
        ConnectIfLost(what);
        AutocommitOn(what);
        // One statement, so the clear is all or nothing.
        OdbcStatement statement(m_db, what);
        statement.ExecuteDirect("DELETE FROM " + m_table.qualifiedName, what);
    }

    Landing WhetherLanded(const std::string& ticket, const TimeRow& row) override {
        const std::string_view kind = m_dialect.IsPostgres() ? kTransactionTicket : kRowTicket;
        const std::string_view number = std::string_view(ticket).substr(kind.size());
        if (!ticket.starts_with(kind) || number.empty() ||
            number.find_first_not_of("0123456789") != std::string_view::npos) {
            throw StoreError(std::string(kLandedFailure) + ": \"" + ticket +
                             "\" is not a ticket of this database");
        }
        ConnectIfLost(kLandedFailure);
        AutocommitOn(kLandedFailure);
        OdbcStatement statement(m_db, kLandedFailure);
        OdbcParameters values;
        if (m_dialect.IsPostgres()) {
            values.AddText(number);
            statement.ExecuteDirect("SELECT txid_status(CAST(? AS bigint))", values,
                                    kLandedFailure);
            const std::optional<std::string> answer =
                statement.Fetch(kLandedFailure) ? statement.Text(1, kLandedFailure) : std::nullopt;
            statement.CloseCursor();
            // NULL: a transaction too old for the server to remember; "in progress": the
            // commit is still going on.
            if (answer == "committed") return Landing::Landed;
            if (answer == "aborted") return Landing::NotLanded;
            return Landing::NotKnownYet;
        }
        // The key alone could have been given to another program's row after this one was
        // rolled back: the lane and lap must be the row's too.
        values.AddInteger(std::stoll(std::string(number)), m_table.keyType);
        values.AddDouble(row.lane);
        values.AddDouble(row.lap);
        statement.ExecuteDirect("SELECT COUNT(*) FROM " + m_table.qualifiedName + " WHERE " +
                                    m_table.quotedKey + " = ? AND " +
                                    m_table.WrittenName("Lane_number") + " = ? AND " +
                                    m_table.WrittenName("current_lap") + " = ?",
                                values, kLandedFailure);
        const int64_t found =
            statement.Fetch(kLandedFailure) ? statement.Integer(1, kLandedFailure).value_or(0) : 0;
        statement.CloseCursor();
        return found > 0 ? Landing::Landed : Landing::NotLanded;
    }

private:
    // Another operation (a heat clear) may have connected anew since the statements were
    // prepared: their handles went with the old connection.
    void AbandonIfConnectedAnew() {
        if (m_generation == m_db.Generation()) return;
        if (m_withMeetCode) m_withMeetCode->Abandon();
        if (m_withoutMeetCode) m_withoutMeetCode->Abandon();
    }

    void Prepare(std::string_view what) {
        AbandonIfConnectedAnew();
        const auto name = [this](std::string_view n) { return m_table.WrittenName(n); };
        m_withMeetCode.emplace(m_db, what);
        m_withMeetCode->Prepare(BuildTimeRecordInsert(true, ParameterStyle::Odbc, name).sql, what);
        m_withoutMeetCode.emplace(m_db, what);
        m_withoutMeetCode->Prepare(BuildTimeRecordInsert(false, ParameterStyle::Odbc, name).sql,
                                   what);
        m_generation = m_db.Generation();
    }

    void ConnectIfLost(std::string_view what) {
        if (!m_db.Lost()) return;
        // Statements of the lost connection go before it is replaced; a new connection is
        // in autocommit.
        m_withMeetCode.reset();
        m_withoutMeetCode.reset();
        m_db.ReconnectIfLost(what);
        m_autocommitOff = false;
    }

    void AutocommitOn(std::string_view what) {
        if (!m_autocommitOff) return;
        m_db.SetAutocommit(true, what);
        m_autocommitOff = false;
    }

    void RollBackQuietly() {
        if (m_db.Lost()) return;
        try {
            m_db.EndTransaction(false, "roll back");
            AutocommitOn("autocommit");
        } catch (const StoreError&) {
            // The next operation connects anew, or switches autocommit on again.
        }
    }

    int64_t Scalar(const std::string& sql, std::string_view what, bool wide) {
        OdbcStatement statement(m_db, what);
        statement.ExecuteDirect(sql, what);
        const std::optional<int64_t> value =
            statement.Fetch(what) ? statement.Integer(1, what, wide) : std::nullopt;
        statement.CloseCursor();
        if (!value) throw StoreError(std::string(what) + ": the database gave no key for the row");
        return *value;
    }

    OdbcConnection& m_db;
    const OdbcDialect& m_dialect;
    const OdbcTimeRecord& m_table;
    std::optional<OdbcStatement> m_withMeetCode;
    std::optional<OdbcStatement> m_withoutMeetCode;
    unsigned m_generation = 0;
    bool m_autocommitOff = false;
};

class OdbcResultsEngine final : public ResultsEngine {
public:
    OdbcResultsEngine(const std::string& connectionString, const std::string& what)
        : m_db(connectionString, what),
          m_dialect(ReadOdbcDialect(m_db, what)),
          m_table(ReadAndCheckOdbcTimeRecord(m_db, m_dialect, what)) {
        // The INSERTs are prepared now, so that a table that cannot take a time is refused at
        // load rather than in the middle of a heat.
        OdbcTimeRecordTable prepared(m_db, m_dialect, m_table);
        const std::string queryWhat =
            what + ": the stored query \"" + std::string(kHeatQueryName) + "\" cannot be used";
        const std::unique_ptr<OdbcHeatQuery> query =
            FetchHeatQuery(m_db, m_dialect, m_table, kHeatQueryName, queryWhat);
        query->CheckHeatQueryParameters();
        query->Probe();
    }

    std::unique_ptr<TimeRecordTable> OpenTimeRecord() override {
        m_db.ReconnectIfLost("Cannot open Time_Record");
        return std::make_unique<OdbcTimeRecordTable>(m_db, m_dialect, m_table);
    }

    std::unique_ptr<StoredQuery> FetchQuery(std::string_view name) override {
        const std::string what = "Cannot use the stored query \"" + std::string(name) + "\"";
        m_db.ReconnectIfLost(what);
        return FetchHeatQuery(m_db, m_dialect, m_table, name, what);
    }

    void Close() override { m_db.Close("Cannot close the results database"); }

private:
    OdbcConnection m_db;
    OdbcDialect m_dialect;
    OdbcTimeRecord m_table;
};

}  // namespace

std::unique_ptr<ResultsEngine> OpenOdbcResultsEngine(const std::string& connectionString,
                                                     std::string_view shownPath) {
    return std::make_unique<OdbcResultsEngine>(
        connectionString,
        "Cannot open the results database named by \"" + std::string(shownPath) + "\"");
}

}  // namespace ares
