#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/ResultsStore.h"
#include "store/TimeRow.h"
#include "support/TempDriveMap.h"

namespace ares::testing {

// A results database made as init-db makes it, on drive c: of a fresh drive map, and the
// store of the capture window on it. `Database` is an engine's test database
// (SqliteTestDatabase, PostgresTestDatabase); the test skips where its engine cannot run.
template <typename Database>
class ResultsStoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<std::string> why = Database::Unavailable()) GTEST_SKIP() << *why;
        m_database.emplace(m_map, "results");
    }

    void OpenForCapture() {
        m_store.Open(m_database->WindowsPath());
        m_store.OpenTimeRecord();
    }

    std::vector<TimeRow> Rows() { return m_database->Rows(); }

    TempDriveMap m_map;
    std::optional<Database> m_database;
    // Declared last, so that it closes the database before the database goes.
    ResultsStore m_store{m_map.Drives()};
};

}  // namespace ares::testing
