#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DatabaseCommandRun.h"
#include "StoreTestSupport.h"
#include "app/cli/CliCommands.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::CommandOutcome;
using ::testing::HasSubstr;
using testing::OtherConnection;
using testing::RunCommand;
using testing::TempDriveMap;

TEST(DatabaseCommands, ArgumentsAndHelp) {
    for (const char* command : {"init-db", "check-db"}) {
        const CommandOutcome help = RunCommand(command, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_THAT(help.out, HasSubstr(std::string("Usage: ares-capture-cli ") + command));
        for (const cli::Args& bad :
             {cli::Args{}, cli::Args{"a.db", "b.db"}, cli::Args{"--force"}, cli::Args{""}}) {
            const CommandOutcome outcome = RunCommand(command, bad);
            EXPECT_EQ(outcome.status, 2);
            EXPECT_THAT(outcome.err, HasSubstr(std::string("Usage: ares-capture-cli ") + command));
            EXPECT_EQ(outcome.out, "");
        }
    }
}

TEST(DatabaseCommands, InitDbMakesWhatCheckDbFindsUsable) {
    TempDriveMap map;  // check-db finds its drive map through XDG_DATA_HOME
    const fs::path file = map.DataHome() / "meet results.db";

    const CommandOutcome made = RunCommand("init-db", {file.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    const CommandOutcome checked = RunCommand("check-db", {file.string()});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_THAT(checked.out, HasSubstr("usable"));

    // A second init-db refuses and leaves the file alone.
    OtherConnection(file).Exec("INSERT INTO Time_Record (Meet_code) VALUES ('kept')");
    const CommandOutcome again = RunCommand("init-db", {file.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, HasSubstr("already exists"));
    EXPECT_EQ(OtherConnection(file).Count("SELECT count(*) FROM Time_Record"), 1);

    // Not usable: says why, exit 1.
    OtherConnection(file).Exec("ALTER TABLE Time_Record DROP COLUMN Position");
    const CommandOutcome broken = RunCommand("check-db", {file.string()});
    EXPECT_EQ(broken.status, 1);
    EXPECT_THAT(broken.err, HasSubstr("not usable"));
    EXPECT_THAT(broken.err, HasSubstr("Time_Record has no column Position"));

    // A missing file is reported and not created.
    const fs::path missing = map.DataHome() / "missing.db";
    const CommandOutcome absent = RunCommand("check-db", {missing.string()});
    EXPECT_EQ(absent.status, 1);
    EXPECT_THAT(absent.err, HasSubstr("Could not find file"));
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace ares
