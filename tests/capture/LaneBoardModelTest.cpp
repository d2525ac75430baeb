#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/LaneBoardModel.h"

namespace ares {
namespace {

class RecordingObserver : public LaneBoardObserver {
public:
    void LaneShown(int row) override { events.push_back("lane " + std::to_string(row)); }
    void RaceStarted() override { events.push_back("race"); }
    void RawTextShown() override { events.push_back("raw"); }
    void CaptionChanged() override { events.push_back("caption"); }
    std::vector<std::string> events;
};

TEST(LaneBoardModel, ShowsColumnWordsBeforeAnyResult) {
    LaneBoardModel board;
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(board.LaneText(row), "Lane");
        EXPECT_EQ(board.TimeText(row), "Time");
        EXPECT_EQ(board.LapText(row), "Laps");
        EXPECT_EQ(board.PositionText(row), "Position");
    }
    EXPECT_EQ(board.EventHeading(), "Event");
    EXPECT_EQ(board.HeatHeading(), "Heat");
    EXPECT_EQ(board.Caption(), "ARES Online Data Capture Module");
    EXPECT_EQ(board.RawText(), "");
}

TEST(LaneBoardModel, ASecondResultForALaneReplacesTheFirstOnly) {
    LaneBoardModel board;
    RecordingObserver observer;
    board.SetObserver(&observer);
    board.ShowLaneResult("4", " 1", " 3", "      30.00 ");
    board.ShowLaneResult("4", " 2", " 2", "    1:01.00 ");
    EXPECT_EQ(board.TimeText(4), "    1:01.00 ");
    EXPECT_EQ(board.LapText(4), " 2");
    EXPECT_EQ(board.PositionText(4), " 2");
    EXPECT_EQ(board.TimeText(3), "Time");
    EXPECT_EQ(observer.events, (std::vector<std::string>{"lane 4", "lane 4"}));
}

struct LaneRowCase {
    std::string name;
    std::string lane;
    int row;  // -1: no row
};

class LaneRows : public ::testing::TestWithParam<LaneRowCase> {};

TEST_P(LaneRows, RowIsTheRoundedValueOrNone) {
    LaneBoardModel board;
    EXPECT_EQ(LaneBoardModel::RowOfLane(GetParam().lane), GetParam().row);
    board.ShowLaneResult(GetParam().lane, "L", "P", "T");
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(board.TimeText(row), row == GetParam().row ? "T" : "Time") << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LaneRows,
                         ::testing::Values(LaneRowCase{"zero", "0", 0}, LaneRowCase{"nine", "9", 9},
                                           LaneRowCase{"blank", " ", 0},
                                           LaneRowCase{"letter", "A", 0},
                                           LaneRowCase{"blankThenDigit", " 4", 4},
                                           LaneRowCase{"halfRoundsDownToEven", "8.5", 8},
                                           LaneRowCase{"halfRoundsUpToTen", "9.5", -1},
                                           LaneRowCase{"ten", "10", -1},
                                           LaneRowCase{"minusOne", "-1", -1},
                                           LaneRowCase{"smallNegativeRoundsToZero", "-0.4", 0},
                                           LaneRowCase{"huge", "1e9", -1}),
                         [](const auto& info) { return info.param.name; });

TEST(LaneBoardModel, NewRaceSetsHeadingsAndEmptiesEveryLaneLabel) {
    LaneBoardModel board;
    RecordingObserver observer;
    board.SetObserver(&observer);
    board.ShowLaneResult("2", "x", "y", "z");
    board.StartNewRace("12", "3");
    EXPECT_EQ(board.EventHeading(), "Event: 12");
    EXPECT_EQ(board.HeatHeading(), "Heat: 3");
    for (int row = 0; row < 10; ++row) {
        EXPECT_EQ(board.LaneText(row) + board.TimeText(row) + board.LapText(row) +
                      board.PositionText(row),
                  "");
    }
    board.ShowRawText("abc");
    board.SetCaption("c");
    EXPECT_EQ(board.RawText(), "abc");
    EXPECT_EQ(observer.events, (std::vector<std::string>{"lane 2", "race", "raw", "caption"}));
}

}  // namespace
}  // namespace ares
