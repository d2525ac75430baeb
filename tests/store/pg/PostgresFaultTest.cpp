// The server restarting, stopping or ending the connection in the middle of a session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "../StoreTestSupport.h"
#include "LoopbackProxy.h"
#include "PgTestServer.h"
#include "store/PostgresSchema.h"
#include "store/ResultsStore.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::AllFields;
using ::testing::HasSubstr;
using testing::LaneRow;
using testing::PgClient;
using testing::PgScratchSchema;
using testing::TempDriveMap;

class PgFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ARES_SKIP_WITHOUT_TEST_SERVER();
        m_cluster = testing::RestartableTestCluster();
        if (!m_cluster) GTEST_SKIP() << "the test server is not a throwaway cluster";
        m_schema.emplace();
        CreatePostgresResultsDatabase(m_map.C() / "results.pg", m_schema->ConnectionString());
        m_store.Open("c:\\results.pg");
        m_store.OpenTimeRecord();
    }

    void TearDown() override {
        // A failed test may leave the server stopped; the next test needs it.
        if (m_cluster && m_paused) testing::RunClusterCommand(*m_cluster, "resume");
    }

    void Pause() {
        testing::RunClusterCommand(*m_cluster, "pause");
        m_paused = true;
    }

    void Resume() {
        testing::RunClusterCommand(*m_cluster, "resume");
        m_paused = false;
    }

    std::vector<TimeRow> Rows() { return PgClient(m_schema->ConnectionString()).TimeRows(); }

    TempDriveMap m_map;
    std::optional<testing::TestCluster> m_cluster;
    bool m_paused = false;
    std::optional<PgScratchSchema> m_schema;
    ResultsStore m_store{m_map.Drives()};
};

std::string AppendError(ResultsStore& store, const TimeRow& row) {
    return testing::StoreErrorOf([&] { store.AppendTime(row); });
}

// The meet software in a long write: it holds Time_Record locked until Release, and the
// store's appends wait for it meanwhile.
class MeetSoftwareLock {
public:
    explicit MeetSoftwareLock(const std::string& connectionString) : m_client(connectionString) {
        m_client.Exec("BEGIN");
        m_client.Exec("LOCK TABLE Time_Record IN ACCESS EXCLUSIVE MODE");
    }
    void Release() { m_client.Exec("COMMIT"); }

private:
    PgClient m_client;
};

// Waits up to 4 s for the store's append to wait for a lock the meet software holds; true
// once it does.
bool AppendWaitsForALock(PgClient& admin) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < deadline) {
        if (admin.Count("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                        "'ares-capture' AND wait_event_type = 'Lock'") == 1) {
            return true;
        }
        ::poll(nullptr, 0, 10);
    }
    return false;
}

// Between two lane times the server restarts: the connection it ended while idle is made
// again before the next row is sent, so no time is lost and none is stored twice.
TEST_F(PgFaultTest, RestartBetweenAppendsLosesAndRepeatsNothing) {
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    m_store.AppendTime(LaneRow("A", 1, 1, 2));
    testing::RunClusterCommand(*m_cluster, "restart");
    m_store.AppendTime(LaneRow("A", 1, 1, 3));
    m_store.ClearHeatTimes(1, 1, std::string("B"));  // prepared afresh on the new connection
    testing::RunClusterCommand(*m_cluster, "restart");
    m_store.ClearHeatTimes(1, 1, std::string("A"));
    m_store.AppendTime(LaneRow("A", 1, 1, 4));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 4)}));
}

// The server stops and stays down: the next row is refused with the server's own farewell
// and the reason no new connection could be made. The rows committed before stay, and once
// the server is back the session goes on.
TEST_F(PgFaultTest, ServerDownIsReportedWithTheServersTextAndCommittedRowsStay) {
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    m_store.AppendTime(LaneRow("A", 1, 1, 2));
    Pause();
    const std::string error = AppendError(m_store, LaneRow("A", 1, 1, 3));
    EXPECT_THAT(error, HasSubstr("Cannot add a time to Time_Record"));
    EXPECT_THAT(error, HasSubstr("terminating connection due to administrator command"));
    EXPECT_THAT(error, HasSubstr("could not be made again"));
    EXPECT_THAT(error, HasSubstr("Connection refused"));
    const std::string clearError =
        testing::StoreErrorOf([&] { m_store.ClearHeatTimes(1, 1, std::string("A")); });
    EXPECT_THAT(clearError, HasSubstr("could not be made again"));
    Resume();
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 2)}));
    m_store.AppendTime(LaneRow("A", 1, 1, 4));
    EXPECT_EQ(AllFields(Rows()),
              AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 2), LaneRow("A", 1, 1, 4)}));
}

