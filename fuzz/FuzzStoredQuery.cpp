// Stored-query parameter binding: the SQL of "Times for 1 event" comes from the database
// file, written by another program. Whatever it holds, translating its [bracket] parameters
// either refuses it or numbers each name once; and clearing a heat through it, with any
// event, heat and meet code, can only ever delete rows of Time_Record that it returned: it
// never adds or changes a row, and never changes the schema or the stored queries.
//
// Input: option byte (bit 0: no meet code, as the replay clears), two bytes each for the
// event and the heat, the meet code (length byte and bytes), then the query's SQL.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "fuzz/FuzzSupport.h"
#include "store/BracketParameters.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"

using namespace ares;
using ares::fuzz::Require;

namespace {

// A second connection to the scratch database, for setting it up and reading it back.
class Inspector {
public:
    explicit Inspector(const std::filesystem::path& file) {
        Require(sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
                "the scratch database opens");
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Inspector() { sqlite3_close(m_db); }
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    void Run(const std::string& sql) {
        Require(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK,
                "scratch set-up: " + sql);
    }

    void SetHeatQuery(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        Require(sqlite3_prepare_v2(m_db, "UPDATE Stored_Query SET Sql = ?1 WHERE Name = ?2", -1,
                                   &statement, nullptr) == SQLITE_OK,
                "the stored query can be replaced");
        // Stored as text, the way the meet software keeps it.
        sqlite3_bind_text(statement, 1, sql.data(), static_cast<int>(sql.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, kHeatQueryName.data(),
                          static_cast<int>(kHeatQueryName.size()), SQLITE_STATIC);
        Require(sqlite3_step(statement) == SQLITE_DONE, "the stored query is replaced");
        sqlite3_finalize(statement);
    }

    // Every row of a query as one text per row, keyed by its first column.
    std::map<std::string, std::string> Rows(const std::string& sql) {
        std::map<std::string, std::string> rows;
        sqlite3_stmt* statement = nullptr;
        Require(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK,
                "scratch read: " + sql);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
                row += std::to_string(sqlite3_column_type(statement, c)) + ":" +
                       std::string(bytes ? bytes : "",
                                   static_cast<size_t>(sqlite3_column_bytes(statement, c))) +
                       "|";
            }
            const auto* key = static_cast<const char*>(sqlite3_column_blob(statement, 0));
            rows[std::string(key ? key : "",
                             static_cast<size_t>(sqlite3_column_bytes(statement, 0)))] = row;
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

struct Scratch {
    Scratch()
        : file(fuzz::ScratchDrives::Instance().C() / "query.db"),
          created((CreateResultsDatabase(file), true)),
          store(fuzz::ScratchDrives::Instance().Drives()),
          inspector(file) {
        store.Open("c:\\query.db");
        schema = inspector.Rows("SELECT name, type, sql FROM sqlite_master");
    }

    std::filesystem::path file;
    bool created;
    ResultsStore store;
    Inspector inspector;
    std::map<std::string, std::string> schema;
};

constexpr const char* kRows =
    "DELETE FROM Time_Record;"
    "INSERT INTO Time_Record (ID, Meet_code, message_type, Kind_of_time, time_type, Event_number,"
    " Heat_number, Lane_number, current_lap, Lane_time, Position) VALUES"
    " (1, 'M1', '1', 'A', 'T', 1, 1, 1, 1, '      30.00 ', ' 1'),"
    " (2, 'M1', '1', 'A', 'T', 1, 1, 2, 1, '      31.00 ', ' 2'),"
    " (3, 'M1', '1', 'A', 'T', 1, 2, 1, 1, '      32.00 ', ' 1'),"
    " (4, 'M2', '1', 'A', 'T', 1, 1, 1, 1, '      33.00 ', ' 1'),"
    " (5, NULL, '1', 'A', 'T', 1, 1, 3, 1, '      34.00 ', ' 3'),"
    " (6, 'it''s; DROP TABLE x', '1', 'S', 'T', 0, 0, 0, 0, '    0:00.00 ', '  '),"
    " (7, 'M1', '1', 'I', 'T', 258, 3, 9, 2, '    1:02.37 ', '10');";

void CheckTranslation(const std::string& sql) {
    BracketParameterSql translated;
    try {
        translated = TranslateBracketParameters(sql);
    } catch (const StoreError&) {
        return;
    }
    for (size_t i = 0; i < translated.names.size(); ++i) {
        Require(!translated.names[i].empty(), "a parameter has a name");
        Require(translated.IndexOf(translated.names[i]) == static_cast<int>(i + 1),
                "each name is numbered once, in the order first written");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    fuzz::ByteReader in(data, size);
    const uint8_t options = in.Byte();
    const double event = static_cast<int16_t>(in.Word()) / 4.0;
    const double heat = static_cast<int16_t>(in.Word()) / 4.0;
    const std::string meetCode = in.ShortText();
    const std::string sql = in.Rest();

    CheckTranslation(sql);

    scratch.inspector.Run(kRows);
    const auto before = scratch.inspector.Rows("SELECT * FROM Time_Record");
    scratch.inspector.SetHeatQuery(sql);
    try {
        scratch.store.ClearHeatTimes(
            event, heat, (options & 1) != 0 ? std::nullopt : std::optional<std::string>(meetCode));
    } catch (const StoreError&) {
        // refused or failed: reported to the operator
    }

    Require(scratch.inspector.Rows("SELECT name, type, sql FROM sqlite_master") == scratch.schema,
            "the schema is unchanged");
    const auto queries = scratch.inspector.Rows("SELECT Name, Sql FROM Stored_Query");
    Require(queries.size() == 1 && queries.count(std::string(kHeatQueryName)) == 1,
            "the stored queries are unchanged");
    for (const auto& [key, row] : scratch.inspector.Rows("SELECT * FROM Time_Record")) {
        const auto it = before.find(key);
        Require(it != before.end() && it->second == row, "rows are only ever deleted");
    }
    return 0;
}
