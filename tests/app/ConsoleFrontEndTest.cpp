// What the headless front end prints for the lane board: one line per change, bytes a
// terminal cannot show written as escapes so that a console's stray byte cannot drive it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/cli/ConsoleFrontEnd.h"

namespace ares::cli {
namespace {

TEST(Printable, EscapesEveryByteATerminalWouldActOn) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    for (const Case& c : {
             Case{"", ""},
             Case{"     1:02.37", "     1:02.37"},
             Case{"a\\b", "a\\\\b"},
             Case{std::string("\x1b[2J\r\n\x04\x7f", 8), "\\x1b[2J\\x0d\\x0a\\x04\\x7f"},
             Case{std::string("\0\xff\xe9", 3), "\\x00\\xff\\xe9"},
         }) {
        EXPECT_EQ(Printable(c.bytes), c.shown) << c.shown;
    }
}

TEST(BoardPrinter, PrintsOneLinePerChangeOfTheBoard) {
    LaneBoardModel board;
    std::ostringstream out;
    BoardPrinter printer(board, out);
    board.SetObserver(&printer);

    board.SetCaption("Dodu Zezu Rizodev Erorud - COM2");
    board.StartNewRace("  7", " 1");
    board.ShowLaneResult(" 3", " 2", " 1", "     1:02.37");
    board.ShowLaneResult(" 4", " 2", std::string("\x01", 1), "       59.99");
    board.ShowRawText("\x08raw\\");

    std::istringstream lines(out.str());
    std::string line;
    std::vector<std::string> printed;
    while (std::getline(lines, line)) printed.push_back(line);
    ASSERT_EQ(printed.size(), 5u) << out.str();
    EXPECT_EQ(printed[0], "caption \"Dodu Zezu Rizodev Erorud - COM2\"");
    EXPECT_EQ(printed[1], "new race  \"" + board.d_event() + "\"  \"" + board.d_heat() + "\"");
    const int row3 = LaneBoardModel::RowOfLane(" 3");
    EXPECT_EQ(printed[2], "row " + std::to_string(row3) + "  lane \"" + board.D_lane_no(row3) +
                              "\"  time \"" + board.d_time(row3) + "\"  laps \"" +
                              board.d_lap(row3) + "\"  position \"" + board.d_pos(row3) + "\"");
    EXPECT_NE(printed[3].find("position \"\\x01\""), std::string::npos) << printed[3];
    EXPECT_EQ(printed[4], "raw \"\\x08raw\\\\\"");
}

}  // namespace
}  // namespace ares::cli
