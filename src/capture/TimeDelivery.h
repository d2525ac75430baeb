#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/TimeJournal.h"

namespace ares {

class ResultsWrites;
class StoreError;

// The writes of live capture on their way to the results database. While nothing waits, a
// write goes to the database at once. One the database does not take is kept, in order, in
// the journal, and so is every write after it: the waiting writes are tried again at later
// ticks, oldest first, after a pause that grows while the database stays away (never a wait
// inside the poll), until the database takes them. A heat clear waits in its place like a
// time, so that it deletes exactly the times sent before it.
//
// A failure that may pass (a lock, a server away, a full disk) is tried again by itself. A
// failure that cannot pass (the table gone, the file replaced) stops the trying until storing
// is started again; the writes stay in the journal meanwhile, and new ones join them.
//
// An append whose commit's answer was lost is neither sent twice nor given up: the database
// is asked with the append's commit ticket whether it landed (on disk in the journal before
// the commit when the append comes from the journal), and the append is sent again only when
// it did not. While the journal cannot be written (its disk full), nothing waiting is sent:
// what the journal does not record as stored could otherwise be stored twice at the next
// start.
class TimeDelivery {
public:
    static constexpr int64_t kFirstRetryMs = 500;
    static constexpr int64_t kLongestRetryMs = 8000;
    // What one tick may spend on waiting writes; the rest waits for the next tick.
    static constexpr int64_t kTickBudgetMs = 200;
    static constexpr size_t kMostWritesPerTick = 500;

    // `nowMs` is a steady clock in milliseconds.
    TimeDelivery(ResultsWrites& store, std::function<int64_t()> nowMs);
    ~TimeDelivery();
    TimeDelivery(const TimeDelivery&) = delete;
    TimeDelivery& operator=(const TimeDelivery&) = delete;

    // The journal of the database just loaded, with whatever an earlier run left in it.
    void UseJournal(std::unique_ptr<TimeJournal> journal);
    bool HasJournal() const { return m_journal != nullptr; }

    // Storing starts (a go-online that stores): what waits is tried at once.
    void Start();
    // Storing ends (going offline, ending, a replay): nothing more is tried, nothing waiting
    // is given up.
    void Stop();

    // A write of live capture, in the order they come. Never throws.
    void Write(const DatabaseWrite& write);
    // Every tick: the journal put on disk, and the waiting writes tried when it is time.
    void Tick();
    // The waiting writes tried now (going offline, ending).
    void TryNow();
    // Every waiting write given up, as the table they were for has been cleared; returns how
    // many times were among them.
    size_t Forget();

    size_t TimesWaiting() const;
    size_t HeatClearsWaiting() const;
    // Waiting writes the journal could not take: in memory only.
    size_t NotOnDisk() const;
    // The journal's number of the last write waiting now (0 when none), and whether every
    // write up to that number has been stored since.
    uint64_t LastWaiting() const;
    bool StoredThrough(uint64_t number) const;
    // The database's own words for why writes wait; empty while nothing waits.
    const std::string& DatabaseWords() const { return m_words; }
    // Trying has stopped on a failure that cannot pass.
    bool StoppedForGood() const { return m_stoppedForGood; }
    std::string JournalPath() const;
    // Why the journal cannot be read or written; empty while it can.
    std::string JournalProblem() const;

private:
    void Apply(const DatabaseWrite& write, bool fromJournal);
    void Refused(const StoreError& error);
    void Deliver();
    void FlushJournal();

    ResultsWrites& m_store;
    std::function<int64_t()> m_nowMs;
    std::unique_ptr<TimeJournal> m_journal;
    bool m_started = false;
    bool m_stoppedForGood = false;
    std::string m_words;
    int64_t m_nextTryMs = 0;
    int64_t m_retryMs = kFirstRetryMs;
};

}  // namespace ares
