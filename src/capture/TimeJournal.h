#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "capture/DatabaseWrite.h"
#include "platform/HostFile.h"

namespace ares {

class DriveMap;

// The writes waiting for the results database, oldest first, kept on disk in a journal in the
// communications log's folder, one for each database: "c:\tmp\ares-waiting-<8 hex digits>.txt",
// whose first line names the database. A program that ends, or is killed, with writes
// waiting finds them there at its next start with the same database.
//
// The journal is a text file of CR LF lines, each ending in a checksum, so that a line torn by
// a full disk or a crash is known and passed over: the writes in order, each with its number
// ("time", "clear"), and how far they have reached the database: "sending" with the ticket of
// the first write's commit about to be sent (everything before it is stored), "unsure" with
// the ticket of a commit whose answer was lost, "stored". A line written twice (after a
// failed write) counts once. The file is removed once nothing waits.
class TimeJournal {
public:
    struct Entry {
        uint64_t number = 0;  // in the file, counted from 1
        DatabaseWrite write;
        // The ticket of a commit whose answer was lost, or of one that may have been sent
        // before the program ended: the database is asked about it before the write is sent
        // again.
        std::optional<std::string> ticket;
    };

    // The journal of the database at this Windows path, as an earlier run left it. Throws
    // nothing: a journal that cannot be read or written is told by Problem().
    TimeJournal(const DriveMap& drives, std::string databasePath);
    ~TimeJournal();
    TimeJournal(const TimeJournal&) = delete;
    TimeJournal& operator=(const TimeJournal&) = delete;

    // "c:\tmp\ares-waiting-1a2b3c4d.txt" for a database path (the same path in any letter
    // case gives the same journal).
    static std::string WindowsPathFor(std::string_view databasePath);

    const std::string& WindowsPath() const { return m_windowsPath; }
    bool Empty() const { return m_entries.empty(); }
    const Entry& Front() const { return m_entries.front(); }
    const Entry& Back() const { return m_entries.back(); }
    size_t TimesWaiting() const;
    size_t HeatClearsWaiting() const;
    // Writes waiting that are not on disk yet: in memory only until the journal can be
    // written again.
    size_t NotOnDisk() const;

    // Adds a write at the end; it goes to disk at the next Flush.
    void Add(const DatabaseWrite& write, std::optional<std::string> ticket = std::nullopt);
    // The front write is about to be committed with this ticket: on disk before this returns.
    // Throws std::runtime_error when it cannot be written, and the write must not be sent.
    void MarkSending(const std::string& ticket);
    // The front write's commit was sent and its answer lost: ask with the ticket (already on
    // disk, from MarkSending or Add) before sending it again.
    void SetFrontTicket(std::string ticket) { m_entries.front().ticket = std::move(ticket); }
    // The front write is in the database: taken off, and so marked on disk at the next Flush.
    void MarkStored();
    // Every write given up (the table they were for has been cleared): nothing waits.
    void Clear();

    // Puts on disk what is not there yet and waits for the disk; removes the journal once
    // nothing waits. Throws std::runtime_error, with the system's words, when it cannot; what
    // could not be written is kept to be written at the next Flush.
    void Flush();
    // Why the journal could not be read or written last; empty once all is on disk.
    const std::string& Problem() const { return m_problem; }

private:
    void Read();
    void ReadLine(std::string_view line);
    void Append(const std::string& record);
    [[noreturn]] void FailWriting(const std::string& reason);

    std::string m_databasePath;
    std::string m_windowsPath;
    std::optional<std::filesystem::path> m_host;
    std::deque<Entry> m_entries;
    uint64_t m_nextNumber = 1;
    // Records not yet on disk, and the number of the last write among those that are.
    std::string m_unwritten;
    uint64_t m_onDiskThrough = 0;
    std::optional<HostFile> m_file;
    bool m_fileExists = false;
    // The last write failed and may have left a torn line: the next one begins a new line.
    bool m_lastWriteFailed = false;
    // The file names another database: it is left alone.
    bool m_foreign = false;
    std::string m_problem;
};

}  // namespace ares
