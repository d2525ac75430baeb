// The results database and the communications log on Windows paths (a folder whose name is
// not ASCII), through SQLite and, under Wine, through ODBC to the host's SQLite driver.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/CommsLog.h"
#include "capture/LogLineReader.h"
#include "platform/DriveMap.h"
#include "store/ResultsSchema.h"
#include "store/ResultsStore.h"
#include "store/TimeRow.h"
#include "windows/WindowsFolder.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using testing::WindowsFolder;

TimeRow Lane(const char* meet, double event, double heat, double lane) {
    return TimeRow{meet, "2", "A", " ", event, heat, lane, 1, "      58.12 ", " 1"};
}

// Meet code and lane of every row, read through a connection of the test's own.
std::vector<std::pair<std::string, double>> Rows(const fs::path& database) {
    sqlite3* db = nullptr;
    const std::u8string name = database.u8string();
    std::vector<std::pair<std::string, double>> rows;
    if (sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << reinterpret_cast<const char*>(name.c_str());
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT Meet_code, Lane_number FROM Time_Record ORDER BY ID", -1,
                       &select, nullptr);
    while (sqlite3_step(select) == SQLITE_ROW) {
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                          sqlite3_column_double(select, 1));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return rows;
}

void CaptureOneHeat(ResultsStore& store, const std::string& windowsPath) {
    store.Open(windowsPath);
    store.OpenTimeRecord();
    store.AppendTime(Lane("Gen\xc3\xa8ve", 5, 2, 1));
    store.AppendTime(Lane("Gen\xc3\xa8ve", 5, 2, 2));
    store.AppendTime(Lane("B", 5, 2, 3));
    // The heat is started again: its rows of this meet go, the other meet's stay.
    store.ClearHeatTimes(5, 2, std::string("Gen\xc3\xa8ve"));
    store.AppendTime(Lane("Gen\xc3\xa8ve", 5, 2, 4));
    store.Close();
}

const std::vector<std::pair<std::string, double>> kAfterTheHeat{{"B", 3}, {"Gen\xc3\xa8ve", 4}};

TEST(WindowsStore, SqliteDatabaseOnAWindowsPathTakesTimesAndClearsAHeat) {
    const WindowsFolder folder;
    const DriveMap drives(folder.Path());
    CreateResultsDatabase(folder.Path() / "meet.db");
    ResultsStore store(drives);
    CaptureOneHeat(store, folder.Text("meet.db"));
    EXPECT_EQ(Rows(folder.Path() / "meet.db"), kAfterTheHeat);
}

TEST(WindowsStore, CommunicationsLogIsAppendedAndReadBackLineByLine) {
    const WindowsFolder folder;
    const DriveMap drives(folder.Path());
    const std::string path = folder.Text("ares.log");
    {
        CommsLog log(drives, path);
        log.WriteDataLine(
            "\x01\x02\x08"
            "2A");
    }
    {
        CommsLog log(drives, path);  // an existing log gets the session line first
        log.WriteDataLine(std::string("x\0y", 3));
    }
    LogLineReader reader(drives, path);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"\x01\x02\x08"
                                               "2A",
                                               "<Start of Session>", std::string("x\0y", 3)}));
}

// Under Wine the program's ODBC calls reach the host's driver manager; the data source is
// the host's SQLite ODBC driver (ODBCSYSINI names its odbcinst.ini), which takes the
// database by its host path. Wine's bridge hands the connection string on in the host's
// narrow text, so the folder's name is ASCII here.
TEST(WindowsStore, OdbcDataSourceThroughWineReachesTheHostsDriver) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    // Through void*: GetProcAddress's type says nothing of the function's own.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) GTEST_SKIP() << "not under Wine: no host ODBC driver to reach";
    ASSERT_NE(std::getenv("ODBCSYSINI"), nullptr)
        << "ODBCSYSINI must name the folder of the test drivers' odbcinst.ini";

    const WindowsFolder folder(WindowsFolder::Name::Ascii);
    const DriveMap drives(folder.Path());
    const fs::path database = folder.Path() / "meet.db";
    CreateResultsDatabase(database);
    char* hostPath = unixName(database.wstring().c_str());
    ASSERT_NE(hostPath, nullptr);
    std::ofstream(folder.Path() / "meet.odbc") << "Driver={SQLite3};Database=" << hostPath << "\n";
    ::HeapFree(::GetProcessHeap(), 0, hostPath);

    ResultsStore store(drives);
    CaptureOneHeat(store, folder.Text("meet.odbc"));
    EXPECT_EQ(Rows(database), kAfterTheHeat);
}

}  // namespace
}  // namespace ares
