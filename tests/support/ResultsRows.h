#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ares::testing {

// One Time_Record row as a second connection reads it back.
struct StoredRow {
    std::optional<std::string> meetCode;
    std::string messageType;
    std::string kindOfTime;
    std::string timeType;
    double event = 0;
    double heat = 0;
    double lane = 0;
    double lap = 0;
    std::string laneTime;
    std::string position;

    bool operator==(const StoredRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredRow& row);

// Every row of Time_Record in insertion order, read through its own connection.
std::vector<StoredRow> ReadStoredRows(const std::filesystem::path& database);

// Gives a stored query of the database (a row of Stored_Query) this SQL, as the meet software
// may have it, through a connection of its own.
void SetStoredQuery(const std::filesystem::path& database, const std::string& name,
                    const std::string& sql);

}  // namespace ares::testing
