#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ares {

class DriveMap;

// A failure of the results database: the text says what failed and the engine's reason.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of Time_Record, its fields in the order they are set. The live poll sets the meet
// code; the replay leaves it unset so that the column takes the table's default.
struct TimeRow {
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
};

class ResultsEngine;
class TimeRecordTable;

// The results database of the capture window: the database handle (Results_DB) and the
// Time_Record handle through which rows are appended (Results_RS). Every operation throws
// StoreError on failure; nothing is retried and no transaction is held open between calls,
// so each appended or deleted row stands as soon as its call returns.
class ResultsStore {
public:
    explicit ResultsStore(const DriveMap& drives);
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // Opens an existing results database, shared and writable; the path goes through the
    // drive map and names a SQLite file or a connection file naming a PostgreSQL server
    // (the kind is told by the file's first bytes). A database opened before is closed first.
    void Open_Results_DB(std::string_view windowsPath);
    bool Results_DB_Open() const;

    // Opens Time_Record for appending (Results_RS).
    void Open_Time_Record();
    bool Results_RS_Open() const;

    // Adds one row through Results_RS; the row is committed when the call returns.
    void Append_Time(const TimeRow& row);

    // Deletes every row the stored query "Times for 1 event" returns for these parameters.
    // An unset meet code leaves the "Meet code" parameter unset (it binds NULL).
    void Clear_Heat_Times(double event, double heat, const std::optional<std::string>& meetCode);

    // Opens Results_RS afresh, deletes every row of Time_Record, and closes Results_RS.
    void Clear_Time_Record();

    void Close_Time_Record();
    void Close_Results_DB();

private:
    // The engine of the open database; throws StoreError naming the operation when none is.
    ResultsEngine& OpenDatabaseOrThrow(const char* operation) const;

    const DriveMap& m_drives;
    std::unique_ptr<ResultsEngine> m_engine;  // set while Results_DB is open
    // Results_RS; declared after the engine so that it goes first, as it uses the engine's
    // connection.
    std::unique_ptr<TimeRecordTable> m_timeRecord;
};

}  // namespace ares
