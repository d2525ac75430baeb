#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/LogLineReader.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

using namespace std::string_literals;

std::vector<std::string> Lines(const testing::TempDriveMap& map, const std::string& bytes) {
    map.WriteFile("lines.log", bytes);
    LogLineReader reader(map.Drives(), "c:\\lines.log");
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    return lines;
}

struct LineCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
};

class LogLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLines, EndAtCrLfOrALoneCr) {
    testing::TempDriveMap map;
    EXPECT_EQ(Lines(map, GetParam().bytes), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogLines,
    ::testing::Values(LineCase{"emptyFile", "", {}},
                      LineCase{"linesEndedByCrLf", "a\r\nb\r\n", {"a", "b"}},
                      LineCase{"lastLineWithoutAnEnd", "a\r\nb", {"a", "b"}},
                      LineCase{"loneCrEndsALine", "a\rb\r\n", {"a", "b"}},
                      LineCase{"loneLfStaysInItsLine", "a\nb\r\n", {"a\nb"}},
                      LineCase{"emptyLines", "\r\n\r\n", {"", ""}},
                      LineCase{"crBeforeCrLfEndsAnEmptyLine", "a\r\r\nb", {"a", "", "b"}},
                      LineCase{"binaryBytes", "\x04\0\xff\r\n"s, {"\x04\0\xff"s}}),
    [](const auto& info) { return info.param.name; });

TEST(LogLineReader, CrLfAcrossTheReadBufferAndLongLines) {
    testing::TempDriveMap map;
    // Put the CR as the last byte of the first 64 KiB read.
    const std::string first(64 * 1024 - 1, 'x');
    const std::string huge(3 * 1024 * 1024, 'y');
    EXPECT_EQ(Lines(map, first + "\r\n" + huge + "\r\nz"),
              (std::vector<std::string>{first, huge, "z"}));
    EXPECT_EQ(Lines(map, first + "\r"), (std::vector<std::string>{first}));
}

TEST(LogLineReader, MissingFileIsAnErrorNamingIt) {
    testing::TempDriveMap map;
    try {
        LogLineReader reader(map.Drives(), "c:\\none.log");
        FAIL() << "opened a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("c:\\none.log"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace ares
