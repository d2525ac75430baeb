// A lane message is filed under the heading before it only while that heading is known to be
// its own: from a heading on, until a piece that is neither a heading, a lane message nor a
// keep-alive, and never before the first heading of a session or a replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/CaptureReport.h"
#include "support/CaptureSessionFixture.h"

namespace ares::testing {
namespace {

using namespace std::string_literals;

const std::string kKeepAlive = "\x01\x12\x39\x14TP\x04"s;

// A heading the line cut short: one byte of its middle lost, 19 bytes in all.
std::string CutShort(const std::string& heading) {
    return heading.substr(0, 10) + heading.substr(11);
}

// The 22-byte time of day some consoles send at a start.
const std::string kTimeOfDay = "\x01\x02\x08\n1 0\x02+10:59:13.91 \x04"s;

struct PairingCase {
    std::string name;
    std::string stream;
    std::vector<StoredRow> rows;  // what is stored, in order
    size_t lanesWithoutHeading;
};

void PrintTo(const PairingCase& c, std::ostream* out) {
    *out << c.name;
}

class LanePairing : public CaptureSessionFixture,
                    public ::testing::WithParamInterface<PairingCase> {};

TEST_P(LanePairing, LivePollFilesALaneOnlyUnderItsOwnHeading) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    op.messages.clear();
    // Byte by byte as well as whole: the rule follows the pieces, not the reads.
    Receive(GetParam().stream);
    EXPECT_EQ(Rows(), GetParam().rows);
    EXPECT_EQ(session.Status().lanesWithoutHeading, GetParam().lanesWithoutHeading);
    EXPECT_TRUE(op.messages.empty()) << "the live poll reports nothing in a box";

    store.ClearTimeRecord();
    desk.GoOffline();
    GoOnline(kNo, kYes);
    for (const char byte : GetParam().stream) Receive(std::string(1, byte));
    EXPECT_EQ(Rows(), GetParam().rows);
    EXPECT_EQ(session.Status().lanesWithoutHeading, 2 * GetParam().lanesWithoutHeading);
}

const std::string kFirst = Heading("A", "  1", " 1");
const std::string kSecond = Heading("A", "  1", " 2");
const std::string kLane1 = Lane("1", " 1", "      30.00 ");
const std::string kLane2 = Lane("2", " 1", "      31.00 ");
const std::string kLane3 = Lane("3", " 1", "      32.00 ");

INSTANTIATE_TEST_SUITE_P(
    Table, LanePairing,
    ::testing::Values(
        PairingCase{"LaneAfterItsHeading",
                    kFirst + kLane1,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 ")},
                    0},
        PairingCase{
            "SeveralLanesAfterOneHeading",
            kFirst + kLane1 + kLane2 + kLane3,
            {Row("M1", "A", 1, 1, 1, 1, "      30.00 "), Row("M1", "A", 1, 1, 2, 1, "      31.00 "),
             Row("M1", "A", 1, 1, 3, 1, "      32.00 ")},
            0},
        PairingCase{"LaneBeforeAnyHeading",
                    kLane1 + kFirst + kLane2,
                    {Row("M1", "A", 1, 1, 2, 1, "      31.00 ")},
                    1},
        PairingCase{"HeadingCutShort",
                    kFirst + kLane1 + CutShort(kSecond) + kLane2 + kLane3 + kSecond + kLane3,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 "),
                     Row("M1", "A", 1, 2, 3, 1, "      32.00 ")},
                    2},
        PairingCase{"HeadingRunIntoItsLane",
                    kFirst + kLane1 + kSecond.substr(0, 19) + kLane2 + kLane3,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 ")},
                    1},
        PairingCase{"TimeOfDayBetweenTwoLanes",
                    kFirst + kLane1 + kTimeOfDay + kLane2,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 ")},
                    1},
        PairingCase{"LoneEotBetweenTwoLanes",
                    kFirst + kLane1 + "\x04" + kLane2,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 ")},
                    1},
        PairingCase{"NoiseAloneBetweenTwoLanes",
                    kFirst + kLane1 + "\x00\x7f\x04"s + kLane2,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 ")},
                    1},
        // Stray bytes in front of a message are set aside: the message is read as it is.
        PairingCase{"NoiseInFrontOfTheLane",
                    kFirst + "\x00x"s + kLane1,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 ")},
                    0},
        PairingCase{"NoiseInFrontOfTheHeading",
                    kLane1 + "\x7f"s + kFirst + kLane2,
                    {Row("M1", "A", 1, 1, 2, 1, "      31.00 ")},
                    1},
        PairingCase{"KeepAlivesBetweenHeadingAndLane",
                    kFirst + kKeepAlive + kKeepAlive + kLane1,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 ")},
                    0},
        // A heading lost whole leaves no piece behind: its lane cannot be told from a
        // second lane of the heading before, and is filed under that one.
        PairingCase{"HeadingLostWhole",
                    kFirst + kLane1 + kLane2,
                    {Row("M1", "A", 1, 1, 1, 1, "      30.00 "),
                     Row("M1", "A", 1, 1, 2, 1, "      31.00 ")},
                    0}),
    [](const auto& info) { return info.param.name; });

