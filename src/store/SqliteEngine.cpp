#include "store/SqliteEngine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/BracketParameters.h"
#include "store/DatabaseFileFormat.h"
#include "store/ResultsSchema.h"
#include "store/SqlNames.h"
#include "store/SqliteConnection.h"
#include "store/SqliteFileWatch.h"
#include "store/SqliteJournal.h"
#include "store/SqliteStatement.h"
#include "store/StoreError.h"
#include "store/StoredQuerySql.h"
#include "store/StoredText.h"
#include "store/TimeRecordCheck.h"
#include "store/TimeRecordInsert.h"
#include "store/TimeRow.h"

namespace ares {
namespace {

namespace fs = std::filesystem;

// SQLite's column affinity, worked out from the declared type by SQLite's own rules.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity AffinityOf(std::string declared) {
    std::transform(declared.begin(), declared.end(), declared.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto has = [&](const char* part) { return declared.find(part) != std::string::npos; };
    if (has("INT")) return Affinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
    if (has("BLOB") || declared.empty()) return Affinity::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
    return Affinity::Numeric;
}

bool TableExists(const SqliteConnection& db, std::string_view table, const std::string& what) {
    SqliteStatement find(db,
                         "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                         "COLLATE NOCASE",
                         what);
    find.BindText(1, table);
    const bool found = find.Step();
    find.Reset();
    return found;
}

// A table's columns as pragma table_info describes them, each declared type judged by the
// affinity it gives: numeric affinity turns the text " 1" into 1, text affinity keeps the
// number 5 as the text "5.0", and a column of no type (BLOB affinity) keeps either as given.
CatalogueTable ReadTable(const SqliteConnection& db, std::string_view table,
                         const std::string& what) {
    CatalogueTable found;
    found.exists = TableExists(db, table, what);
    if (!found.exists) return found;
    SqliteStatement info(
        db, "SELECT name, type, \"notnull\", dflt_value IS NOT NULL, pk FROM pragma_table_info(?1)",
        what);
    info.BindText(1, table);
    while (info.Step()) {
        CatalogueColumn column;
        column.name = info.ColumnText(0);
        column.declaredType = info.ColumnText(1);
        const Affinity affinity = AffinityOf(column.declaredType);
        column.keepsText = affinity == Affinity::Text || affinity == Affinity::Blob;
        column.keepsDouble = affinity != Affinity::Text;
        column.isInteger = affinity == Affinity::Integer;
        column.notNull = info.ColumnInt64(2) != 0;
        column.hasDefault = info.ColumnInt64(3) != 0;
        column.inPrimaryKey = info.ColumnInt64(4) > 0;
        found.columns.push_back(std::move(column));
    }
    info.Reset();
    return found;
}

// Checks Time_Record and returns the name of its integer key, through which the rows found
// by a stored query are deleted.
std::string ReadAndCheckTimeRecord(const SqliteConnection& db, const std::string& what) {
    TimeRecordRules rules;
    rules.names = CatalogueNames::IgnoringCase;
    rules.textColumn = "a text column (TEXT, CHAR or VARCHAR) so that texts are kept as received";
    rules.numberColumn =
        "a column of a number type (INTEGER, REAL, NUMERIC or none) so that numbers are kept "
        "as numbers";
    rules.integerKey = "INTEGER PRIMARY KEY";
    return CheckTimeRecord(ReadTable(db, kTimeRecordTable, what), rules, what);
}

// The ticket of an append: "row <key>", the key SQLite gave the row in its transaction.
constexpr std::string_view kRowTicket = "row ";

class SqliteTimeRecordTable final : public TimeRecordTable {
public:
    SqliteTimeRecordTable(const SqliteConnection& db, SqliteFileWatch& watch,
                          const std::string& keyColumn)
        : m_db(db),
          m_watch(watch),
          m_insert(db, InsertSql(true), kAppendFailure),
          m_insertWithoutMeetCode(db, InsertSql(false), kAppendFailure),
          m_deleteAll(db, "DELETE FROM " + QuotedName(kTimeRecordTable),
                      "Cannot delete the rows of Time_Record"),
          m_begin(db, "BEGIN IMMEDIATE", kAppendFailure),
          m_commit(db, "COMMIT", kAppendFailure),
          m_landed(db,
                   "SELECT count(*) FROM " + QuotedName(kTimeRecordTable) + " WHERE " +
                       QuotedName(keyColumn) + " = ?1 AND " + QuotedName("Lane_time") + " = ?2",
                   kLandedFailure) {}

