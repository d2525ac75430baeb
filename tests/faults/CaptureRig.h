#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/CaptureFakes.h"
#include "support/ConsoleMessages.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

namespace ares::testing {

inline constexpr auto kYes = testing::ScriptedOperator::Reply::Yes;
inline constexpr auto kNo = testing::ScriptedOperator::Reply::No;

// The capture window's core on a real results database (c:\meet\results.db) and a real
// communications log, with a scripted operator and a serial control the test fills.
class CaptureRig : public ::testing::Test {
protected:
    CaptureRig() {
        std::filesystem::create_directories(MeetFolder());
        CreateResultsDatabase(DatabaseHost());
    }

    std::filesystem::path MeetFolder() const { return map.C() / "meet"; }
    std::filesystem::path DatabaseHost() const { return MeetFolder() / "results.db"; }
    std::filesystem::path LogHost() const { return map.C() / "tmp" / "ares.log"; }
    std::vector<StoredRow> Rows() const { return ReadStoredRows(DatabaseHost()); }
    std::string Log() const { return ReadFile(LogHost()); }

    void Load(const std::string& meet = "M1") {
        session.Load("c:\\meet\\results.db", meet);
        ASSERT_FALSE(session.Ended()) << op.messages.back();
    }

    void GoOnline(testing::ScriptedOperator::Reply log, testing::ScriptedOperator::Reply store) {
        op.replies = {log, store};
        session.GoOnline();
    }

    // The console sends bytes; the next tick reads them all.
    void Receive(const std::string& bytes) {
        serial.queue += bytes;
        session.PollTick();
    }

    // The boxes shown since the last call.
    std::vector<std::string> NewMessages() {
        std::vector<std::string> shown(op.messages.begin() + static_cast<long>(m_seen),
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
    CaptureSession session{CapturePeers{map.Drives(), store, serial, op, board, timer, lifetime}};

private:
    size_t m_seen = 0;
};

// A row as the live poll stores it for Heading(kind, event, heat) and Lane(lane, lap, time).
inline StoredRow LiveRow(const std::string& meet, const std::string& kind, double event,
                         double heat, double lane, double lap, const std::string& time) {
    return StoredRow{meet, "1", kind, "T", event, heat, lane, lap, time, " 1"};
}

}  // namespace ares::testing
