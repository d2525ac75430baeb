// The results database away in the middle of a meet: locked by another program for seconds,
// the server stopped and started again half a minute later, the connection dropped, the
// journal's own disk full, the program killed with times waiting, a heat clear waiting
// behind times of its own heat. Each outage is run on a stream and ends with exactly the rows
// the same stream leaves without it, in the same order; meanwhile the status says how many
// times wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "FaultTools.h"
#include "SqliteTestDatabase.h"
#include "app/simulator/ComPortLink.h"
#include "app/simulator/MeetGenerator.h"
#include "capture/CaptureReport.h"
#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "capture/OperatorDesk.h"
#include "capture/TimeJournal.h"
#include "odbc/OdbcTestDatabases.h"
#include "odbc/OdbcTestSetup.h"
#include "pg/PostgresTestDatabase.h"
#include "platform/HostPath.h"
#include "platform/PseudoTerminal.h"
#include "store/ResultsStore.h"
#include "support/CaptureFakes.h"
#include "support/CaptureProcess.h"
#include "support/ConsoleMessages.h"
#include "support/TempDriveMap.h"

namespace ares::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kMeet = "OUTAGE";

// A timing desk on a results database, online and storing, fed a stream one chunk a tick,
// each tick 500 ms later on a clock of its own.
class Desk {
public:
    Desk(const TempDriveMap& map, const std::string& database)
        : store(map.Drives()),
          session(CapturePeers{map.Drives(), store, serial, board, timer, nullptr, &status,
                               [this] { return nowMs; }}),
          desk(session, op, lifetime) {
        desk.Load(database, kMeet);
        op.replies = {ScriptedOperator::Reply::No, ScriptedOperator::Reply::Yes};
        desk.GoOnline();
    }

    void Tick(const std::string& chunk = "") {
        serial.queue += chunk;
        nowMs += CaptureSession::kPollIntervalMs;
        desk.PollTick();
    }

    size_t Waiting() const {
        return session.Status().timesWaiting + session.Status().heatClearsWaiting;
    }

    // Ticks until nothing waits, for at most two minutes of the desk's clock.
    void TickUntilNothingWaits() {
        for (int tick = 0; tick < 240 && Waiting() > 0; ++tick) Tick();
    }

    void End() {
        desk.GoOffline();
        desk.EndSession();
    }

    ResultsStore store;
    FakeSerial serial;
    ScriptedOperator op;
    LaneBoardModel board;
    FakeTimer timer;
    FakeLifetime lifetime;
    RecordedStatus status;
    int64_t nowMs = 0;
    CaptureSession session;
    OperatorDesk desk;
};

// A clean simulated meet with heats swum again (their starts clear the earlier times), cut
// into the chunks a poll reads at 9600 baud.
std::vector<std::string> MeetInChunks(const simulator::Meet& meet) {
    const std::string bytes = meet.stream.Bytes();
    std::vector<std::string> chunks;
    for (size_t at = 0; at < bytes.size(); at += 480) chunks.push_back(bytes.substr(at, 480));
    return chunks;
}

const simulator::Meet& TheMeet() {
    static const simulator::Meet meet = simulator::GenerateMeet({20260921, 5});
    return meet;
}

// When the outage begins (before the chunk), how long it lasts on the desk's clock while the
// console goes on sending, and what begins and ends it.
struct Outage {
    size_t fromChunk = 0;
    int64_t lastsMs = 0;
    std::function<void()> begin;
    std::function<void()> end;
};

// Rows as their fields read, in the table's order.
using Rows = std::vector<RowFields>;

// Every row of Time_Record, through a connection of its own made now: a server stopped and
// started again has ended the connections made before.
template <typename Database>
std::vector<TimeRow> RowsOf(Database& database) {
    if constexpr (std::is_base_of_v<PostgresTestDatabase, Database>) {
        return database.Connect().TimeRows();
    } else {
        return database.Rows();
    }
}

