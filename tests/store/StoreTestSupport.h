#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "store/TimeRow.h"

struct sqlite3;

namespace ares::testing {

// A connection of its own to a database file, as the meet software would have: for setting
// up fixtures and reading back what the store wrote.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path& file);
    ~OtherConnection();
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    // Runs SQL; throws std::runtime_error with SQLite's message.
    void Exec(const std::string& sql);
    // The first column of the first row as an integer.
    long long Count(const std::string& sql);
    std::string Text(const std::string& sql);
    // Sets the text of a stored query (bound as a value).
    void SetQuerySql(const std::string& name, const std::string& sql);

private:
    sqlite3* m_db = nullptr;
};

// Every row of Time_Record in key order, read through its own connection.
std::vector<TimeRow> ReadTimeRows(const std::filesystem::path& file);

// The fields of a row, for comparing rows exactly (doubles included) with readable output.
inline auto Fields(const TimeRow& r) {
    return std::make_tuple(r.meetCode, r.messageType, r.kindOfTime, r.timeType, r.event, r.heat,
                           r.lane, r.lap, r.laneTime, r.position);
}
using RowFields = decltype(Fields(TimeRow{}));

std::vector<RowFields> AllFields(const std::vector<TimeRow>& rows);

// The text of the StoreError an action throws, or "(no StoreError)".
std::string StoreErrorOf(const std::function<void()>& action);

// A lane time row of a meet, event, heat and lane as the live poll would pass it.
TimeRow LaneRow(std::optional<std::string> meet, double event, double heat, double lane,
                std::string time = "     1:02.37");

}  // namespace ares::testing
