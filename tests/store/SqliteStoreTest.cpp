// What the store does on a SQLite file alone; what it does alike on both engines is in
// ResultsStoreTest.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResultsStoreFixture.h"
#include "SqliteTestDatabase.h"
#include "StoreTestSupport.h"

namespace ares {
namespace {

using namespace std::string_literals;
using testing::AllFields;
using testing::LaneRow;
using testing::SqliteTestDatabase;

using SqliteStoreTest = testing::ResultsStoreFixture<SqliteTestDatabase>;

// Readers in other connections neither block an append nor see half a row only in WAL journal
// mode, so a database in another mode is switched to it when it is opened.
TEST_F(SqliteStoreTest, OpeningSwitchesAnOlderDatabaseToWal) {
    m_database->Exec("PRAGMA journal_mode = DELETE");
    EXPECT_EQ(m_database->Connect().Text("PRAGMA journal_mode"), "delete");
    m_store.Open(m_database->WindowsPath());
    EXPECT_EQ(m_database->Connect().Text("PRAGMA journal_mode"), "wal");
}

}  // namespace
}  // namespace ares
