#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store/ResultsWrites.h"

namespace ares {

struct TimeRow;

// The engine behind ResultsStore: one open results database, a SQLite file or a PostgreSQL
// server, behind the same operations. Every operation throws StoreError on failure and
// commits each row it adds or deletes on its own; none leaves a transaction open.
//
// The handles an engine hands out use its connection and must be destroyed before it.

// Time_Record opened for appending (ResultsStore::OpenTimeRecord).
class TimeRecordTable {
public:
    virtual ~TimeRecordTable() = default;
    // Adds one row; a row without a meet code leaves Meet_code to the table's default. With
    // `beforeCommit`, its commit ticket is handed over before the commit (see ResultsWrites);
    // an engine whose commit's answer can be lost (a server) makes a ticket for every append
    // and puts it on the StoreError when the answer does not come.
    virtual void Append(const TimeRow& row, const CommitNotice& beforeCommit) = 0;
    // Deletes every row of every meet, all at once.
    virtual void DeleteAll() = 0;
    // Whether the append that handed out this ticket is in the table.
    virtual Landing WhetherLanded(const std::string& ticket, const TimeRow& row) = 0;
};

// A stored query fetched from the database, with its parameters being set.
class StoredQuery {
public:
    virtual ~StoredQuery() = default;
    // Throw StoreError for a name the query does not declare. A declared parameter that is
    // never set is NULL.
    virtual void SetParameter(std::string_view name, double value) = 0;
    virtual void SetParameter(std::string_view name, std::string_view text) = 0;
    // Runs the query and deletes from Time_Record each row it returned, one by one.
    virtual void DeleteReturnedRows() = 0;
};

class ResultsEngine {
public:
    virtual ~ResultsEngine() = default;
    virtual std::unique_ptr<TimeRecordTable> OpenTimeRecord() = 0;
    // The query as the database holds it now. An engine may keep it prepared between uses
    // as long as it knows that nothing has changed the database since; every parameter of
    // the query handed out is unset.
    virtual std::unique_ptr<StoredQuery> FetchQuery(std::string_view name) = 0;
    // Writes between these two are checked together where the engine checks its writes at
    // all (a SQLite file is watched for being moved away): before the first and, with
    // `check`, after the last, instead of around each. See ResultsStore::WriteGroup.
    virtual void BeginWriteGroup() {}
    virtual void EndWriteGroup(bool check) { (void)check; }
    // How long a write waits for a lock that another program holds before it fails; engines
    // that wait in a way of their own keep it.
    virtual void SetLockWait(int milliseconds) { (void)milliseconds; }
    // Closes the database, reporting a failure; the destructor closes quietly.
    virtual void Close() = 0;
};

}  // namespace ares