// The connection is lost while an INSERT waits for its answer: whether the server carried
// it out is not known to the program, so it is reported and never sent again.
TEST_F(PgFaultTest, ConnectionLostDuringAnAppendIsReportedAndNotRetried) {
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    // The meet software holds the table: the next append waits for the lock.
    MeetSoftwareLock lock(m_schema->ConnectionString());
    std::string error;
    std::thread desk([&] { error = AppendError(m_store, LaneRow("A", 1, 1, 2)); });

    // An administrator ends the waiting session.
    PgClient admin(m_schema->ConnectionString());
    const bool ended = AppendWaitsForALock(admin) &&
                       admin.Text(
                           "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                           "application_name = 'ares-capture' AND wait_event_type = 'Lock'") == "1";
    desk.join();
    lock.Release();
    ASSERT_TRUE(ended) << error;
    EXPECT_THAT(error, HasSubstr("Cannot add a time to Time_Record"));
    EXPECT_THAT(error, HasSubstr("terminating connection due to administrator command"));
    EXPECT_THAT(error, HasSubstr("the connection to the server was lost during the statement"));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1)}));

    // The next time is a new statement on a new connection.
    m_store.AppendTime(LaneRow("A", 1, 1, 3));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 3)}));
}

// The program reaches the server through a relay that a test can take away: the network.
class PgNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ARES_SKIP_WITHOUT_TEST_SERVER();
        const std::optional<int> port = testing::TestServerLoopbackPort();
        if (!port) GTEST_SKIP() << "the test server is not reached on the loopback address";
        m_schema.emplace();
        m_network.emplace(*port);
        const std::string throughRelay = testing::WithSetting(
            testing::WithSetting(m_schema->ConnectionString(), "host", "127.0.0.1"), "port",
            std::to_string(m_network->Port()));
        CreatePostgresResultsDatabase(m_map.C() / "results.pg", throughRelay);
        m_store.Open("c:\\results.pg");
        m_store.OpenTimeRecord();
    }

    // Read straight from the server, not through the relay.
    std::vector<TimeRow> Rows() { return PgClient(m_schema->ConnectionString()).TimeRows(); }

    TempDriveMap m_map;
    std::optional<PgScratchSchema> m_schema;
    std::optional<testing::LoopbackProxy> m_network;
    ResultsStore m_store{m_map.Drives()};
};

TEST_F(PgNetworkTest, DropBetweenAppendsIsReportedAndTheSessionGoesOnWhenItIsBack) {
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    m_network->Drop();
    const std::string error = AppendError(m_store, LaneRow("A", 1, 1, 2));
    EXPECT_THAT(error, HasSubstr("Cannot add a time to Time_Record: the connection to the "
                                 "server was lost (server closed the connection unexpectedly"));
    EXPECT_THAT(error, HasSubstr("could not be made again"));
    EXPECT_THAT(error, HasSubstr("Connection refused"));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1)}));
    m_network->Restore();
    m_store.AppendTime(LaneRow("A", 1, 1, 3));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 3)}));
}

// The network drops while an INSERT waits on the server: the server goes on and stores the
// row, but the program never hears so. Sending it again would store it twice, so the program
// reports the loss and sends nothing again; the next time goes on a new connection.
TEST_F(PgNetworkTest, DropDuringAnAppendIsReportedAndTheRowIsNeverStoredTwice) {
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    MeetSoftwareLock lock(m_schema->ConnectionString());
    std::string error;
    std::thread desk([&] { error = AppendError(m_store, LaneRow("A", 1, 1, 2)); });

    PgClient admin(m_schema->ConnectionString());
    const bool waiting = AppendWaitsForALock(admin);
    m_network->Drop();
    desk.join();
    lock.Release();
    ASSERT_TRUE(waiting) << error;
    EXPECT_THAT(error, HasSubstr("Cannot add a time to Time_Record: server closed the connection "
                                 "unexpectedly"));
    EXPECT_THAT(error, HasSubstr("the connection to the server was lost during the statement"));

    // The server carries the INSERT out once the lock is gone.
    const auto stored = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (admin.Count("SELECT count(*) FROM Time_Record") < 2 &&
           std::chrono::steady_clock::now() < stored) {
        ::poll(nullptr, 0, 10);
    }
    m_network->Restore();
    m_store.AppendTime(LaneRow("A", 1, 1, 3));
    EXPECT_EQ(AllFields(Rows()),
              AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 2), LaneRow("A", 1, 1, 3)}));
}

}  // namespace
}  // namespace ares
