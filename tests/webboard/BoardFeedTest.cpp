// What the web board is fed: the desk's board in characters, as JSON in frames; where it
// listens; which Host it answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "boardserver/BoardFrame.h"
#include "boardserver/HostCheck.h"
#include "boardserver/ListenAddress.h"
#include "webboard/LaneBoardSnapshot.h"

namespace ares {
namespace {

// Windows-1252 bytes above 127 and their characters: é, €, ÿ, and 0x81, which the code page
// leaves undefined (shown as U+0081).
const std::string kHighBytes("\xe9\x80\xff\x81", 4);
const std::string kHighCharacters = "\xc3\xa9\xe2\x82\xac\xc3\xbf\xc2\x81";

struct FieldCase {
    const char* name;
    std::function<void(LaneBoardModel&, const std::string&)> show;
    std::function<std::string(const BoardSnapshot&)> field;
};

void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class HighBytes : public ::testing::TestWithParam<FieldCase> {};

// Every field of the snapshot is converted, and every board goes out as plain ASCII JSON
// that reads back the same.
TEST_P(HighBytes, InAnyFieldReachThePagesAsTheirCharacters) {
    LaneBoardModel board;
    board.StartNewRace("001", "01");
    board.ShowLaneResult("3", " 2", " 1", "    1:02.37 ");
    GetParam().show(board, kHighBytes);
    CaptureStatus status;
    status.lastHeardMs = 1234;
    status.timesWaiting = 3;
    const BoardSnapshot snapshot = SnapshotOf(board, status);
    EXPECT_EQ(snapshot.lastHeardMs, 1234);
    EXPECT_EQ(snapshot.timesWaiting, 3u);
    EXPECT_THAT(GetParam().field(snapshot), ::testing::HasSubstr(kHighCharacters));
    const std::string json = BoardJson(snapshot);
    EXPECT_TRUE(std::all_of(json.begin(), json.end(), [](char c) {
        return static_cast<unsigned char>(c) < 128;
    })) << json;
    EXPECT_EQ(ParseBoardJson(json), snapshot);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, HighBytes,
    ::testing::Values(
        FieldCase{"Event", [](LaneBoardModel& b, const std::string& t) { b.StartNewRace(t, "01"); },
                  [](const BoardSnapshot& s) { return s.event; }},
        FieldCase{"Heat", [](LaneBoardModel& b, const std::string& t) { b.StartNewRace("1", t); },
                  [](const BoardSnapshot& s) { return s.heat; }},
        // The lane's own text is what a row shows as its number: "4" and the bytes after it.
        FieldCase{"Lane",
                  [](LaneBoardModel& b, const std::string& t) {
                      b.ShowLaneResult("4" + t, " 1", " 1", " 30.00");
                  },
                  [](const BoardSnapshot& s) { return s.rows[4].lane; }},
        FieldCase{
            "Time",
            [](LaneBoardModel& b, const std::string& t) { b.ShowLaneResult("4", " 1", " 1", t); },
            [](const BoardSnapshot& s) { return s.rows[4].time; }},
        FieldCase{
            "Laps",
            [](LaneBoardModel& b, const std::string& t) { b.ShowLaneResult("4", t, " 1", "x"); },
            [](const BoardSnapshot& s) { return s.rows[4].laps; }},
        FieldCase{
            "Position",
            [](LaneBoardModel& b, const std::string& t) { b.ShowLaneResult("4", " 1", t, "x"); },
            [](const BoardSnapshot& s) { return s.rows[4].position; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardJson, TextThatIsNotUtf8NeverThrowsAndReadersPassOverFieldsTheyDoNotKnow) {
    BoardSnapshot board;
    board.rows[2].time = std::string("\xff\xfe", 2);  // a conversion missed somewhere
    std::string json;
    ASSERT_NO_THROW(json = BoardJson(board));
    EXPECT_EQ(ParseBoardJson(json).rows[2].time, "\xef\xbf\xbd\xef\xbf\xbd");  // U+FFFD twice

    // A field added later by the capture: an older board reads the rest as always.
    nlohmann::json extended = nlohmann::json::parse(BoardJson(BoardSnapshot{}));
    extended["health"] = {{"waiting", 3}};
    EXPECT_EQ(ParseBoardJson(extended.dump()), BoardSnapshot{});
    // A board from before the count of times waiting has none waiting.
    nlohmann::json older = nlohmann::json::parse(BoardJson(BoardSnapshot{}));
    older.erase("timesWaiting");
    EXPECT_EQ(ParseBoardJson(older.dump()), BoardSnapshot{});
    nlohmann::json negative = nlohmann::json::parse(BoardJson(BoardSnapshot{}));
    negative["timesWaiting"] = -1;
    EXPECT_THROW(ParseBoardJson(negative.dump()), std::runtime_error);

    for (const char* bad :
         {"", "[]", "{\"event\":1}", "{\"event\":\"\",\"heat\":\"\",\"rows\":[]}"}) {
        EXPECT_THROW(ParseBoardJson(bad), std::runtime_error) << bad;
    }
}

TEST(BoardFrame, CarriesAnyTextWhereverTheReadsCutItAndRefusesAnOverlongFrame) {
    const std::string first = BoardJson(BoardSnapshot{});
    const std::string second = std::string(300, 'x') + std::string("\0\n", 2);
    const std::string stream = BoardFrame(first) + BoardFrame(second) + BoardFrame("");
    for (const size_t piece : {size_t(1), size_t(3), size_t(7), stream.size()}) {
        BoardFrameReader reader;
        std::vector<std::string> texts;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Add(std::string_view(stream).substr(at, piece));
            while (auto text = reader.Next()) texts.push_back(*text);
        }
        EXPECT_EQ(texts, (std::vector<std::string>{first, second, ""})) << "pieces of " << piece;
    }
    BoardFrameReader reader;
    reader.Add(std::string("\x00\x01\x00\x01", 4));  // 65537 bytes announced
    EXPECT_THROW(reader.Next(), std::runtime_error);
    EXPECT_THROW(BoardFrame(std::string(kMaxBoardFrame + 1, 'x')), std::runtime_error);
}

TEST(ListenAddress, IsAPortOnThisMachineUnlessAnAddressIsNamed) {
    struct Case {
        const char* text;
        const char* address;
        int port;
        const char* url;
    };
    for (const Case& c :
         {Case{"8080", "127.0.0.1", 8080, "http://127.0.0.1:8080/"},
          Case{"0.0.0.0:80", "0.0.0.0", 80, "http://0.0.0.0:80/"},
          Case{"192.168.1.20:8080", "192.168.1.20", 8080, "http://192.168.1.20:8080/"},
          Case{"[::1]:9000", "::1", 9000, "http://[::1]:9000/"},
          Case{"0", "127.0.0.1", 0, "http://127.0.0.1:0/"}}) {
        const ListenAddress listen = ParseListenAddress(c.text);
        EXPECT_EQ(listen.address, c.address) << c.text;
        EXPECT_EQ(listen.port, c.port) << c.text;
        EXPECT_EQ(ListenUrl(listen.address, listen.port), c.url) << c.text;
    }
    for (const char* bad : {"", "http", "80x", ":8080", "host:", "host:65536", "-1"}) {
        EXPECT_THROW(ParseListenAddress(bad), std::runtime_error) << bad;
    }
}

TEST(HostCheck, AnswersThisMachineByAnyOfItsNamesAndNoOtherSite) {
    const HostCheck onEveryNetwork("0.0.0.0", 8080, {"desk", "desk.local", "192.168.1.20"});
    for (const char* host :
         {"localhost", "LocalHost:8080", "127.0.0.1:8080", "127.1.2.3", "[::1]:8080", "desk",
          "DESK.local.", "192.168.1.20:8080", "app.localhost"}) {
        EXPECT_TRUE(onEveryNetwork.Allows(host)) << host;
    }
    // Another site's name (DNS rebinding), another port, or nothing at all.
    for (const char* host :
         {"evil.example", "evil.example:8080", "desk:8081", "192.168.1.21", "0.0.0.0:8080", "",
          ":8080", "127.0.0.1.evil.example", "localhost.evil.example"}) {
        EXPECT_FALSE(onEveryNetwork.Allows(host)) << host;
    }
    const HostCheck onOneAddress("10.1.1.5", 80, {});
    EXPECT_TRUE(onOneAddress.Allows("10.1.1.5"));
    EXPECT_FALSE(onOneAddress.Allows("10.1.1.6"));
}

}  // namespace
}  // namespace ares
