#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "capture/OperatorDesk.h"
#include "capture/TimeJournal.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/CaptureFakes.h"
#include "support/ConsoleMessages.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

namespace ares::testing {

inline constexpr auto kYes = ScriptedOperator::Reply::Yes;
inline constexpr auto kNo = ScriptedOperator::Reply::No;

// Where the fixture's results database is, as the operator names it.
inline constexpr const char* kDatabasePath = "c:\\meet\\results.db";

// The row a lane message stores after Heading(kind, event, heat, position) and
// Lane(lane, lap, time): message type "1" and time type "T", as those helpers send them. The
// replay stores no meet code (std::nullopt).
inline StoredRow Row(std::optional<std::string> meet, const std::string& kind, double event,
                     double heat, double lane, double lap, const std::string& time,
                     const std::string& position = " 1") {
    return StoredRow{std::move(meet), "1", kind, "T", event, heat, lane, lap, time, position};
}

// The capture window's core wired to fakes of its peers (a serial control the test fills, a
// timer that only records) and, through the operator's desk that the front ends use, to a
// scripted operator and a program lifetime that only records, with a real SQLite
// results database (c:\meet\results.db) and a real communications log in a temporary drive
// map: for the tests of the session's commands, its poll and its replay, and for the fault
// and bad-input tests that run a capture.
class CaptureSessionFixture : public ::testing::Test {
protected:
    CaptureSessionFixture() {
        std::filesystem::create_directories(MeetFolder());
        CreateResultsDatabase(DatabaseHost());
        board.SetObserver(nullptr);
    }

    std::filesystem::path MeetFolder() const { return map.C() / "meet"; }
    std::filesystem::path DatabaseHost() const { return MeetFolder() / "results.db"; }
    std::filesystem::path LogHost() const { return map.C() / "tmp" / "ares.log"; }
    std::vector<StoredRow> Rows() const { return ReadStoredRows(DatabaseHost()); }
    std::string Log() const { return ReadFile(LogHost()); }

    // Loads the database with a meet code; the box that shows its path stays in op.messages.
    void Load(const std::string& meet = "M1") {
        desk.Load(kDatabasePath, meet);
        ASSERT_FALSE(session.Ended()) << op.messages.back();
    }

    // Loads as above and forgets the boxes shown so far.
    void LoadWithMeet(const std::string& meet = "M1") {
        Load(meet);
        op.messages.clear();
        m_seen = 0;
    }

    // Goes online with these answers to "Create communications log file?" and "Create results
    // database?".
    void GoOnline(ScriptedOperator::Reply log, ScriptedOperator::Reply store) {
        op.replies = {log, store};
        desk.GoOnline();
    }

    // The console sends bytes; the next tick reads them all.
    void Receive(const std::string& bytes) {
        serial.queue += bytes;
        desk.PollTick();
    }

    // Time goes on by `ms` on the session's clock, then the timer ticks.
    void Tick(int64_t ms = CaptureSession::kPollIntervalMs) {
        nowMs += ms;
        desk.PollTick();
    }

    // The journal of the fixture's database, where the times the database does not take wait.
    std::filesystem::path JournalHost() const {
        const std::string windows = TimeJournal::WindowsPathFor(kDatabasePath);
        return map.C() / "tmp" / windows.substr(windows.rfind('\\') + 1);
    }

    // The boxes shown since the last call (or since LoadWithMeet forgot them).
    std::vector<std::string> NewMessages() {
        const size_t from = std::min(m_seen, op.messages.size());
        std::vector<std::string> shown(op.messages.begin() + static_cast<long>(from),
                                       op.messages.end());
        m_seen = op.messages.size();
        return shown;
    }

    TempDriveMap map;
    ResultsStore store{map.Drives()};
    FakeSerial serial;
    ScriptedOperator op;
    LaneBoardModel board;
    FakeTimer timer;
    FakeLifetime lifetime;
    RecordedStatus status;
    // The session's steady clock: it moves only when a test moves it.
    int64_t nowMs = 1'000'000;
    CaptureSession session{CapturePeers{map.Drives(), store, serial, board, timer, nullptr, &status,
                                        [this] { return nowMs; }}};
    // Every command goes through here, as the front ends' do.
    OperatorDesk desk{session, op, lifetime};

private:
    size_t m_seen = 0;
};

}  // namespace ares::testing
