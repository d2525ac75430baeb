#include "store/ResultsStore.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/DriveMap.h"
#include "store/ConnectionFile.h"
#ifdef ARES_WITH_POSTGRES
#include "store/PostgresConnectionFile.h"
#include "store/PostgresEngine.h"
#endif
#include "store/DatabaseFileFormat.h"
#include "store/OdbcConnectionString.h"
#include "store/OdbcEngine.h"
#include "store/ResultsEngine.h"
#include "store/ResultsSchema.h"
#include "store/SqliteEngine.h"

namespace ares {
namespace {

std::unique_ptr<ResultsEngine> OpenEngineFor(const std::filesystem::path& host,
                                             std::string_view windowsPath) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "\"" + std::string(...).
    std::string shown = "\"";
    shown.append(windowsPath).append("\"");
    switch (SniffDatabaseFile(host, windowsPath)) {
        case DatabaseFileFormat::Sqlite:
            return OpenSqliteResultsEngine(host, windowsPath);
        case DatabaseFileFormat::PostgresConnectionFile:
#ifdef ARES_WITH_POSTGRES
            return OpenPostgresResultsEngine(ReadConnectionFile(host, windowsPath), windowsPath);
#else
            throw StoreError(shown +
                             " names a PostgreSQL server by a libpq connection string; this "
                             "build reaches PostgreSQL through its ODBC driver. Write the "
                             "connection file as an ODBC connection string "
                             "(Driver={PostgreSQL Unicode};Server=...;Database=...;UID=...).");
#endif
        case DatabaseFileFormat::OdbcConnectionFile:
            return OpenOdbcResultsEngine(ReadOdbcConnectionFile(host, windowsPath), windowsPath);
#ifdef _WIN32
        // The meet software's own file, through Access's ODBC driver.
        case DatabaseFileFormat::Jet:
        case DatabaseFileFormat::Ace:
            return OpenOdbcResultsEngine(AccessConnectionString(host.string()), windowsPath);
#else
        case DatabaseFileFormat::Jet:
            throw StoreError(shown +
                             " is a Microsoft Access (Jet, .mdb) database; Access files are not "
                             "supported on this platform. Use a SQLite results database "
                             "(ares-capture-cli init-db creates one).");
        case DatabaseFileFormat::Ace:
            throw StoreError(shown +
                             " is a Microsoft Access (ACE, .accdb) database; Access files are "
                             "not supported on this platform. Use a SQLite results database "
                             "(ares-capture-cli init-db creates one).");
#endif
        case DatabaseFileFormat::Unknown:
            break;
    }
    throw StoreError(shown +
                     " is not a results database: it is not a SQLite database file, nor a "
                     "connection file naming a PostgreSQL server or an ODBC data source");
}

}  // namespace

ResultsStore::ResultsStore(const DriveMap& drives) : m_drives(drives) {}

// The open Time_Record goes before the engine whose connection it uses (member order).
ResultsStore::~ResultsStore() = default;

ResultsEngine& ResultsStore::OpenDatabaseOrThrow(const char* operation) const {
    if (!m_engine) {
        throw StoreError(std::string("Cannot ") + operation + ": no results database is open");
    }
    return *m_engine;
}

void ResultsStore::Open(std::string_view windowsPath) {
    // The handle is set again: what it held goes first, with the table opened on it.
    m_timeRecord.reset();
    m_engine.reset();
    const std::optional<std::filesystem::path> host = m_drives.Resolve(windowsPath);
    if (!host) {
        throw StoreError("Could not find file \"" + std::string(windowsPath) +
                         "\": the path names no place on this machine");
    }
    m_engine = OpenEngineFor(*host, windowsPath);
    if (m_lockWaitMs) m_engine->SetLockWait(*m_lockWaitMs);
}

void ResultsStore::SetLockWait(int milliseconds) {
    if (m_engine && milliseconds != m_lockWaitMs) m_engine->SetLockWait(milliseconds);
    m_lockWaitMs = milliseconds;
}

bool ResultsStore::IsOpen() const {
    return m_engine != nullptr;
}

void ResultsStore::OpenTimeRecord() {
    ResultsEngine& engine = OpenDatabaseOrThrow("open Time_Record");
    m_timeRecord.reset();
    m_timeRecord = engine.OpenTimeRecord();
}

bool ResultsStore::TimeRecordOpen() const {
    return m_timeRecord != nullptr;
}

void ResultsStore::AppendTime(const TimeRow& row, const CommitNotice& beforeCommit) {
    OpenDatabaseOrThrow("add a time");
    // Never opened here behind the caller's back: appending without an open Time_Record is
    // a fault of the caller's sequence, and it is reported.
    if (!m_timeRecord) throw StoreError("Cannot add a time: Time_Record is not open");
    m_timeRecord->Append(row, beforeCommit);
}

Landing ResultsStore::WhetherLanded(const std::string& ticket, const TimeRow& row) {
    OpenDatabaseOrThrow("find out whether a time was stored");
    if (!m_timeRecord) {
        throw StoreError("Cannot find out whether a time was stored: Time_Record is not open");
    }
    return m_timeRecord->WhetherLanded(ticket, row);
}

void ResultsStore::ClearHeatTimes(double event, double heat,
                                  const std::optional<std::string>& meetCode) {
    ResultsEngine& engine = OpenDatabaseOrThrow("clear the times of a heat");
    // Asked for at every use: the meet software may change the query while we run.
    const std::unique_ptr<StoredQuery> query = engine.FetchQuery(kHeatQueryName);
    query->SetParameter(kEventNumberParameter, event);
    query->SetParameter(kHeatNumberParameter, heat);
    if (meetCode) query->SetParameter(kMeetCodeParameter, std::string_view(*meetCode));
    query->DeleteReturnedRows();
}

void ResultsStore::ClearTimeRecord() {
    ResultsEngine& engine = OpenDatabaseOrThrow("clear Time_Record");
    // Uses the open Time_Record's place: whatever it held is released, and it is left closed
    // even when the clear fails.
    m_timeRecord.reset();
    m_timeRecord = engine.OpenTimeRecord();
    try {
        m_timeRecord->DeleteAll();
    } catch (...) {
        m_timeRecord.reset();
        throw;
    }
    m_timeRecord.reset();
}

void ResultsStore::CloseTimeRecord() {
    OpenDatabaseOrThrow("close Time_Record");
    if (!m_timeRecord) throw StoreError("Cannot close Time_Record: Time_Record is not open");
    m_timeRecord.reset();
}

ResultsStore::WriteGroup::WriteGroup(ResultsEngine* engine) : m_engine(engine) {
    if (m_engine) m_engine->BeginWriteGroup();
}

ResultsStore::WriteGroup::WriteGroup(WriteGroup&& other) noexcept : m_engine(other.m_engine) {
    other.m_engine = nullptr;
}

ResultsStore::WriteGroup::~WriteGroup() {
    if (m_engine) m_engine->EndWriteGroup(false);
}

void ResultsStore::WriteGroup::End() {
    ResultsEngine* engine = std::exchange(m_engine, nullptr);
    if (engine) engine->EndWriteGroup(true);
}

ResultsStore::WriteGroup ResultsStore::GroupWrites() {
    return WriteGroup(m_engine.get());
}

void ResultsStore::Close() {
    OpenDatabaseOrThrow("close the results database");
    m_timeRecord.reset();
    // The engine is released even when its close reports a failure.
    const std::unique_ptr<ResultsEngine> engine = std::move(m_engine);
    engine->Close();
}

}  // namespace ares