// Captures the chunks on the database: with the outage when one is given.
template <typename Database>
Rows Capture(const TempDriveMap& map, Database& database, const std::vector<std::string>& chunks,
             const Outage* outage = nullptr, std::vector<CaptureStatus>* shownDuring = nullptr,
             std::vector<std::string>* boxes = nullptr) {
    Desk desk(map, database.WindowsPath());
    EXPECT_FALSE(desk.session.Ended()) << (desk.op.messages.empty() ? "" : desk.op.messages.back());
    size_t next = 0;
    if (outage) {
        while (next < outage->fromChunk) desk.Tick(chunks[next++]);
        const size_t shownBefore = desk.status.shown.size();
        outage->begin();
        for (int64_t passed = 0; passed < outage->lastsMs; passed += 500) {
            desk.Tick(next < chunks.size() ? chunks[next++] : std::string());
        }
        if (shownDuring) {
            shownDuring->assign(desk.status.shown.begin() + static_cast<long>(shownBefore),
                                desk.status.shown.end());
        }
        outage->end();
    }
    while (next < chunks.size()) desk.Tick(chunks[next++]);
    desk.TickUntilNothingWaits();
    EXPECT_EQ(desk.Waiting(), 0u) << DescribeCaptureStatus(desk.session.Status());
    desk.End();
    EXPECT_EQ(desk.lifetime.exitStatus, 0);
    if (boxes) *boxes = desk.op.messages;
    return AllFields(RowsOf(database));
}

// The most times the status showed waiting.
size_t MostWaiting(const std::vector<CaptureStatus>& shown) {
    size_t most = 0;
    for (const CaptureStatus& status : shown) most = std::max(most, status.timesWaiting);
    return most;
}

class OutageTest : public ::testing::Test {
protected:
    // The rows of the meet captured without an outage, on a database of the same engine.
    template <typename Database>
    Rows WithoutOutage(const std::vector<std::string>& chunks) {
        Database clean(map, "clean");
        return Capture(map, clean, chunks);
    }

    TempDriveMap map;
};

TEST_F(OutageTest, SqliteLockedByAnotherProgramForSecondsMidHeat) {
    const std::vector<std::string> chunks = MeetInChunks(TheMeet());
    const Rows expected = WithoutOutage<SqliteTestDatabase>(chunks);
    ASSERT_GT(expected.size(), 20u);
    SqliteTestDatabase database(map, "locked");
    std::optional<ExclusiveLockHolder> meetSoftware;
    const Outage lock{chunks.size() / 3, 6000, [&] { meetSoftware.emplace(database.HostPath()); },
                      [&] { meetSoftware.reset(); }};
    std::vector<CaptureStatus> shown;
    std::vector<std::string> boxes;
    EXPECT_EQ(Capture(map, database, chunks, &lock, &shown, &boxes), expected);
    EXPECT_GT(MostWaiting(shown), 0u) << "the status showed the times waiting";
    EXPECT_THAT(DescribeCaptureStatus(shown.back()), HasSubstr("database is locked"));
    EXPECT_EQ(boxes.size(), 2u) << "the database path and \"Opening COM1\": no box for a lock";
}

TEST_F(OutageTest, PostgresServerStoppedMidHeatAndStartedHalfAMinuteLater) {
    if (const auto why = PostgresTestDatabase::Unavailable()) GTEST_SKIP() << *why;
    const std::optional<TestCluster> cluster = RestartableTestCluster();
    if (!cluster) GTEST_SKIP() << "the test server is not a throwaway cluster";
    const std::vector<std::string> chunks = MeetInChunks(TheMeet());
    const Rows expected = WithoutOutage<PostgresTestDatabase>(chunks);
    PostgresTestDatabase database(map, "stopped");
    bool stopped = false;
    const Outage stop{chunks.size() / 3, 30'000,
                      [&] {
                          RunClusterCommand(*cluster, "pause");
                          stopped = true;
                      },
                      [&] {
                          RunClusterCommand(*cluster, "resume");
                          stopped = false;
                      }};
    std::vector<CaptureStatus> shown;
    Rows rows;
    try {
        rows = Capture(map, database, chunks, &stop, &shown);
    } catch (...) {
        if (stopped) RunClusterCommand(*cluster, "resume");
        throw;
    }
    EXPECT_EQ(rows, expected);
    EXPECT_GT(MostWaiting(shown), 0u);
    EXPECT_THAT(shown.back().databaseWords, HasSubstr("could not be made again"));
}

