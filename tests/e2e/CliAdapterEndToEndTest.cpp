// ares-capture-cli capturing a simulated meet whose console adapter is pulled mid-heat and
// plugged in again five seconds later, with nobody at the desk: every time sent while a
// device was there is stored, the log marks the gap, and its replay gives the same times.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/ComPortLink.h"
#include "app/simulator/MeetGenerator.h"
#include "platform/PseudoTerminal.h"
#include "store/ResultsSchema.h"
#include "support/CaptureProcess.h"
#include "support/ConsoleOracle.h"
#include "support/ResultsRows.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using simulator::ConsoleMessage;
using testing::ChildProcess;
using testing::NumericValueOf;
using testing::ReceivedStream;
using testing::RowOf;
using testing::SendInRandomChunks;
using testing::StoredRow;

// The rows left in a table that takes the lane messages of these messages in order, their
// rows given (one per lane message, as on a clean line), while each heading that starts a
// heat ("S" at byte 5) first deletes the rows of its event and heat.
std::vector<AresResult> RowsLeft(const std::vector<ConsoleMessage>& messages,
                                 const std::vector<AresResult>& laneRows) {
    std::vector<AresResult> left;
    size_t next = 0;
    for (const ConsoleMessage& message : messages) {
        if (message.kind == ConsoleMessage::Kind::Heading && message.bytes[4] == 'S') {
            const double event = NumericValueOf(message.bytes.substr(10, 3));
            const double heat = NumericValueOf(message.bytes.substr(13, 2));
            std::erase_if(left, [&](const AresResult& row) {
                return NumericValueOf(row.eventText) == event &&
                       NumericValueOf(row.heatText) == heat;
            });
        } else if (message.kind == ConsoleMessage::Kind::Lane) {
            left.push_back(laneRows.at(next++));
        }
    }
    return left;
}

