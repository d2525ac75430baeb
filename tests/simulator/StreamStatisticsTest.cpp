#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/simulator/ConsoleStream.h"
#include "app/simulator/LineParity.h"
#include "app/simulator/StatisticsReport.h"
#include "app/simulator/StreamStatistics.h"
#include "support/LineSettingsText.h"
#include "support/TempDriveMap.h"

namespace ares::simulator {
namespace {

using ares::testing::LineSettingsOf;
using namespace std::string_literals;

std::map<std::string, std::string> Figures(const StreamStatistics& statistics) {
    std::map<std::string, std::string> figures;
    for (const StatisticsRow& row : statistics.Rows()) figures[row.label] = row.value;
    return figures;
}

// A stream of every kind of piece, its figures counted by hand.
ConsoleStream EveryKindOfPiece() {
    constexpr uint16_t kLanes1To8 = 0b01'1111'1110;
    ConsoleStream stream;
    stream.AddLineNoise("\x00"s);
    stream.AddKeepAlive();  // noise in front: an undecodable piece at the start
    stream.AddKeepAlive();
    stream.Add(Heading{'2', 'S', ' ', kLanes1To8, 1, 3, 1, 0}, "x");
    stream.Add(LaneResult{1, 0, 3955391, ' ', TimeText::TimeOfDay});
    stream.AddKeepAlive();
    stream.AddKeepAlive();
    stream.AddKeepAlive();
    stream.Add(Heading{'2', 'I', ' ', kLanes1To8, 4, 3, 1, 10});
    stream.Add(LaneResult{4, 1, 2828});
    Heading takeOver{'2', 'D', ' ', 0b00'0011'1110, 4, 3, 1, std::nullopt};
    takeOver.reactionMark = true;
    stream.Add(takeOver);
    stream.Add(LaneResult{4, std::nullopt, std::nullopt});
    stream.Add(Heading{'2', 'I', ' ', kLanes1To8, 4, 3, 1, 2});
    stream.AddSignedTimeOfDay({5, 1, 3955391, ' ', TimeText::TimeOfDay}, '-');
    stream.Add(LaneResult{6, 1, 2911});  // while the heading is unknown
    stream.AddKeepAlive();
    stream.AddLineNoise("\x07"s);
    return stream;
}

TEST(StreamStatistics, CountsEveryKindOfPieceWhereItStands) {
    StreamStatistics statistics;
    const ConsoleStream stream = EveryKindOfPiece();
    statistics.Read(stream.Bytes());
    const auto figures = Figures(statistics);
    const std::map<std::string, std::string> expected{
        {"bytes", std::to_string(stream.Bytes().size())},
        {"headings (20 bytes)", "4"},
        {"lane messages (21 bytes)", "4"},
        {"keep-alives", "6"},
        {"undecodable pieces", "2"},
        {"lane messages right after a heading", "75.0 %"},
        {"split \"2I\"", "50.0 %"},
        {"take-over \"2D\"", "25.0 %"},
        {"take-overs \"2D \" with \"       -.--\"", "25.0 %"},
        {"race length (bytes 9-10) \" 4\"", "75.0 %"},
        {"rank \"D \"", "25.0 %"},
        {"rank \"10\" to \"99\"", "25.0 %"},
        {"used lanes (bytes 7-8), values", "2"},
        {"time \"10:59:13.91\"", ""},  // not a row: shapes only
        {"time \"99:99:99.99\"", "25.0 %"},
        {"time \"       -.--\"", "25.0 %"},
        {"races (\"2S\")", "1"},
        {"keep-alives per race", "6"},
        {"keep-alive runs", "3"},
        {"keep-alive run, longest", "3"},
        {"noise bytes", "3"},
        {"noise at the start", "1"},
        {"noise at the end", "1"},
        {"noise before a heading", "1"},
        {"undecodable, 22 bytes right after \"2I\"", "1"},
        {"lane messages while the heading is unknown", "1"},
    };
    for (const auto& [label, value] : expected) {
        if (value.empty()) {
            EXPECT_EQ(figures.count(label), 0u) << label;
        } else {
            ASSERT_EQ(figures.count(label), 1u) << label;
            EXPECT_EQ(figures.at(label), value) << label;
        }
    }
    // Every stream has the same rows in the same order, so that columns line up.
    StreamStatistics empty;
    ASSERT_EQ(empty.Rows().size(), statistics.Rows().size());
    for (size_t i = 0; i < empty.Rows().size(); ++i) {
        EXPECT_EQ(empty.Rows()[i].label, statistics.Rows()[i].label);
    }
}

// "simulate --stats" reads a communications log and the bytes as captured alike, clears the
// eighth bit of a 7-bit line's bytes, and puts the columns side by side.
TEST(StreamStatistics, ALogAndTheBytesAsCapturedGiveTheSameColumn) {
    testing::TempDriveMap drives;
    const std::string bytes = OnTheLine(EveryKindOfPiece().Bytes(), LineSettingsOf("9600,E,7,1"));
    std::string log = "<Start of Session>\r\n";
    for (size_t at = 0; at < bytes.size(); at += 37) log += bytes.substr(at, 37) + "\r\n";
    SimulatorOptions options;
    options.stats = true;
    options.line = LineSettingsOf("9600,E,7,1");
    options.statsFiles = {drives.WriteFile("day.serial", bytes), drives.WriteFile("day.log", log)};
    std::ostringstream out;
    PrintStatistics(options, out);

    std::istringstream table(out.str());
    std::string line;
    std::getline(table, line);
    EXPECT_NE(line.find("day.serial"), std::string::npos) << line;
    EXPECT_NE(line.find("day.log"), std::string::npos) << line;
    EXPECT_EQ(line.find("simulated"), std::string::npos) << "no simulated meets were asked for";
    int rows = 0;
    const std::regex columnGap("  +");
    while (std::getline(table, line)) {
        ++rows;
        const std::vector<std::string> cells(
            std::sregex_token_iterator(line.begin(), line.end(), columnGap, -1),
            std::sregex_token_iterator());
        ASSERT_GE(cells.size(), 3u) << line;
        EXPECT_EQ(cells[cells.size() - 1], cells[cells.size() - 2]) << line;
        if (line.starts_with("headings (20 bytes)")) {
            EXPECT_EQ(cells.back(), "4");
        }
        if (line.starts_with("lane messages while the heading is unknown")) {
            EXPECT_EQ(cells.back(), "1");
        }
    }
    EXPECT_EQ(rows, static_cast<int>(StreamStatistics().Rows().size()));
}

}  // namespace
}  // namespace ares::simulator