    void Append(const TimeRow& row, const CommitNotice& beforeCommit) override {
        SqliteStatement& insert = row.meetCode ? m_insert : m_insertWithoutMeetCode;
        int index = 0;
        // Texts go in as UTF-8 characters, as SQLite's TEXT expects: raw console bytes above
        // 127 would make a reader fail on the whole query. Plain ASCII without NUL, nearly
        // every field, is bound as it is.
        ForEachInsertValue(
            row,
            [&](std::string_view, const std::string& text, auto asStored) {
                if (StoredAsItIs(text)) {
                    insert.BindText(++index, text);
                } else {
                    insert.BindTextCopy(++index, asStored(text));
                }
            },
            [&](double value) { insert.BindDouble(++index, value); });
        if (!beforeCommit) {
            // Autocommit: the row is committed when the step returns, or not at all. This
            // process hears SQLite's answer whatever happens, so it needs no ticket.
            m_watch.Guard([&] { insert.Run(); });
            return;
        }
        // The row's key is known inside its transaction, before the commit.
        m_watch.Guard([&] {
            m_begin.Run();
            try {
                insert.Run();
                beforeCommit(std::string(kRowTicket) +
                             std::to_string(sqlite3_last_insert_rowid(m_db.Handle())));
                m_commit.Run();
            } catch (...) {
                if (sqlite3_get_autocommit(m_db.Handle()) == 0) {
                    sqlite3_exec(m_db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
                }
                throw;
            }
        });
    }

    void DeleteAll() override {
        // One statement, so the clear is all or nothing: a failure (a lock held by the meet
        // software past the busy timeout) leaves the table as it was, not half emptied.
        m_watch.Guard([&] { m_deleteAll.Run(); });
    }

    Landing WhetherLanded(const std::string& ticket, const TimeRow& row) override {
        int64_t key = 0;
        const std::string_view digits = std::string_view(ticket).substr(kRowTicket.size());
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), key);
        if (!ticket.starts_with(kRowTicket) || error != std::errc() ||
            end != digits.data() + digits.size()) {
            throw StoreError(std::string(kLandedFailure) + ": \"" + ticket +
                             "\" is not a ticket of this database");
        }
        // The key alone could have been given again to another program's row after this one
        // was rolled back; its time must be the row's too.
        const std::string laneTime = ConsoleFieldText(row.laneTime);
        m_landed.BindInt64(1, key);
        m_landed.BindText(2, laneTime);
        int64_t found = 0;
        m_watch.Guard([&] {
            found = m_landed.Step() ? m_landed.ColumnInt64(0) : 0;
            m_landed.Reset();
        });
        return found > 0 ? Landing::Landed : Landing::NotLanded;
    }

private:
    static std::string InsertSql(bool withMeetCode) {
        return BuildTimeRecordInsert(withMeetCode, ParameterStyle::Sqlite, QuotedName).sql;
    }

