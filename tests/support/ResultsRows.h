#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ares::testing {

// One Time_Record row as a second connection reads it back.
struct StoredRow {
    std::optional<std::string> Meet_code;
    std::string message_type;
    std::string Kind_of_time;
    std::string time_type;
    double Event_number = 0;
    double Heat_number = 0;
    double Lane_number = 0;
    double current_lap = 0;
    std::string Lane_time;
    std::string Position;

    bool operator==(const StoredRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const StoredRow& row);

// Every row of Time_Record in insertion order, read through its own connection.
std::vector<StoredRow> ReadStoredRows(const std::filesystem::path& database);

}  // namespace ares::testing
