#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CapturedRows.h"
#include "app/simulator/ExpectedRowsCsv.h"
#include "app/simulator/MeetGenerator.h"
#include "app/simulator/PacedWriter.h"
#include "capture/NumericValue.h"

namespace ares::simulator {
namespace {

using Kind = ConsoleMessage::Kind;

TEST(MeetGenerator, TheSameSeedGivesTheSameMeetAndAnotherSeedAnotherOne) {
    const Meet first = GenerateMeet({42, 5});
    const Meet again = GenerateMeet({42, 5});
    EXPECT_EQ(first.stream.Bytes(), again.stream.Bytes());
    EXPECT_EQ(first.stream.ExpectedRows(), again.stream.ExpectedRows());
    EXPECT_NE(first.stream.Bytes(), GenerateMeet({43, 5}).stream.Bytes());
    EXPECT_EQ(first.events, 5);
    EXPECT_GE(first.heats, 5);
}

// Checks the shape of the meets of many seeds: each message whole and of its kind's length,
// every heat opened by "S" and its lane message, keep-alives before each race, results only
// from lanes in use.
TEST(MeetGenerator, EveryHeatStartsWithSAndResultsFollowTheirHeadings) {
    int swumAgain = 0;
    std::set<char> kinds;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 4});
        const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
        std::set<std::pair<int, int>> started;  // event, heat
        std::pair<int, int> current{0, 0};
        int starts = 0;
        std::set<std::pair<int, int>> heats;
        for (size_t i = 0; i < messages.size(); ++i) {
            const ConsoleMessage& message = messages[i];
            ASSERT_EQ(message.bytes.back(), '\x04');
            ASSERT_EQ(message.bytes.find('\x04'), message.bytes.size() - 1);
            if (message.kind == Kind::KeepAlive) {
                ASSERT_EQ(message.bytes.size(), 7u);
                continue;
            }
            if (message.kind == Kind::Lane) {
                ASSERT_EQ(message.bytes.size(), 21u);
                ASSERT_GT(i, 0u);
                ASSERT_EQ(messages[i - 1].kind, Kind::Heading)
                    << "a lane message needs its heading";
                continue;
            }
            ASSERT_EQ(message.bytes.size(), 20u);
            ASSERT_LT(i + 1, messages.size());
            ASSERT_EQ(messages[i + 1].kind, Kind::Lane);
            AresResult fields;
            Decode_Heading(message.bytes, fields);
            const std::pair<int, int> heat{
                static_cast<int>(Numeric_Value(fields.Event_number_text)),
                static_cast<int>(Numeric_Value(fields.Heat_number_text))};
            kinds.insert(fields.Kind_of_time[0]);
            if (fields.Kind_of_time == "S") {
                ++starts;
                if (!started.insert(heat).second) ++swumAgain;
                ASSERT_EQ(messages[i - 1].kind, Kind::KeepAlive) << "a race starts after a pause";
                current = heat;
                heats.insert(heat);
            } else {
                ASSERT_EQ(heat, current) << "a result outside the heat that was started";
                AresResult lane;
                Decode_Lane(messages[i + 1].bytes, lane);
                const int laneNumber = lane.Lane_number_text[0] - '0';
                const int used = (message.bytes[6] & 0x1f) | ((message.bytes[7] & 0x1f) << 5);
                ASSERT_TRUE(used & (1 << laneNumber)) << "lane " << laneNumber << " is not in use";
            }
        }
        EXPECT_EQ(static_cast<int>(heats.size()), meet.heats);
        EXPECT_EQ(starts, meet.heats + meet.heatsSwumAgain);
        EXPECT_EQ(messages.back().kind, Kind::KeepAlive);
    }
    EXPECT_GT(swumAgain, 0) << "no seed swam a heat again";
    EXPECT_EQ(kinds, (std::set<char>{'S', 'I', 'A', 'D', 'R', 'B'}));
}

// The rows the stream promises are the rows framing and decoding give, whatever sizes the
// bytes arrive in.
TEST(MeetGenerator, ExpectedRowsAreWhatTheCapturePollDecodes) {
    for (uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 6});
        const std::string bytes = meet.stream.Bytes();
        testing::CapturedRows capture;
        size_t offset = 0;
        for (size_t size : ChunkSizes(bytes.size(), seed)) {
            capture.Receive(std::string_view(bytes).substr(offset, size));
            offset += size;
        }
        EXPECT_EQ(capture.Pending(), "");
        EXPECT_EQ(capture.Rows(), meet.stream.ExpectedRows());
        size_t keepAlives = 0;
        for (const ConsoleMessage& message : meet.stream.Messages()) {
            keepAlives += message.kind == Kind::KeepAlive;
        }
        EXPECT_EQ(capture.Skipped().size(), keepAlives);
    }
}

