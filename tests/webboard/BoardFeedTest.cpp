// What the web board shows: the desk's board in characters, its listening address, and when
// a snapshot goes out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "webboard/BoardSnapshot.h"
#include "webboard/ListenAddress.h"

namespace ares {
namespace {

TEST(BoardSnapshot, IsTheDesksBoardInCharacters) {
    LaneBoardModel board;
    board.StartNewRace("001", "01");
    board.ShowLaneResult("3", " 2", " 1", "    1:02.37 ");
    board.ShowLaneResult("4", " 2", " 2", std::string("Z\xe9\x80", 3));  // Windows-1252
    const BoardSnapshot snapshot = SnapshotOf(board, 1234);
    EXPECT_EQ(snapshot.event, board.EventHeading());
    EXPECT_EQ(snapshot.heat, board.HeatHeading());
    EXPECT_EQ(snapshot.rows[3], (BoardRow{board.LaneText(3), "    1:02.37 ", board.LapText(3),
                                          board.PositionText(3)}));
    EXPECT_EQ(snapshot.rows[4].time, "Z\xc3\xa9\xe2\x82\xac");  // Zé€
    EXPECT_EQ(snapshot.lastHeardMs, 1234);
}

TEST(ListenAddress, IsAPortOnThisMachineUnlessAnAddressIsNamed) {
    struct Case {
        const char* text;
        const char* address;
        int port;
    };
    for (const Case& c : {Case{"8080", "127.0.0.1", 8080}, Case{"0.0.0.0:80", "0.0.0.0", 80},
                          Case{"192.168.1.20:8080", "192.168.1.20", 8080},
                          Case{"[::1]:9000", "::1", 9000}, Case{"0", "127.0.0.1", 0}}) {
        const ListenAddress listen = ParseListenAddress(c.text);
        EXPECT_EQ(listen.address, c.address) << c.text;
        EXPECT_EQ(listen.port, c.port) << c.text;
    }
    for (const char* bad : {"", "http", "80x", ":8080", "host:", "host:65536", "-1"}) {
        EXPECT_THROW(ParseListenAddress(bad), std::runtime_error) << bad;
    }
}

}  // namespace
}  // namespace ares
