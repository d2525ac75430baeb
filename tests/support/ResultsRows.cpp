#include "support/ResultsRows.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace ares::testing {
namespace {

std::string Text(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const StoredRow& row) {
    return out << "{meet=" << (row.meetCode ? "'" + *row.meetCode + "'" : "NULL") << " "
               << row.messageType << row.kindOfTime << row.timeType << " ev=" << row.event
               << " ht=" << row.heat << " ln=" << row.lane << " lap=" << row.lap << " time='"
               << row.laneTime << "' pos='" << row.position << "'}";
}

std::vector<StoredRow> ReadStoredRows(const std::filesystem::path& database) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw std::runtime_error("cannot open " + database.string() + ": " + why);
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* rawStatement = nullptr;
    const char* sql =
        "SELECT Meet_code, message_type, Kind_of_time, time_type, Event_number, Heat_number, "
        "Lane_number, current_lap, Lane_time, Position FROM Time_Record ORDER BY rowid";
    if (sqlite3_prepare_v2(db.get(), sql, -1, &rawStatement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot read Time_Record: ") +
                                 sqlite3_errmsg(db.get()));
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(rawStatement,
                                                                         &sqlite3_finalize);
    std::vector<StoredRow> rows;
    int step;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        StoredRow row;
        if (sqlite3_column_type(statement.get(), 0) != SQLITE_NULL)
            row.meetCode = Text(statement.get(), 0);
        row.messageType = Text(statement.get(), 1);
        row.kindOfTime = Text(statement.get(), 2);
        row.timeType = Text(statement.get(), 3);
        row.event = sqlite3_column_double(statement.get(), 4);
        row.heat = sqlite3_column_double(statement.get(), 5);
        row.lane = sqlite3_column_double(statement.get(), 6);
        row.lap = sqlite3_column_double(statement.get(), 7);
        row.laneTime = Text(statement.get(), 8);
        row.position = Text(statement.get(), 9);
        rows.push_back(row);
    }
    if (step != SQLITE_DONE) {
        throw std::runtime_error(std::string("reading Time_Record failed: ") +
                                 sqlite3_errmsg(db.get()));
    }
    return rows;
}

void SetStoredQuery(const std::filesystem::path& database, const std::string& name,
                    const std::string& sql) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw std::runtime_error("cannot open " + database.string() + ": " + why);
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "UPDATE Stored_Query SET Sql = ?1 WHERE Name = ?2", -1,
                           &rawStatement, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot change Stored_Query: ") +
                                 sqlite3_errmsg(db.get()));
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(rawStatement,
                                                                         &sqlite3_finalize);
    sqlite3_bind_text(statement.get(), 1, sql.data(), static_cast<int>(sql.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(statement.get(), 2, name.data(), static_cast<int>(name.size()),
                      SQLITE_TRANSIENT);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        throw std::runtime_error(std::string("cannot change Stored_Query: ") +
                                 sqlite3_errmsg(db.get()));
    }
    if (sqlite3_changes(db.get()) != 1) {
        throw std::runtime_error("no stored query named \"" + name + "\" in " + database.string());
    }
}

}  // namespace ares::testing
