#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>

namespace ares::bench {

// A second connection to a results database, as the meet software holds one: it sees a row
// once the capture has committed it.
class ResultsReader {
public:
    // Throws std::runtime_error when the database cannot be opened.
    explicit ResultsReader(const std::filesystem::path& database);
    ~ResultsReader();
    ResultsReader(const ResultsReader&) = delete;
    ResultsReader& operator=(const ResultsReader&) = delete;

    // Rows in Time_Record now.
    int64_t Rows();

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_count = nullptr;
};

}  // namespace ares::bench
