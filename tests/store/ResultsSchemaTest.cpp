#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "StoreTestSupport.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::OtherConnection;
using testing::ReadFile;
using testing::TempDriveMap;

TEST(CreateResultsDatabase, MakesAnEmptyDatabaseReadyForCapture) {
    TempDriveMap map;
    const fs::path host = map.C() / "new.db";
    CreateResultsDatabase(host);

    OtherConnection db(host);
    EXPECT_EQ(db.Text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.Count("SELECT count(*) FROM Time_Record"), 0);
    EXPECT_EQ(db.Text("SELECT Sql FROM Stored_Query WHERE Name = 'Times for 1 event'"),
              std::string(kHeatQuerySql));
    // Meet_code defaults to NULL.
    db.Exec("INSERT INTO Time_Record (Lane_time) VALUES ('x')");
    EXPECT_EQ(db.Count("SELECT count(*) FROM Time_Record WHERE Meet_code IS NULL"), 1);

    ResultsStore store(map.Drives());
    EXPECT_NO_THROW(store.Open("c:\\new.db"));
}

TEST(CreateResultsDatabase, NeverOverwritesAndLeavesNothingBehindOnFailure) {
    TempDriveMap map;
    const fs::path existing = map.WriteFile("meet.db", "the meet software's file");
    try {
        CreateResultsDatabase(existing);
        ADD_FAILURE() << "overwrote " << existing;
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr("already exists"));
    }
    EXPECT_EQ(ReadFile(existing), "the meet software's file");

    // A journal left by a deleted database would be played into the new one.
    const fs::path fresh = map.C() / "fresh.db";
    map.WriteFile("fresh.db-wal", "stale");
    try {
        CreateResultsDatabase(fresh);
        ADD_FAILURE() << "created beside a stale journal";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr("fresh.db-wal"));
    }
    EXPECT_FALSE(fs::exists(fresh));

    const fs::path nowhere = map.C() / "no such folder" / "x.db";
    EXPECT_THROW(CreateResultsDatabase(nowhere), StoreError);
    EXPECT_FALSE(fs::exists(nowhere));
}

}  // namespace
}  // namespace ares