    const SqliteConnection& m_db;
    SqliteFileWatch& m_watch;
    SqliteStatement m_insert;
    SqliteStatement m_insertWithoutMeetCode;
    SqliteStatement m_deleteAll;
    SqliteStatement m_begin;
    SqliteStatement m_commit;
    SqliteStatement m_landed;
};

std::string FetchQuerySql(const SqliteConnection& db, std::string_view name,
                          const std::string& what) {
    const CatalogueTable table = ReadTable(db, kStoredQueryTable, what);
    if (!table.exists) {
        throw StoreError(what + ": the database has no table " + std::string(kStoredQueryTable) +
                         " holding its stored queries");
    }
    for (const std::string_view column : {kStoredQueryNameColumn, kStoredQuerySqlColumn}) {
        if (std::none_of(table.columns.begin(), table.columns.end(), [&](const CatalogueColumn& c) {
                return SameNameIgnoringCase(c.name, column);
            })) {
            throw StoreError(what + ": " + std::string(kStoredQueryTable) + " has no column " +
                             std::string(column));
        }
    }
    SqliteStatement fetch(db,
                          "SELECT " + QuotedName(kStoredQuerySqlColumn) + " FROM " +
                              QuotedName(kStoredQueryTable) + " WHERE " +
                              QuotedName(kStoredQueryNameColumn) + " = ?1",
                          what);
    fetch.BindText(1, name);
    if (!fetch.Step()) {
        throw StoreError(what + ": it is missing from " + std::string(kStoredQueryTable));
    }
    if (fetch.ColumnIsNull(0)) {
        throw StoreError(what + ": its SQL is NULL");
    }
    std::string sql = fetch.ColumnText(0);
    if (fetch.Step()) {
        throw StoreError(what + ": " + std::string(kStoredQueryTable) +
                         " holds more than one query of that name");
    }
    fetch.Reset();
    return sql;
}

class SqliteStoredQuery final : public StoredQuery {
public:
    // "what" begins every error text of the query.
    SqliteStoredQuery(const SqliteConnection& db, std::string_view name, std::string keyColumn,
                      std::string what)
        : m_keyColumn(std::move(keyColumn)),
          m_sql(FetchQuerySql(db, name, what), ParameterStyle::Sqlite, what),
          m_select(db, m_sql.Sql(), m_sql.What()),
          m_remove(db,
                   "DELETE FROM " + QuotedName(kTimeRecordTable) + " WHERE " +
                       QuotedName(m_keyColumn) + " = ?1",
                   "Cannot delete a time of the heat from Time_Record") {
        if (!m_select.IsReadOnly()) {
            throw StoreError(m_sql.What() +
                             ": it changes the database; it must be a SELECT of Time_Record rows");
        }
        // Only bracket parameters: a ? or :name written into the SQL would never be set.
        const int declared = m_sql.ParameterCount();
        bool onlyOurs = m_select.ParameterCount() == declared;
        for (int i = 1; onlyOurs && i <= declared; ++i) {
            std::string numbered = "?";
            numbered += std::to_string(i);
            onlyOurs = m_select.ParameterName(i) == numbered;
        }
        if (!onlyOurs) {
            throw StoreError(m_sql.What() +
                             ": parameters must be written as [Name]; it uses another form");
        }
        std::vector<std::string> returned;
        for (int column = 0; column < m_select.ColumnCount(); ++column) {
            returned.push_back(m_select.ColumnName(column));
        }
        m_keyIndex = m_sql.KeyColumn(returned, m_keyColumn);
    }

    const StoredQuerySql& Sql() const { return m_sql; }

    void SetParameter(std::string_view name, double value) override {
        m_select.BindDouble(m_sql.ParameterNumber(name), value);
    }

    void SetParameter(std::string_view name, std::string_view text) override {
        // The only text parameter is the meet code, stored as MeetCodeText; the caller's
        // text may be gone before the query runs.
        m_select.BindTextCopy(m_sql.ParameterNumber(name), MeetCodeText(text));
    }

    void DeleteReturnedRows() override {
        // The keys are read to the end first: a delete on this connection commits only once
        // no statement of the connection is reading, and each delete must commit on its own.
        std::vector<int64_t> keys;
        while (m_select.Step()) {
            if (m_select.ColumnIsNull(m_keyIndex)) {
                m_select.Reset();
                m_sql.RefuseRowWithoutKey();
            }
            keys.push_back(m_select.ColumnInt64(m_keyIndex));
        }
        m_select.Reset();
        for (const int64_t key : keys) {
            m_remove.BindInt64(1, key);
            m_remove.Run();
        }
    }

    // Every parameter unset again (NULL), for the next use of the same prepared query.
    void ClearParameters() { m_select.ClearBindings(); }

private:
    std::string m_keyColumn;
    StoredQuerySql m_sql;
    SqliteStatement m_select;
    SqliteStatement m_remove;
    int m_keyIndex = -1;
};

// The stored query as the engine keeps it prepared between uses, lent for one use at a time
// with every parameter unset. A failed use leaves it reset and fit for the next one.
class LentStoredQuery final : public StoredQuery {
public:
    LentStoredQuery(SqliteStoredQuery& query, SqliteFileWatch& watch)
        : m_query(query), m_watch(watch) {
        m_query.ClearParameters();
    }