// A heat swum again keeps only the rows of its last start; every other row stays, in order.
TEST(MeetGenerator, RowsKeptDropTheRowsOfAnAbandonedStart) {
    int abandonedRows = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 4});
        const std::vector<AresResult>& all = meet.stream.ExpectedRows();
        const std::vector<AresResult> kept = meet.stream.RowsKept();
        // Last start row of each heat, by position in all rows.
        std::map<std::pair<std::string, std::string>, size_t> lastStart;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].Kind_of_time == "S") {
                lastStart[{all[i].Event_number_text, all[i].Heat_number_text}] = i;
            }
        }
        std::vector<AresResult> survivors;
        for (size_t i = 0; i < all.size(); ++i) {
            if (i >= lastStart.at({all[i].Event_number_text, all[i].Heat_number_text})) {
                survivors.push_back(all[i]);
            }
        }
        EXPECT_EQ(kept, survivors);
        abandonedRows += static_cast<int>(all.size() - kept.size());
        EXPECT_EQ(meet.heatsSwumAgain == 0, all.size() == kept.size());
    }
    EXPECT_GT(abandonedRows, 0);
}

TEST(MeetGenerator, SomeMeetsHaveNoTimes) {
    int noTimes = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const Meet meet = GenerateMeet({seed, 4});
        for (const AresResult& row : meet.stream.ExpectedRows()) {
            noTimes += Is_No_Time(row.Lane_time);
        }
    }
    EXPECT_GT(noTimes, 0);
}

TEST(ConsoleStream, RowsBeforeAnyHeadingHaveEmptyHeadingFields) {
    ConsoleStream stream;
    stream.Add(LaneResult{3, 1, 2845, ' '});
    Heading heading;
    heading.event = 7;
    heading.heat = 2;
    heading.position = 4;
    stream.Add(heading);
    stream.Add(LaneResult{5, 2, 6237, ' '});
    stream.Add(LaneResult{6, 2, std::nullopt, ' '});
    ASSERT_EQ(stream.ExpectedRows().size(), 3u);
    EXPECT_EQ(stream.ExpectedRows()[0],
              (AresResult{"", "", "", "", "", "", "3", " 1", "      28.45 "}));
    EXPECT_EQ(stream.ExpectedRows()[1],
              (AresResult{"M", "A", "T", "  7", " 2", " 4", "5", " 2", "    1:02.37 "}));
    EXPECT_EQ(stream.ExpectedRows()[2].Lane_time, "       -.-- ");
    EXPECT_EQ(stream.ExpectedRows()[2].Event_number_text, "  7");

    testing::CapturedRows capture;
    capture.Receive(stream.Bytes());
    EXPECT_EQ(capture.Rows(), stream.ExpectedRows());
}

TEST(ExpectedRowsCsvText, QuotesEveryFieldAndMarksRowsAStartDeleted) {
    ConsoleStream stream;
    Heading start;
    start.messageType = '"';
    start.kindOfTime = kStartOfHeat;
    start.event = 7;
    start.heat = 2;
    stream.Add(start);
    stream.Add(LaneResult{0, 0, 0, ' '});
    stream.Add(start);  // the heat again
    stream.Add(LaneResult{0, 0, 0, ' '});
    EXPECT_EQ(ExpectedRowsCsv(stream),
              "message_type,Kind_of_time,time_type,Event_number_text,Heat_number_text,Position,"
              "Lane_number_text,current_lap_text,Lane_time,kept\n"
              "\"\"\"\",\"S\",\"T\",\"  7\",\" 2\",\"  \",\"0\",\" 0\",\"       0.00 \",\"0\"\n"
              "\"\"\"\",\"S\",\"T\",\"  7\",\" 2\",\"  \",\"0\",\" 0\",\"       0.00 \",\"1\"\n");
}

TEST(MeetGenerator, EventCountOutsideItsRangeIsRefused) {
    EXPECT_THROW(GenerateMeet({1, 0}), std::runtime_error);
    EXPECT_THROW(GenerateMeet({1, 1000}), std::runtime_error);
}

}  // namespace
}  // namespace ares::simulator
