#include "capture/TimeDelivery.h"

#include <algorithm>
#include <stdexcept>

#include "store/ResultsWrites.h"
#include "store/StoreError.h"

namespace ares {

TimeDelivery::TimeDelivery(ResultsWrites& store, std::function<int64_t()> nowMs)
    : m_store(store), m_nowMs(std::move(nowMs)) {}

TimeDelivery::~TimeDelivery() {
    FlushJournal();
}

void TimeDelivery::UseJournal(std::unique_ptr<TimeJournal> journal) {
    FlushJournal();
    m_journal = std::move(journal);
    m_words.clear();
    m_stoppedForGood = false;
}

void TimeDelivery::Start() {
    m_started = true;
    m_stoppedForGood = false;
    m_retryMs = kFirstRetryMs;
    m_nextTryMs = m_nowMs();
}

void TimeDelivery::Stop() {
    m_started = false;
    FlushJournal();
}

size_t TimeDelivery::TimesWaiting() const {
    return m_journal ? m_journal->TimesWaiting() : 0;
}

size_t TimeDelivery::HeatClearsWaiting() const {
    return m_journal ? m_journal->HeatClearsWaiting() : 0;
}

size_t TimeDelivery::NotOnDisk() const {
    // Between flushes every new write is in memory only for a moment; that is no news.
    if (!m_journal || m_journal->Problem().empty()) return 0;
    return m_journal->NotOnDisk();
}

bool TimeDelivery::StoredThrough(uint64_t number) const {
    return !m_journal || m_journal->Empty() || m_journal->Front().number > number;
}

uint64_t TimeDelivery::LastWaiting() const {
    return m_journal && !m_journal->Empty() ? m_journal->Back().number : 0;
}

std::string TimeDelivery::JournalPath() const {
    return m_journal ? m_journal->WindowsPath() : std::string();
}

std::string TimeDelivery::JournalProblem() const {
    return m_journal ? m_journal->Problem() : std::string();
}

void TimeDelivery::Apply(const DatabaseWrite& write, bool fromJournal) {
    const TimeRow& row = write.row;
    if (write.kind == DatabaseWrite::Kind::ClearHeat) {
        // A clear done twice deletes nothing more: one cut off is simply done again.
        m_store.ClearHeatTimes(row.event, row.heat, row.meetCode);
        return;
    }
    if (!fromJournal) {
        m_store.AppendTime(row, CommitNotice());
        return;
    }
    // Should the program end between the commit and the journal's "stored", the ticket on
    // disk tells its next start whether the time landed.
    m_store.AppendTime(row, [this](const std::string& ticket) { m_journal->MarkSending(ticket); });
}

void TimeDelivery::Refused(const StoreError& error) {
    m_words = error.what();
    if (!error.MayPass()) {
        m_stoppedForGood = true;
        return;
    }
    m_nextTryMs = m_nowMs() + m_retryMs;
    m_retryMs = std::min(m_retryMs * 2, kLongestRetryMs);
}

void TimeDelivery::Write(const DatabaseWrite& write) {
    if (!m_journal) return;  // no database loaded: the session stores nothing then
    if (m_started && !m_stoppedForGood && m_journal->Empty()) {
        try {
            Apply(write, false);
            return;
        } catch (const StoreError& error) {
            Refused(error);
            // An append whose answer was lost keeps its ticket: the database is asked before
            // it is sent again.
            m_journal->Add(write, error.CommitTicket());
            return;
        } catch (const std::exception& error) {
            // Not a refusal of the database's (a value it cannot be given): kept, and the
            // trying stops until the operator starts storing again.
            m_words = error.what();
            m_stoppedForGood = true;
        }
    }
    m_journal->Add(write);
}

void TimeDelivery::Deliver() {
    if (!m_journal || !m_started || m_stoppedForGood || m_journal->Empty()) return;
    // Nothing is sent that the journal could not mark as stored.
    FlushJournal();
    if (!m_journal->Problem().empty()) return;
    const int64_t started = m_nowMs();
    for (size_t sent = 0; !m_journal->Empty(); ++sent) {
        if (sent >= kMostWritesPerTick || m_nowMs() - started >= kTickBudgetMs) return;
        const TimeJournal::Entry& entry = m_journal->Front();
        try {
            if (entry.ticket) {
                const Landing landing = m_store.WhetherLanded(*entry.ticket, entry.write.row);
                if (landing == Landing::NotKnownYet) {
                    m_words =
                        "the database has not yet said whether an earlier try to store a time "
                        "was done";
                    m_nextTryMs = m_nowMs() + m_retryMs;
                    m_retryMs = std::min(m_retryMs * 2, kLongestRetryMs);
                    return;
                }
                if (landing == Landing::Landed) {
                    m_journal->MarkStored();
                    continue;
                }
            }
            Apply(entry.write, true);
            m_journal->MarkStored();
        } catch (const StoreError& error) {
            if (error.CommitTicket()) m_journal->SetFrontTicket(*error.CommitTicket());
            Refused(error);
            return;
        } catch (const std::exception& error) {
            // The journal could not record the commit about to be sent: the append was rolled
            // back, and nothing more is sent until the journal can be written.
            if (m_journal->Problem().empty()) {
                m_words = error.what();
                m_stoppedForGood = true;
            }
            return;
        }
    }
    m_words.clear();
    m_retryMs = kFirstRetryMs;
}

void TimeDelivery::Tick() {
    FlushJournal();
    if (m_journal && !m_journal->Empty() && m_nowMs() >= m_nextTryMs) Deliver();
    FlushJournal();
}

void TimeDelivery::TryNow() {
    m_nextTryMs = m_nowMs();
    Deliver();
    FlushJournal();
}

size_t TimeDelivery::Forget() {
    if (!m_journal) return 0;
    const size_t times = m_journal->TimesWaiting();
    m_journal->Clear();
    m_words.clear();
    FlushJournal();
    return times;
}

void TimeDelivery::FlushJournal() {
    if (!m_journal) return;
    try {
        m_journal->Flush();
    } catch (const std::exception&) {
        // The journal keeps what it could not write and says why (Problem); it is written at
        // the next flush.
    }
}

}  // namespace ares
