#include "support/ResultsReader.h"

#include <stdexcept>
#include <string>

namespace ares::bench {

ResultsReader::ResultsReader(const std::filesystem::path& database) {
    const auto fail = [&](const std::string& step) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_finalize(m_count);
        sqlite3_close(m_db);
        throw std::runtime_error(step + " " + database.string() + ": " + why);
    };
    if (sqlite3_open_v2(database.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        fail("Cannot open");
    }
    sqlite3_busy_timeout(m_db, 5000);
    if (sqlite3_prepare_v2(m_db, "SELECT count(*) FROM Time_Record", -1, &m_count, nullptr) !=
        SQLITE_OK) {
        fail("Cannot count the rows of");
    }
}

ResultsReader::~ResultsReader() {
    sqlite3_finalize(m_count);
    sqlite3_close(m_db);
}

int64_t ResultsReader::Rows() {
    const int step = sqlite3_step(m_count);
    const int64_t rows = step == SQLITE_ROW ? sqlite3_column_int64(m_count, 0) : -1;
    sqlite3_reset(m_count);
    if (rows < 0) {
        throw std::runtime_error(std::string("Cannot count the rows: ") + sqlite3_errmsg(m_db));
    }
    return rows;
}

}  // namespace ares::bench