    void SetParameter(std::string_view name, double value) override {
        m_query.SetParameter(name, value);
    }
    void SetParameter(std::string_view name, std::string_view text) override {
        m_query.SetParameter(name, text);
    }
    void DeleteReturnedRows() override {
        m_watch.Guard([&] { m_query.DeleteReturnedRows(); });
    }

private:
    SqliteStoredQuery& m_query;
    SqliteFileWatch& m_watch;
};

class SqliteResultsEngine final : public ResultsEngine {
public:
    SqliteResultsEngine(const fs::path& host, std::string_view shownPath, const std::string& what)
        // The file's identity is taken before SQLite opens it, then watched at every write.
        : m_watch(host, std::string(shownPath)),
          // READWRITE without CREATE: a missing file is an error, never a new empty database.
          m_db(host, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, what) {
        // The file comes from another program: its schema may not call functions with side
        // effects from views or triggers, nor be written through the schema table.
        sqlite3_db_config(m_db.Handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db.Handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        if (sqlite3_db_readonly(m_db.Handle(), "main") == 1) {
            throw StoreError(what + ": the file is read-only, so no time could be stored");
        }
        SetUpSharedJournal(m_db, what);
        m_keyColumn = ReadAndCheckTimeRecord(m_db, what);
        // The statements capture will use must prepare now, so that a database that cannot
        // take a time is refused at load rather than in the middle of a heat.
        SqliteTimeRecordTable appendCheck(m_db, m_watch, m_keyColumn);
        const std::string queryWhat =
            what + ": the stored query \"" + std::string(kHeatQueryName) + "\" cannot be used";
        const SqliteStoredQuery query(m_db, kHeatQueryName, m_keyColumn, queryWhat);
        query.Sql().CheckHeatQueryParameters();
    }

    std::unique_ptr<TimeRecordTable> OpenTimeRecord() override {
        return std::make_unique<SqliteTimeRecordTable>(m_db, m_watch, m_keyColumn);
    }

    std::unique_ptr<StoredQuery> FetchQuery(std::string_view name) override {
        // Fetching, checking and preparing the query costs more than the clear itself, once
        // per heat. The prepared query is kept while no other connection has committed
        // anything since it was fetched: only another program (the meet software) can change
        // the stored query or the table, and any commit of theirs changes the data version.
        const int64_t version = DataVersion();
        if (!m_query || m_queryName != name || m_queryDataVersion != version) {
            m_query.reset();
            m_query = std::make_unique<SqliteStoredQuery>(
                m_db, name, m_keyColumn,
                "Cannot use the stored query \"" + std::string(name) + "\"");
            m_queryName = name;
            m_queryDataVersion = version;
        }
        return std::make_unique<LentStoredQuery>(*m_query, m_watch);
    }

    void SetLockWait(int milliseconds) override {
        m_db.Check(sqlite3_busy_timeout(m_db.Handle(), milliseconds),
                   "Cannot set how long the results database waits for a lock");
    }

    void BeginWriteGroup() override { m_watch.BeginGroup(); }
    void EndWriteGroup(bool check) override { m_watch.EndGroup(check); }

    void Close() override {
        m_query.reset();
        m_dataVersion.reset();
        m_db.Close();
    }

private:
    int64_t DataVersion() {
        if (!m_dataVersion) {
            m_dataVersion = std::make_unique<SqliteStatement>(
                m_db, "PRAGMA data_version", "Cannot read the results database's data version");
        }
        if (!m_dataVersion->Step()) {
            throw StoreError("Cannot read the results database's data version: no answer");
        }
        const int64_t version = m_dataVersion->ColumnInt64(0);
        m_dataVersion->Reset();
        return version;
    }

    SqliteFileWatch m_watch;
    SqliteConnection m_db;
    std::string m_keyColumn;
    // Statements on the connection, declared after it so that they are finalized first.
    std::unique_ptr<SqliteStatement> m_dataVersion;
    std::unique_ptr<SqliteStoredQuery> m_query;
    std::string m_queryName;
    int64_t m_queryDataVersion = 0;
};

}  // namespace

std::unique_ptr<ResultsEngine> OpenSqliteResultsEngine(const fs::path& host,
                                                       std::string_view shownPath) {
    return std::make_unique<SqliteResultsEngine>(
        host, shownPath, "Cannot open the results database \"" + std::string(shownPath) + "\"");
}

}  // namespace ares
