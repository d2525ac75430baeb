// The console's bytes are Windows-1252 characters in every text field, even where they
// happen to spell valid UTF-8: the bytes C3 A9 are "Ã©", not "é". (The meet code is the
// program's own UTF-8 text and follows another rule.) On every engine.
#include <gtest/gtest.h>

#include <string>

#include "ResultsStoreFixture.h"
#include "SqliteTestDatabase.h"
#include "StoreTestSupport.h"
#include "odbc/OdbcTestDatabases.h"
#include "pg/PostgresTestDatabase.h"

namespace ares {
namespace {

template <typename Database>
class ConsoleFieldTextTest : public testing::ResultsStoreFixture<Database> {};

using Engines =
    ::testing::Types<testing::SqliteTestDatabase, testing::PostgresTestDatabase,
                     testing::OdbcSqliteTestDatabase, testing::OdbcPostgresTestDatabase>;
TYPED_TEST_SUITE(ConsoleFieldTextTest, Engines);

TYPED_TEST(ConsoleFieldTextTest, BytesThatSpellUtf8AreStillReadAsWindows1252InEveryField) {
    this->OpenForCapture();
    const std::string bytes = "\xC3\xA9";                    // "é" in UTF-8
    const std::string asStored = "\u00C3\u00A9";             // "Ã©": what the console sent
    TimeRow row = testing::LaneRow("GEN\u00C8VE", 1, 2, 3);  // the program's UTF-8
    row.messageType = bytes;
    row.kindOfTime = bytes;
    row.timeType = bytes;
    row.laneTime = "   1:0" + bytes + ".37 ";
    row.position = bytes;
    this->m_store.AppendTime(row);

    TimeRow expected = row;
    expected.messageType = asStored;
    expected.kindOfTime = asStored;
    expected.timeType = asStored;
    expected.laneTime = "   1:0" + asStored + ".37 ";
    expected.position = asStored;
    EXPECT_EQ(testing::AllFields(this->Rows()), testing::AllFields({expected}));
}

}  // namespace
}  // namespace ares