TEST_F(CaptureSessionFixture, GoingOnlineAgainForgetsTheHeadingTheConsoleMayHaveChangedMeanwhile) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  4", " 1") + Lane("1", " 1", "      30.00 "));
    desk.GoOffline();
    // While the port is closed the console goes on to heat 2: its heading is never read.
    GoOnline(kNo, kYes);
    Receive(Lane("2", " 1", "      31.00 "));
    EXPECT_EQ(Rows(), std::vector<StoredRow>{Row("M1", "A", 4, 1, 1, 1, "      30.00 ")});
    EXPECT_EQ(board.TimeText(2), "Time") << "not shown under the old heading either";
    EXPECT_EQ(session.Status().lanesWithoutHeading, 1u);
}

TEST_F(CaptureSessionFixture, ReplayStartsWithoutAHeadingAndReportsLanesWithoutOne) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  4", " 1") + Lane("1", " 1", "      30.00 "));
    desk.GoOffline();
    op.messages.clear();
    const std::string orphan = Lane("2", " 1", "      31.00 ");
    map.WriteFile("logs/replay.log", orphan + CutShort(Heading("A", "  5", " 1")) + "\r\n" +
                                         Lane("3", " 1", "      32.00 ") +
                                         Heading("A", "  5", " 2") +
                                         Lane("4", " 1", "      33.00 ") + "\r\n");
    op.pickedFile = "c:\\logs\\replay.log";
    desk.ReplayLog();
    ASSERT_EQ(op.messages.size(), 3u);
    EXPECT_EQ(op.messages[0],
              "Lane message without its heading, not stored: "
              "\u2401\u2402\u2408\u240a2 1\u2402      31.00 \u2404 <>  1 2 8 10 50 32 49 2 32 "
              "32 32 32 32 32 51 49 46 48 48 32 4");
    EXPECT_TRUE(op.messages[1].ends_with(" 4")) << "the heading cut short: " << op.messages[1];
    EXPECT_TRUE(op.messages[2].starts_with("Lane message without its heading, not stored: "));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("M1", "A", 4, 1, 1, 1, "      30.00 "),
                                              Row(std::nullopt, "A", 5, 2, 4, 1, "      33.00 ")}));
    EXPECT_EQ(board.TimeText(2), "Time");
    EXPECT_EQ(board.TimeText(4), "      33.00 ");
}

// The count reaches whatever shows the status, once for each change.
TEST_F(CaptureSessionFixture, TheStatusDisplayIsToldEachChangeOfTheCountOnce) {
    LoadWithMeet();
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  1", " 1") + Lane("1", " 1", "      30.00 "));
    Receive(CutShort(Heading("A", "  1", " 2")) + Lane("2", " 1", "      31.00 ") +
            Lane("3", " 1", "      32.00 "));
    Receive(Heading("A", "  1", " 3") + Lane("4", " 1", "      33.00 "));
    std::vector<size_t> counts;
    for (size_t i = 0; i < status.shown.size(); ++i) {
        if (i > 0) {
            EXPECT_NE(status.shown[i], status.shown[i - 1]) << "told without a change";
        }
        const size_t count = status.shown[i].lanesWithoutHeading;
        if (counts.empty() || counts.back() != count) counts.push_back(count);
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(DescribeCaptureStatus(status.shown.back()),
              "Lane messages without their heading, not stored: 2 (they are in the "
              "communications log).");
}

}  // namespace
}  // namespace ares::testing