std::string BytesOf(const std::vector<ConsoleMessage>& messages) {
    std::string bytes;
    for (const ConsoleMessage& message : messages) bytes += message.bytes;
    return bytes;
}

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CliAdapterEndToEnd, AnAdapterPulledForFiveSecondsMidHeatLosesNoTimeSentWhileItWasThere) {
    testing::TempDriveMap map;  // XDG_DATA_HOME for the child too
    const fs::path database = map.DataHome() / "results.db";
    CreateResultsDatabase(database);
    // COM5 -> by-id/console -> the console's line, as a desk links its adapter: pulled, the
    // device and its by-id name go, and the COM link dangles.
    const fs::path byId = map.DataHome() / "by-id" / "console";
    fs::create_directories(byId.parent_path());
    auto console = std::make_unique<PseudoTerminal>();
    fs::create_symlink(console->SlavePath(), byId);
    const simulator::ComPortLink com5(map.Drives(), 5, byId);

    const simulator::Meet meet = simulator::GenerateMeet({2412, 2});
    const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
    std::vector<AresResult> laneRows;
    size_t lanes = 0;
    for (const ConsoleMessage& message : messages) {
        lanes += message.kind == ConsoleMessage::Kind::Lane ? 1 : 0;
    }
    // A clean line: every lane message gives its row, so the oracle can follow them.
    ASSERT_EQ(lanes, meet.stream.ExpectedRows().size());
    ASSERT_EQ(RowsLeft(messages, meet.stream.ExpectedRows()), meet.stream.RowsKept());

    // Pulled in the middle of the meet, a lane message torn; plugged in again when the
    // console is at its next heading. What it sent in between is lost with the adapter.
    size_t pulledAt = messages.size() / 2;
    while (messages[pulledAt].kind != ConsoleMessage::Kind::Lane) ++pulledAt;
    size_t backAt = pulledAt + 1;
    while (messages[backAt].kind != ConsoleMessage::Kind::Heading) ++backAt;
    const std::vector<ConsoleMessage> before(messages.begin(), messages.begin() + pulledAt);
    const std::vector<ConsoleMessage> after(messages.begin() + backAt, messages.end());
    const std::string torn = messages[pulledAt].bytes.substr(0, 10);
    size_t lanesBefore = 0;
    for (const ConsoleMessage& message : before) {
        lanesBefore += message.kind == ConsoleMessage::Kind::Lane ? 1 : 0;
    }
    size_t lanesUntilBack = lanesBefore;
    for (size_t i = pulledAt; i < backAt; ++i) {
        lanesUntilBack += messages[i].kind == ConsoleMessage::Kind::Lane ? 1 : 0;
    }
    const auto& all = meet.stream.ExpectedRows();
    std::vector<AresResult> sentRows(all.begin(), all.begin() + lanesBefore);
    sentRows.insert(sentRows.end(), all.begin() + lanesUntilBack, all.end());
    std::vector<ConsoleMessage> sent = before;
    sent.insert(sent.end(), after.begin(), after.end());
    ASSERT_GT(lanesBefore, 10u);
    ASSERT_GT(all.size() - lanesUntilBack, 10u);

    const fs::path told = map.DataHome() / "capture.out";
    ChildProcess capture({ARES_CLI, "capture", "--db", database.string(), "--meet", "GAP", "--port",
                          "5", "--log", "--store"},
                         {}, told);
    ASSERT_TRUE(capture.Started());
    SendInRandomChunks(*console, BytesOf(before) + torn);

    console.reset();
    fs::remove(byId);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    auto again = std::make_unique<PseudoTerminal>();
    fs::create_symlink(again->SlavePath(), byId);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ASSERT_TRUE(again->WaitForReader([&] { return std::chrono::steady_clock::now() > deadline; }))
        << "the capture opened the port again by itself";
    SendInRandomChunks(*again, BytesOf(after));
    ASSERT_EQ(capture.Terminate(), 0);

    std::vector<StoredRow> expected;
    for (const auto& row : RowsLeft(sent, sentRows)) expected.push_back(RowOf(row, "GAP"));
    const auto stored = testing::ReadStoredRows(database);
    ASSERT_EQ(stored.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(stored[i], expected[i]) << "row " << i;

    const std::string log = testing::ReadFile(map.C() / "tmp" / "ares.log");
    EXPECT_EQ(ReceivedStream(log),
              BytesOf(before) + torn + "<Console Adapter Gone>" + BytesOf(after));
    EXPECT_NE(log.find(BytesOf(before).substr(BytesOf(before).size() - 5) + torn +
                       "\r\n<Console Adapter Gone>\r\n"),
              std::string::npos)
        << "the gap has a line of its own";

    const std::string output = FileText(told);
    const size_t gone = output.find("notice: console adapter gone \u2014 waiting for it.");
    ASSERT_NE(gone, std::string::npos) << output;
    EXPECT_NE(output.find("notice: none", gone), std::string::npos) << output;
    EXPECT_EQ(output.find("lost"), std::string::npos) << "no box about it: " << output;

    // The replay of the log stores the same times (its heat clears, without a meet code,
    // delete nothing).
    const fs::path replayed = map.DataHome() / "replayed.db";
    CreateResultsDatabase(replayed);
    ChildProcess replay({ARES_CLI, "replay", "--db", replayed.string(), "--store",
                         (map.C() / "tmp" / "ares.log").string()},
                        {}, map.DataHome() / "replay.out");
    ASSERT_TRUE(replay.Started());
    ASSERT_EQ(replay.Wait(), 0);
    const auto replayedRows = testing::ReadStoredRows(replayed);
    ASSERT_EQ(replayedRows.size(), sentRows.size());
    for (size_t i = 0; i < replayedRows.size(); ++i) {
        StoredRow row = RowOf(sentRows[i], "");
        row.meetCode.reset();
        ASSERT_EQ(replayedRows[i], row) << "row " << i;
    }
}

}  // namespace
}  // namespace ares
