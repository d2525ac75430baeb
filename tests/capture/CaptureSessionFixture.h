#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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

// A capture session wired to fakes of its peers and a real SQLite results database in a
// temporary drive map, for the tests of the session's commands, poll and replay.
namespace ares {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FakeLifetime;
using testing::FakeSerial;
using testing::FakeTimer;
using testing::Heading;
using testing::Lane;
using testing::ReadFile;
using testing::ReadStoredRows;
using testing::ScriptedOperator;
using testing::StoredRow;
using testing::TempDriveMap;

constexpr auto kYes = testing::ScriptedOperator::Reply::Yes;
constexpr auto kNo = testing::ScriptedOperator::Reply::No;

inline StoredRow Row(std::optional<std::string> meet, const std::string& kind, double event,
                     double heat, double lane, double lap, const std::string& time,
                     const std::string& position = " 1") {
    return StoredRow{std::move(meet), "1", kind, "T", event, heat, lane, lap, time, position};
}

class CaptureSessionTest : public ::testing::Test {
protected:
    CaptureSessionTest() {
        CreateResultsDatabase(DatabaseHost());
        board.SetObserver(nullptr);
    }

    fs::path DatabaseHost() const { return map.C() / "results.db"; }
    std::vector<StoredRow> Rows() const { return ReadStoredRows(DatabaseHost()); }

    void LoadWithMeet(const std::string& meet = "M1") {
        session.Load("c:\\results.db", meet);
        op.messages.clear();
    }

    // Go online with the two answers and dismiss the "Opening COM" box.
    void GoOnline(testing::ScriptedOperator::Reply log, testing::ScriptedOperator::Reply store) {
        op.replies = {log, store};
        session.GoOnline();
    }

    // The console sends bytes; the next tick reads them all.
    void Receive(const std::string& bytes) {
        serial.queue += bytes;
        session.PollTick();
    }

    TempDriveMap map;
    ResultsStore store{map.Drives()};
    FakeSerial serial;
    ScriptedOperator op;
    LaneBoardModel board;
    FakeTimer timer;
    FakeLifetime lifetime;
    CaptureSession session{CapturePeers{map.Drives(), store, serial, op, board, timer, lifetime}};
};

}  // namespace ares
