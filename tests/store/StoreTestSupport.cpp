#include "StoreTestSupport.h"

#include <sqlite3.h>

#include <stdexcept>

#include "store/StoreError.h"

namespace ares::testing {

OtherConnection::OtherConnection(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open " + file.string() + ": " + why);
    }
}

OtherConnection::~OtherConnection() {
    sqlite3_close_v2(m_db);
}

void OtherConnection::Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : "unknown";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + why);
    }
}

namespace {

struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(s); }
    bool Step(sqlite3* db) {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("step: ") + sqlite3_errmsg(db));
    }
};

std::string ColumnBytes(sqlite3_stmt* s, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(s, column))) : "";
}

}  // namespace

long long OtherConnection::Count(const std::string& sql) {
    Statement st(m_db, sql);
    if (!st.Step(m_db)) throw std::runtime_error(sql + ": no row");
    return sqlite3_column_int64(st.s, 0);
}

std::string OtherConnection::Text(const std::string& sql) {
    Statement st(m_db, sql);
    if (!st.Step(m_db)) throw std::runtime_error(sql + ": no row");
    return ColumnBytes(st.s, 0);
}

void OtherConnection::SetQuerySql(const std::string& name, const std::string& sql) {
    Statement st(m_db, "INSERT OR REPLACE INTO Stored_Query (Name, Sql) VALUES (?1, ?2)");
    sqlite3_bind_text(st.s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.s, 2, sql.data(), static_cast<int>(sql.size()), SQLITE_TRANSIENT);
    st.Step(m_db);
}

std::vector<TimeRow> ReadTimeRows(const std::filesystem::path& file) {
    std::vector<TimeRow> rows;
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        throw std::runtime_error("cannot open " + file.string());
    }
    {
        Statement st(raw,
                     "SELECT Meet_code, message_type, Kind_of_time, time_type, Event_number, "
                     "Heat_number, Lane_number, current_lap, Lane_time, Position FROM "
                     "Time_Record ORDER BY rowid");
        while (st.Step(raw)) {
            TimeRow row;
            if (sqlite3_column_type(st.s, 0) != SQLITE_NULL) row.meetCode = ColumnBytes(st.s, 0);
            row.messageType = ColumnBytes(st.s, 1);
            row.kindOfTime = ColumnBytes(st.s, 2);
            row.timeType = ColumnBytes(st.s, 3);
            row.event = sqlite3_column_double(st.s, 4);
            row.heat = sqlite3_column_double(st.s, 5);
            row.lane = sqlite3_column_double(st.s, 6);
            row.lap = sqlite3_column_double(st.s, 7);
            row.laneTime = ColumnBytes(st.s, 8);
            row.position = ColumnBytes(st.s, 9);
            rows.push_back(std::move(row));
        }
    }
    sqlite3_close(raw);
    return rows;
}

std::vector<RowFields> AllFields(const std::vector<TimeRow>& rows) {
    std::vector<RowFields> out;
    for (const auto& row : rows) out.push_back(Fields(row));
    return out;
}

std::string StoreErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const StoreError& error) {
        return error.what();
    }
    return "(no StoreError)";
}

TimeRow LaneRow(std::optional<std::string> meet, double event, double heat, double lane,
                std::string time) {
    return TimeRow{std::move(meet), "\x08", "F", "T", event, heat, lane, 2, std::move(time), " 1"};
}

}  // namespace ares::testing
