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

// Waits up to 5 s for the server to have ended every session of the program; true once it
// has.
bool NoSessionOfTheProgramIsLeft(PgClient& admin) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (admin.Count("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                        "'ares-capture'") == 0) {
            return true;
        }
        ::poll(nullptr, 0, 10);
    }
    return false;
}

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

// The network drops while an INSERT waits on the server. Each append is a transaction of
// its own, and its COMMIT was never sent: the server gives the transaction up once it finds
// the program gone, so the row is not stored, and the failure says that the row may be sent
// again (it carries no commit ticket). Sent again, it is stored once.
TEST_F(PgNetworkTest, DropDuringAnAppendStoresNothingAndTheRowMayBeSentAgain) {
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    MeetSoftwareLock lock(m_schema->ConnectionString());
    std::optional<StoreError> failure;
    std::thread desk([&] {
        try {
            m_store.AppendTime(LaneRow("A", 1, 1, 2));
        } catch (const StoreError& error) {
            failure = error;
        }
    });

    PgClient admin(m_schema->ConnectionString());
    const bool waiting = AppendWaitsForALock(admin);
    m_network->Drop();
    desk.join();
    lock.Release();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(failure.has_value());
    EXPECT_THAT(failure->what(), HasSubstr("Cannot add a time to Time_Record: server closed the "
                                           "connection unexpectedly"));
    EXPECT_TRUE(failure->MayPass());
    EXPECT_FALSE(failure->CommitTicket().has_value()) << "no commit was sent";

    // The server ends the session it finds orphaned, giving its transaction up.
    EXPECT_TRUE(NoSessionOfTheProgramIsLeft(admin));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1)}));
    m_network->Restore();
    m_store.AppendTime(LaneRow("A", 1, 1, 2));
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 2)}));
}

// The network drops while the server carries out a COMMIT (a deferred trigger holds it for a
// second): the program never hears whether the row was stored. Its failure carries the
// transaction's ticket; asked with it, the server says "not known yet" while the commit
// goes on and "landed" once it is done. The row is never sent again, so it is stored once.
TEST_F(PgNetworkTest, DropDuringACommitIsToldByItsTicketAndTheRowIsStoredOnce) {
    PgClient admin(m_schema->ConnectionString());
    admin.Exec(
        "CREATE FUNCTION ares_slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN PERFORM pg_sleep(1.5); RETURN NULL; END $$");
    m_store.AppendTime(LaneRow("A", 1, 1, 1));
    admin.Exec(
        "CREATE CONSTRAINT TRIGGER ares_slow_commit AFTER INSERT ON Time_Record DEFERRABLE "
        "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION ares_slow_commit()");
    std::optional<StoreError> failure;
    std::string ticketBeforeCommit;
    std::thread desk([&] {
        try {
            m_store.AppendTime(LaneRow("A", 1, 1, 2),
                               [&](const std::string& ticket) { ticketBeforeCommit = ticket; });
        } catch (const StoreError& error) {
            failure = error;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (admin.Count("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                       "'ares-capture' AND query = 'COMMIT' AND wait_event = 'PgSleep'") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 10);
    }
    m_network->Drop();
    desk.join();
    ASSERT_TRUE(failure.has_value()) << "the commit's answer was lost";
    EXPECT_THAT(failure->what(), HasSubstr("the connection to the server was lost during the "
                                           "statement"));
    EXPECT_TRUE(failure->MayPass());
    ASSERT_TRUE(failure->CommitTicket().has_value());
    EXPECT_EQ(*failure->CommitTicket(), ticketBeforeCommit);
    EXPECT_THAT(ticketBeforeCommit, ::testing::StartsWith("transaction "));

    m_network->Restore();
    const TimeRow sent = LaneRow("A", 1, 1, 2);
    Landing landing = m_store.WhetherLanded(ticketBeforeCommit, sent);
    EXPECT_EQ(landing, Landing::NotKnownYet) << "asked while the commit still sleeps";
    const auto done = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (landing == Landing::NotKnownYet && std::chrono::steady_clock::now() < done) {
        ::poll(nullptr, 0, 50);
        landing = m_store.WhetherLanded(ticketBeforeCommit, sent);
    }
    EXPECT_EQ(landing, Landing::Landed);
    EXPECT_EQ(AllFields(Rows()), AllFields({LaneRow("A", 1, 1, 1), LaneRow("A", 1, 1, 2)}));
}

}  // namespace
}  // namespace ares
