#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StoreTestSupport.h"
#include "store/TimeRow.h"

namespace ares::testing {

class TempDriveMap;

// A SQLite results database as the tests of both engines use it: a file made as init-db
// makes it on drive c:, and a connection of its own beside the store's, as the meet software
// has, for changing the database and reading back what the store wrote.
class SqliteTestDatabase {
public:
    // Time_Record made again by ReplaceTimeRecord: init-db's columns, named as init-db names
    // them; the number and key columns in this engine's types.
    static constexpr const char* kTimeRecordColumns =
        "ID INTEGER PRIMARY KEY, Meet_code TEXT, message_type TEXT, Kind_of_time TEXT, "
        "time_type TEXT, Event_number REAL, Heat_number REAL, Lane_number REAL, current_lap "
        "REAL, Lane_time TEXT, Position TEXT";
    // How the meet software begins a long read that sees one snapshot all through.
    static constexpr const char* kBeginSnapshotRead = "BEGIN";
    using Connection = OtherConnection;

    // Why the engine cannot be tested here; nothing when it can.
    static std::optional<std::string> Unavailable() { return std::nullopt; }
    // A name written unquoted in SQL, as the catalogue keeps it: as written.
    static std::string CatalogueName(std::string_view name) { return std::string(name); }

    // Makes the file c:\<name>.db.
    SqliteTestDatabase(const TempDriveMap& map, const std::string& name);

    const std::string& WindowsPath() const { return m_windowsPath; }
    const std::filesystem::path& HostPath() const { return m_host; }

    // A new connection of its own.
    OtherConnection Connect() const { return OtherConnection(m_host); }
    void Exec(const std::string& sql) const { Connect().Exec(sql); }
    long long Count(const std::string& sql) const { return Connect().Count(sql); }
    // Every row of Time_Record in key order.
    std::vector<TimeRow> Rows() const { return ReadTimeRows(m_host); }
    // Sets the text of "Times for 1 event".
    void SetHeatQuery(const std::string& sql) const;
    // Drops Time_Record and creates it again, empty, with these column definitions.
    void ReplaceTimeRecord(const std::string& columns) const;

private:
    std::string m_windowsPath;
    std::filesystem::path m_host;
};

}  // namespace ares::testing
