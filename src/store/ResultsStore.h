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

// The results database of the capture window: the open database (its engine) and the
// Time_Record table opened for appending rows (a TimeRecordTable). Every operation throws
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

    // Opens Time_Record for appending.
    void OpenTimeRecord();
    bool TimeRecordOpen() const;

    // Adds one row to the open Time_Record; the row is committed when the call returns.
    void AppendTime(const TimeRow& row) { AppendTime(row, CommitNotice()); }
    void AppendTime(const TimeRow& row, const CommitNotice& beforeCommit) override;

    // Deletes every row the stored query "Times for 1 event" returns for these parameters.
    // An unset meet code leaves the "Meet code" parameter unset (it binds NULL).
    void ClearHeatTimes(double event, double heat,
                        const std::optional<std::string>& meetCode) override;

    // Whether an append whose commit's answer was lost is in Time_Record (which must be open
    // for appending).
    Landing WhetherLanded(const std::string& ticket, const TimeRow& row) override;

    // How long a write waits for a lock another program holds, from now on and for every
    // database opened later; until set, each engine waits as long as it waits by itself
    // (5 s).
    void SetLockWait(int milliseconds);

    // Opens Time_Record afresh, deletes every row of it, and closes it again.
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
    std::unique_ptr<ResultsEngine> m_engine;  // set while a database is open
    // Time_Record opened for appending; declared after the engine so that it goes first, as
    // it uses the engine's connection.
    std::unique_ptr<TimeRecordTable> m_timeRecord;
};

}  // namespace ares
