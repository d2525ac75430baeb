// init-db --server and check-db with a connection file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../DatabaseCommandRun.h"
#include "PgTestServer.h"
#include "app/cli/CliCommands.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::CommandOutcome;
using ::testing::HasSubstr;
using testing::PgClient;
using testing::PgScratchSchema;
using testing::RunCommand;
using testing::TempDriveMap;

TEST(PgDatabaseCommands, ServerOptionNeedsItsValue) {
    for (const cli::Args& bad : {cli::Args{"a.pg", "--server"}, cli::Args{"--server", "", "a.pg"},
                                 cli::Args{"a.pg", "--server", "host=x", "--server", "host=y"},
                                 cli::Args{"--server", "host=x"}}) {
        const CommandOutcome outcome = RunCommand("init-db", bad);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("Usage: ares-capture-cli init-db"));
    }
}

TEST(PgDatabaseCommands, InitDbOnAServerMakesWhatCheckDbFindsUsable) {
    ARES_SKIP_WITHOUT_TEST_SERVER();
    TempDriveMap map;
    PgScratchSchema schema;
    const fs::path file = map.DataHome() / "meet results.pg";

    const CommandOutcome made =
        RunCommand("init-db", {"--server", schema.ConnectionString(), file.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(testing::ReadFile(file), schema.ConnectionString() + "\n");
    const CommandOutcome checked = RunCommand("check-db", {file.string()});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("usable"));

    // A second init-db on the same server refuses, creates no file and changes nothing.
    PgClient client(schema.ConnectionString());
    client.Exec("INSERT INTO Time_Record (Meet_code) VALUES ('kept')");
    const fs::path second = map.DataHome() / "second.pg";
    const CommandOutcome again =
        RunCommand("init-db", {second.string(), "--server", schema.ConnectionString()});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("already has a table Time_Record"));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(client.Count("SELECT count(*) FROM Time_Record"), 1);

    // An existing file is never overwritten, and the server is not touched for it.
    PgScratchSchema other;
    const CommandOutcome overwrite =
        RunCommand("init-db", {file.string(), "--server", other.ConnectionString()});
    EXPECT_EQ(overwrite.status, 1);
    EXPECT_THAT(overwrite.err, HasSubstr("already exists"));
    EXPECT_EQ(
        PgClient(other.ConnectionString())
            .Count("SELECT count(*) FROM pg_tables WHERE schemaname = '" + other.Name() + "'"),
        0);

    // A password never goes into the file.
    const fs::path withPassword = map.DataHome() / "password.pg";
    const CommandOutcome refused = RunCommand(
        "init-db",
        {withPassword.string(), "--server", other.ConnectionString() + " password=secret"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("holds a password"));
    EXPECT_FALSE(fs::exists(withPassword));

    // Not usable: says why, exit 1.
    client.Exec("ALTER TABLE Time_Record DROP COLUMN Position");
    const CommandOutcome broken = RunCommand("check-db", {file.string()});
    EXPECT_EQ(broken.status, 1);
    EXPECT_THAT(broken.err, HasSubstr("not usable"));
    EXPECT_THAT(broken.err, HasSubstr("Time_Record has no column Position"));
}

}  // namespace
}  // namespace ares