TEST_F(OutageTest, OdbcConnectionDroppedMidHeat) {
    if (const auto why = PostgresTestDatabase::Unavailable()) GTEST_SKIP() << *why;
    const std::vector<std::string> chunks = MeetInChunks(TheMeet());
    const Rows expected = WithoutOutage<OdbcPostgresTestDatabase>(chunks);
    OdbcPostgresTestDatabase database(map, "dropped");
    // Named, so that the server can end exactly this desk's connection.
    std::string connection = PostgresOdbcConnectionString(database.Schema().ConnectionString());
    connection.insert(connection.size() - 1, " application_name=ares-outage-desk");
    map.WriteFile("dropped.odbc", connection);
    PgClient admin = database.Connect();
    long long ended = 0;
    const Outage drop{chunks.size() / 3, 2000,
                      [&] {
                          ended = admin.Count(
                              "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                              "WHERE application_name = 'ares-outage-desk'");
                      },
                      [] {}};
    std::vector<CaptureStatus> shown;
    EXPECT_EQ(Capture(map, database, chunks, &drop, &shown), expected);
    EXPECT_EQ(ended, 1);
}

// The start of a heat swum again comes while its first start's times still wait: the clear
// deletes exactly them, in its place, and the new start's times stay.
TEST_F(OutageTest, HeatClearWaitingBehindTimesOfItsOwnHeat) {
    const std::vector<std::string> chunks = {
        Heading("S", "  4", " 1") + Lane("0", " 0", "    0:00.00 ") + Heading("I", "  4", " 1") +
            Lane("1", " 1", "      15.10 "),
        Heading("I", "  4", " 1") + Lane("2", " 1", "      15.20 "),
        Heading("A", "  4", " 1") + Lane("3", " 2", "      31.00 ") + Heading("S", "  4", " 1") +
            Lane("0", " 0", "    0:00.00 "),
        Heading("A", "  4", " 1") + Lane("1", " 2", "      30.50 "),
        Heading("S", "  4", " 2") + Lane("0", " 0", "    0:00.00 ")};
    const Rows expected = WithoutOutage<SqliteTestDatabase>(chunks);
    ASSERT_EQ(expected.size(), 3u) << "the first start's times cleared";
    SqliteTestDatabase database(map, "behind");
    std::optional<ExclusiveLockHolder> meetSoftware;
    const Outage lock{1, 2500, [&] { meetSoftware.emplace(database.HostPath()); },
                      [&] { meetSoftware.reset(); }};
    std::vector<CaptureStatus> shown;
    EXPECT_EQ(Capture(map, database, chunks, &lock, &shown), expected);
    ASSERT_FALSE(shown.empty());
    // Both starts of heat 1's second swim and of heat 2 waited, each behind its times.
    EXPECT_EQ(shown.back().heatClearsWaiting, 2u);
    EXPECT_EQ(shown.back().timesWaiting, 5u);
}

// The journal's own disk is full while times wait: the operator is told, the times that
// cannot be written wait in memory, and the journal keeps every time it held; once there is
// room they are written, and once the database takes them they are all stored.
TEST_F(OutageTest, JournalDiskFullTheOperatorIsToldAndNothingWaitingIsLost) {
    const std::vector<std::string> chunks = MeetInChunks(TheMeet());
    const Rows expected = WithoutOutage<SqliteTestDatabase>(chunks);
    SqliteTestDatabase database(map, "full");
    const std::string journalPath = TimeJournal::WindowsPathFor(database.WindowsPath());
    const fs::path journal = map.C() / "tmp" / journalPath.substr(journalPath.rfind('\\') + 1);
    const auto onDisk = [&] {
        return TimeJournal(map.Drives(), database.WindowsPath()).TimesWaiting();
    };

    ASSERT_GT(chunks.size(), 20u);
    Desk desk(map, database.WindowsPath());
    size_t next = 0;
    while (next < chunks.size() / 3) desk.Tick(chunks[next++]);
    std::optional<ExclusiveLockHolder> meetSoftware(std::in_place, database.HostPath());
    // Until times wait (between races the console sends keep-alives only).
    while (next < chunks.size() && desk.session.Status().timesWaiting == 0) {
        desk.Tick(chunks[next++]);
    }
    const size_t waitingBefore = desk.session.Status().timesWaiting;
    ASSERT_GT(waitingBefore, 0u);
    EXPECT_EQ(onDisk(), waitingBefore);
    desk.op.messages.clear();
    {
        FileSizeLimit diskFull(fs::file_size(journal));
        // Until more times come, which the journal cannot take.
        while (next < chunks.size() && desk.session.Status().timesWaiting == waitingBefore) {
            desk.Tick(chunks[next++]);
        }
        EXPECT_GT(desk.session.Status().notOnDisk, 0u);
        EXPECT_THAT(DescribeCaptureStatus(desk.session.Status()),
                    HasSubstr("of them are kept in memory only"));
        EXPECT_EQ(onDisk(), waitingBefore) << "what was on disk is all still there";
    }
    ASSERT_EQ(desk.op.messages.size(), 1u) << "told once";
    EXPECT_THAT(desk.op.messages[0], HasSubstr("Cannot write the journal " + journalPath));
    EXPECT_THAT(desk.op.messages[0], HasSubstr("kept in memory only until the journal can be "
                                               "written again"));
    desk.Tick(next < chunks.size() ? chunks[next++] : std::string());
    EXPECT_EQ(desk.session.Status().notOnDisk, 0u);
    EXPECT_EQ(onDisk(), desk.session.Status().timesWaiting);
    meetSoftware.reset();
    while (next < chunks.size()) desk.Tick(chunks[next++]);
    desk.TickUntilNothingWaits();
    desk.End();
    EXPECT_EQ(AllFields(RowsOf(database)), expected);
    EXPECT_FALSE(fs::exists(journal));
}

// Where a heading begins near the middle of the bytes.
size_t HeadingNear(const std::string& bytes, size_t middle) {
    size_t at = 0;
    for (size_t end; (end = bytes.find('\x04', at)) != std::string::npos; at = end + 1) {
        if (at >= middle && end + 1 - at == 20) return at;
    }
    return bytes.size();
}

size_t LanesIn(const std::string& bytes) {
    size_t lanes = 0;
    size_t at = 0;
    for (size_t end; (end = bytes.find('\x04', at)) != std::string::npos; at = end + 1) {
        lanes += end + 1 - at == 21;
    }
    return lanes;
}

// Waits for a file to hold the text, up to the time given; true once it does.
bool AppearsIn(const fs::path& file, const std::string& text,
               std::chrono::seconds most = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(file) && ReadFile(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The command-line program is killed while times wait for a locked database; started again
// on the same database, it stores them first (and says so), then the rest of the meet.
TEST_F(OutageTest, KilledWithTimesWaitingAndStartedAgainStoresThemFirst) {
    // A short meet: its bytes go through a pseudo-terminal at a real pace.
    static const simulator::Meet meet = simulator::GenerateMeet({20260922, 1});
    const std::string bytes = meet.stream.Bytes();
    const Rows expected = WithoutOutage<SqliteTestDatabase>(MeetInChunks(meet));
    ASSERT_GT(expected.size(), 20u);
    SqliteTestDatabase database(map, "killed");
    PseudoTerminal console;
    simulator::ComPortLink com7(map.Drives(), 7, console.SlavePath());
    // The program is given the host path, and names the database by its Windows path.
    const std::string windowsPath = WindowsPathForHost(map.Drives(), database.HostPath());
    const size_t split = HeadingNear(bytes, bytes.size() / 2);
    ASSERT_LT(split, bytes.size());
    const std::vector<std::string> args{ARES_CLI, "capture", "--db",   database.HostPath().string(),
                                        "--meet", kMeet,     "--port", "7",
                                        "--store"};
    const fs::path firstOutput = map.DataHome() / "first.txt";
    const fs::path secondOutput = map.DataHome() / "second.txt";
    {
        ChildProcess capture(args, {}, firstOutput);
        ASSERT_TRUE(AppearsIn(firstOutput, "Opening COM7"));
        ExclusiveLockHolder meetSoftware(database.HostPath());
        SendInRandomChunks(console, bytes.substr(0, split));
        const size_t lanes = LanesIn(bytes.substr(0, split));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (TimeJournal(map.Drives(), windowsPath).TimesWaiting() < lanes &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(TimeJournal(map.Drives(), windowsPath).TimesWaiting(), lanes);
        capture.Kill();
    }
    EXPECT_TRUE(RowsOf(database).empty());
    ChildProcess again(args, {}, secondOutput);
    ASSERT_TRUE(AppearsIn(secondOutput, "Opening COM7"));
    SendInRandomChunks(console, bytes.substr(split));
    // The times of before go tick by tick beside the poll: the operator waits for the status
    // line to say that nothing waits any more.
    ASSERT_TRUE(AppearsIn(secondOutput, "storing on; none waiting for the database",
                          std::chrono::seconds(60)));
    ASSERT_EQ(again.Terminate(), 0);
    EXPECT_EQ(AllFields(RowsOf(database)), expected);
    const std::string said = ReadFile(secondOutput);
    EXPECT_THAT(said, HasSubstr("from an earlier session wait for this results database"));
    EXPECT_THAT(said, HasSubstr("of an earlier session that waited for the results database are "
                                "stored now"));
}

}  // namespace
}  // namespace ares::testing
