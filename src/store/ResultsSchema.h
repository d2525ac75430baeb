#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace ares {

// What the capture program needs to find in a results database, and the schema that
// "ares-capture-cli init-db" lays down.

inline constexpr std::string_view kTimeRecordTable = "Time_Record";
// The integer key of Time_Record in a database made by init-db. Another key name is fine
// as long as it is the table's INTEGER PRIMARY KEY.
inline constexpr std::string_view kTimeRecordKey = "ID";

enum class ColumnKind { Text, Double };

struct TimeRecordColumn {
    std::string_view name;
    ColumnKind kind;
};

// The ten columns, in the order a row's fields are set.
inline constexpr std::array<TimeRecordColumn, 10> kTimeRecordColumns{{
    {"Meet_code", ColumnKind::Text},
    {"message_type", ColumnKind::Text},
    {"Kind_of_time", ColumnKind::Text},
    {"time_type", ColumnKind::Text},
    {"Event_number", ColumnKind::Double},
    {"Heat_number", ColumnKind::Double},
    {"Lane_number", ColumnKind::Double},
    {"current_lap", ColumnKind::Double},
    {"Lane_time", ColumnKind::Text},
    {"Position", ColumnKind::Text},
}};

// The table of named queries kept in the results database, the way the meet software keeps
// its queries inside the file. Parameters in their SQL are written in square brackets.
inline constexpr std::string_view kStoredQueryTable = "Stored_Query";
inline constexpr std::string_view kStoredQueryNameColumn = "Name";
inline constexpr std::string_view kStoredQuerySqlColumn = "Sql";

// The query that finds the times of one heat of one meet, and its parameters.
inline constexpr std::string_view kHeatQueryName = "Times for 1 event";
inline constexpr std::string_view kEventNumberParameter = "Event number";
inline constexpr std::string_view kHeatNumberParameter = "Heat number";
inline constexpr std::string_view kMeetCodeParameter = "Meet code";
inline constexpr std::array<std::string_view, 3> kHeatQueryParameters{
    kEventNumberParameter, kHeatNumberParameter, kMeetCodeParameter};

// The text of "Times for 1 event" in a new database. A row whose Meet_code is NULL (the
// column's default, left by a replay) never equals a meet code, and a NULL "Meet code"
// parameter matches no row, so a clear without a meet code deletes nothing.
inline constexpr std::string_view kHeatQuerySql =
    "SELECT * FROM Time_Record WHERE Event_number = [Event number] AND Heat_number = "
    "[Heat number] AND Meet_code = [Meet code]";

// Statements that create Time_Record (Meet_code defaults to NULL), its index for the heat
// query and the stored-query table, in a database that has none of them.
inline constexpr std::string_view kResultsSchemaSql =
    "CREATE TABLE Time_Record (\n"
    "    ID INTEGER PRIMARY KEY,\n"
    "    Meet_code TEXT DEFAULT NULL,\n"
    "    message_type TEXT,\n"
    "    Kind_of_time TEXT,\n"
    "    time_type TEXT,\n"
    "    Event_number REAL,\n"
    "    Heat_number REAL,\n"
    "    Lane_number REAL,\n"
    "    current_lap REAL,\n"
    "    Lane_time TEXT,\n"
    "    Position TEXT\n"
    ");\n"
    "CREATE INDEX Time_Record_Heat ON Time_Record (Event_number, Heat_number, Meet_code);\n"
    "CREATE TABLE Stored_Query (\n"
    "    Name TEXT PRIMARY KEY NOT NULL,\n"
    "    Sql TEXT NOT NULL\n"
    ");\n";

// Creates a new results database at a host path: the schema above and "Times for 1 event",
// in WAL journal mode. Refuses a path where anything already exists (it never overwrites)
// and removes what it created when a step fails. Throws StoreError.
void CreateResultsDatabase(const std::filesystem::path& hostPath);

}  // namespace ares
