#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/ResultsWrites.h"
#include "store/StoreError.h"
#include "store/TimeRow.h"

namespace ares {

class DriveMap;

class ResultsEngine;
class TimeRecordTable;

// The results database of the capture window: the database handle (Results_DB) and the
// Time_Record handle through which rows are appended (Results_RS). Every operation throws
// StoreError on failure; nothing is retried and no transaction is held open between calls,
// so each appended or deleted row stands as soon as its call returns.
class ResultsStore : public ResultsWrites {
public:
    explicit ResultsStore(const DriveMap& drives);
    ~ResultsStore() override;
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // Opens an existing results database, shared and writable; the path goes through the
    // drive map and names a SQLite file or a connection file naming a PostgreSQL server
    // (the kind is told by the file's first bytes). A database opened before is closed first.
    void Open(std::string_view windowsPath);
    bool IsOpen() const;

    // Opens Time_Record for appending (Results_RS).
    void OpenTimeRecord();
    bool TimeRecordOpen() const;

    // Adds one row through Results_RS; the row is committed when the call returns.
    void AppendTime(const TimeRow& row) { AppendTime(row, CommitNotice()); }
    void AppendTime(const TimeRow& row, const CommitNotice& beforeCommit) override;

    // Deletes every row the stored query "Times for 1 event" returns for these parameters.
    // An unset meet code leaves the "Meet code" parameter unset (it binds NULL).
    void ClearHeatTimes(double event, double heat,
                        const std::optional<std::string>& meetCode) override;

    // Whether an append whose commit's answer was lost is in Time_Record (through
    // Results_RS, which must be open).
    Landing WhetherLanded(const std::string& ticket, const TimeRow& row) override;

    // How long a write waits for a lock another program holds, from now on and for every
    // database opened later; until set, each engine waits as long as it waits by itself
    // (5 s).
    void SetLockWait(int milliseconds);

    // Opens Results_RS afresh, deletes every row of Time_Record, and closes Results_RS.
    void ClearTimeRecord();

    void CloseTimeRecord();
    void Close();

    // Writes that belong together: the rows of one replayed log line, thousands a second.
    // While a group is alive the engine checks its database before the group's first write
    // and after End rather than around every write. A group that is destroyed without End
    // (a write failed) checks nothing more.
    class WriteGroup {
    public:
        explicit WriteGroup(ResultsEngine* engine);
        WriteGroup(WriteGroup&& other) noexcept;
        WriteGroup& operator=(WriteGroup&&) = delete;
        ~WriteGroup();
        // Throws StoreError when the check after the group's last write finds a fault.
        void End();

    private:
        ResultsEngine* m_engine;
    };
    // A group on the open database; one that does nothing when none is open.
    WriteGroup GroupWrites();

private:
    // The engine of the open database; throws StoreError naming the operation when none is.
    ResultsEngine& OpenDatabaseOrThrow(const char* operation) const;

    const DriveMap& m_drives;
    std::optional<int> m_lockWaitMs;
    std::unique_ptr<ResultsEngine> m_engine;  // set while Results_DB is open
    // Results_RS; declared after the engine so that it goes first, as it uses the engine's
    // connection.
    std::unique_ptr<TimeRecordTable> m_timeRecord;
};

}  // namespace ares
