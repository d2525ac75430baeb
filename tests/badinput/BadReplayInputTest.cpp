// Bad input in a replayed log: lines of more than 1 MiB, one of a whole meet's messages and
// one of bytes without any terminator. The replay cuts them like any other line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/CaptureSessionFixture.h"

namespace ares::testing {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// Counts the lane results the board shows.
class ShownLanes : public LaneBoardObserver {
public:
    void LaneShown(int) override { ++lanes; }
    void RaceStarted() override {}
    void RawTextShown() override {}
    void CaptionChanged() override {}
    int lanes = 0;
};

class LongReplayLines : public CaptureSessionFixture {};

TEST_F(LongReplayLines, AreCutLikeAnyOtherLine) {
    Load();
    session.SetStoreTimes(true);
    ShownLanes shown;
    board.SetObserver(&shown);

    // A line of 60,000 messages: headings of events 1 to 999 over and over, a lane after
    // every hundredth; a lane pairs with the heading before it only if all were cut in order.
    std::string messages;
    int lanes = 0;
    for (int i = 0; i < 60000; ++i) {
        char event[4];
        std::snprintf(event, sizeof event, "%3d", 1 + i % 999);
        messages += Heading("A", event, " 1");
        if (i % 100 == 99) {
            messages += Lane(std::to_string(i % 10), " 1", "      30.00 ");
            ++lanes;
        }
    }
    ASSERT_GT(messages.size(), size_t{1} << 20);
    // A line of garbage without a terminator, 1.5 MiB; the next line's EOT ends it.
    const std::string garbage(3 << 19, 'x');
    const std::string last = Heading("A", "777", " 2") + Lane("7", " 2", "    2:00.00 ");
    map.WriteFile("logs/long.log", messages + "\r\n" + garbage + "\r\n\x04" + last + "\r\n");
    op.pickedFile = "c:\\logs\\long.log";
    NewMessages();
    desk.ReplayLog();

    const auto boxes = NewMessages();
    ASSERT_EQ(boxes.size(), 1u) << "the garbage and its terminator, reported once";
    // The bytes as text (EOT as its three-byte picture), " <> ", then " 120" a byte and " 4".
    EXPECT_EQ(boxes[0].size(), garbage.size() + 3 + 4 + garbage.size() * 4 + 2);
    EXPECT_THAT(boxes[0], StartsWith("xxxx"));
    EXPECT_THAT(boxes[0], EndsWith(" 120 120 4"));
    EXPECT_EQ(shown.lanes, lanes + 1);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), size_t(lanes + 1));
    EXPECT_EQ(rows[lanes - 1].event, 1 + 59999 % 999);
    EXPECT_EQ(rows[lanes],
              (StoredRow{std::nullopt, "1", "A", "T", 777, 2, 7, 2, "    2:00.00 ", " 1"}));
    EXPECT_EQ(lifetime.exitStatus, 0);
    board.SetObserver(nullptr);
}

}  // namespace
}  // namespace ares::testing
