#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CapturedRows.h"
#include "MessageFields.h"
#include "app/simulator/ExpectedRowsCsv.h"
#include "app/simulator/MeetGenerator.h"
#include "app/simulator/PacedWriter.h"

namespace ares::simulator {
namespace {

using Kind = ConsoleMessage::Kind;
using testing::HeadingFields;
using testing::LaneFields;
using testing::ReadHeadingFields;
using testing::ReadLaneFields;

TEST(MeetGenerator, TheSameOptionsGiveTheSameMeetAndAnotherSeedAnotherOne) {
    for (bool noise : {false, true}) {
        SCOPED_TRACE(noise);
        const Meet first = GenerateMeet({42, 5, noise});
        const Meet again = GenerateMeet({42, 5, noise});
        EXPECT_EQ(first.stream.Bytes(), again.stream.Bytes());
        EXPECT_EQ(first.stream.Gaps(), again.stream.Gaps());
        EXPECT_EQ(first.stream.ExpectedRows(), again.stream.ExpectedRows());
        EXPECT_NE(first.stream.Bytes(), GenerateMeet({43, 5, noise}).stream.Bytes());
        EXPECT_EQ(first.events, 5);
        EXPECT_GE(first.heats, 5);
    }
    EXPECT_NE(GenerateMeet({42, 5, true}).stream.Bytes(), GenerateMeet({42, 5}).stream.Bytes());
}

// The order of a console's messages over many seeds: each message whole and of its kind's
// length, every heading followed by its lane message, a heat called up ("0") before it
// starts, a pause of keep-alives before each start, results only for the heat started and
// only from lanes in use, results sent again only after a start sent again.
TEST(MeetGenerator, HeatsAreCalledUpStartedAndReportedInTheConsolesOrder) {
    int swumAgain = 0;
    int sentAgain = 0;
    std::set<char> kinds;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 4});
        const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
        std::string calledUp, started, sentAgainHeat;  // event and heat texts
        int starts = 0;
        int startsSentAgain = 0;
        std::set<std::string> heats;
        for (size_t i = 0; i < messages.size(); ++i) {
            const ConsoleMessage& message = messages[i];
            ASSERT_EQ(message.bytes.find('\x04'), message.bytes.size() - 1);
            if (message.kind == Kind::KeepAlive) {
                ASSERT_EQ(message.bytes, KeepAlive());
                continue;
            }
            if (message.kind == Kind::Lane) {
                ASSERT_EQ(message.bytes.size(), 21u);
                ASSERT_TRUE(i > 0 && messages[i - 1].kind == Kind::Heading)
                    << "a lane message needs its heading";
                continue;
            }
            ASSERT_EQ(message.kind, Kind::Heading);
            ASSERT_EQ(message.bytes.size(), 20u);
            ASSERT_TRUE(i + 1 < messages.size() && messages[i + 1].kind == Kind::Lane);
            const HeadingFields heading = ReadHeadingFields(message.bytes);
            const LaneFields lane = ReadLaneFields(messages[i + 1].bytes);
            const std::string heat = heading.event + "/" + heading.heat;
            kinds.insert(heading.kind);
            if (heading.type == '0') {
                calledUp = heat;
            } else if (heading.type == '2' && heading.kind == 'S') {
                ++starts;
                ASSERT_EQ(heat, calledUp) << "a heat starts once it is called up";
                ASSERT_EQ(messages[i - 1].kind, Kind::KeepAlive) << "a race starts after a pause";
                started = heat;
                heats.insert(heat);
            } else if ((heading.type == '3' || heading.type == '5') && heading.kind == 'S') {
                ++startsSentAgain;
                sentAgainHeat = heading.type + heat;
            } else if (heading.type == '3' || heading.type == '5') {
                ASSERT_EQ(heading.type + heat, sentAgainHeat);
                ASSERT_TRUE(testing::LaneInUse(heading.usedLanes, lane.lane));
            } else {
                ASSERT_EQ(heat, started) << "a result outside the heat that was started";
                if (heading.type == '2' || heading.type == '7') {
                    ASSERT_TRUE(testing::LaneInUse(heading.usedLanes, lane.lane))
                        << "lane " << lane.lane << " is not in use";
                }
            }
        }
        EXPECT_EQ(static_cast<int>(heats.size()), meet.heats);
        EXPECT_EQ(starts, meet.heats + meet.heatsSwumAgain);
        EXPECT_EQ(startsSentAgain, meet.heatsSentAgain);
        EXPECT_EQ(messages.back().kind, Kind::KeepAlive);
        swumAgain += meet.heatsSwumAgain;
        sentAgain += meet.heatsSentAgain;
    }
    EXPECT_GT(swumAgain, 0) << "no seed swam a heat again";
    EXPECT_GT(sentAgain, 0) << "no seed sent a heat again";
    EXPECT_EQ(kinds, (std::set<char>{'S', 'I', 'A', 'D', 'R', 'B', ' '}));
}

// What real ARES21 captures show, over a few meets: nine messages in ten on-line ("2"), the
// others ready, official end, results sent again and back-up times; the time types; the
// fields' shapes; and for each kind of heading the lane message that goes with it.
TEST(MeetGenerator, MessagesHaveTheMixAndShapesOfARealConsole) {
    const std::regex raceLength("( \\d|\\d\\d|  )"), event("(\\d{3}|   )"), heat("(\\d\\d|  )"),
        position("( \\d|\\d\\d|  |D )"), lap("( \\d|\\d\\d)"),
        raceTime(" *(\\d+:){0,2}\\d+\\.\\d\\d[ *M]|       -\\.-- "),
        signedTime("     \\+ \\d\\.\\d\\d |       -\\.-- "),
        timeOfDay("\\d\\d[:.]\\d\\d:\\d\\d\\.\\d\\d ");
    std::map<char, int> types;
    std::set<char> timeTypes, flags;
    std::set<std::string> startPositions;
    int headings = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 20});
        const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].kind != Kind::Heading) continue;
            const HeadingFields h = ReadHeadingFields(messages[i].bytes);
            const LaneFields lane = ReadLaneFields(messages[i + 1].bytes);
            SCOPED_TRACE(messages[i].bytes.substr(3, 16) + "|" +
                         messages[i + 1].bytes.substr(4, 16));
            ++headings;
            ++types[h.type];
            timeTypes.insert(h.timeType);
            flags.insert(lane.time.back());
            for (char c : h.usedLanes) ASSERT_TRUE(c >= 0x20 && c <= 0x3f);
            ASSERT_TRUE(std::regex_match(h.raceLength, raceLength));
            ASSERT_TRUE(std::regex_match(h.event, event));
            ASSERT_TRUE(std::regex_match(h.heat, heat));
            ASSERT_TRUE(std::regex_match(h.position, position));
            if (h.type == '0' || h.type == '1') {
                ASSERT_EQ(h.kind, ' ');
                ASSERT_EQ(h.position, "  ");
                ASSERT_EQ(lane.lane, ' ');
                ASSERT_EQ(lane.lap, "  ");
                ASSERT_EQ(lane.time, std::string(12, ' '));
            } else if (h.kind == 'S') {
                startPositions.insert(h.position);
                const bool ranked = h.position == " 0";
                ASSERT_TRUE(ranked || h.position == "  ");
                ASSERT_EQ(lane.lane, ranked ? '1' : ' ');
                ASSERT_EQ(lane.lap, ranked ? " 0" : "  ");
                ASSERT_TRUE(std::regex_match(lane.time, timeOfDay));
            } else if (h.kind == 'R' || h.kind == 'D') {
                ASSERT_EQ(h.position, "D ");
                ASSERT_EQ(h.timeType, '+');
                ASSERT_EQ(lane.lap, "  ");
                ASSERT_TRUE(std::regex_match(lane.time, signedTime));
            } else {
                ASSERT_TRUE(h.kind == 'I' || h.kind == 'A' || h.kind == 'B');
                ASSERT_TRUE(std::regex_match(lane.lap, lap));
                ASSERT_TRUE(std::regex_match(lane.time, raceTime));
            }
        }
    }
    const double onLine = static_cast<double>(types['2']) / headings;
    EXPECT_GT(onLine, 0.85);
    EXPECT_LT(onLine, 0.97);
    EXPECT_GT(types['0'], 0);
    EXPECT_GT(types['1'], 0);
    EXPECT_GT(types['3'] + types['5'], 0);
    EXPECT_GT(types['7'], 0);
    EXPECT_EQ(timeTypes, (std::set<char>{' ', '+', 'C', 'M', 'E'}));
    EXPECT_EQ(flags, (std::set<char>{' ', '*', 'M'}));
    EXPECT_EQ(startPositions, (std::set<std::string>{" 0", "  "})) << "both console models";
}

// A console sends a keep-alive after each second of quiet line, and only between races: after
// keep-alives comes a heat called up, a start, or a heat's results sent again.
TEST(MeetGenerator, KeepAlivesComeOnceASecondBetweenRaces) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 6});
        const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
        const std::string bytes = meet.stream.Bytes();
        std::vector<size_t> keepAliveOffsets;
        size_t offset = 0;
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].kind == Kind::KeepAlive) {
                EXPECT_EQ(messages[i].idleBefore, std::chrono::seconds(1));
                keepAliveOffsets.push_back(offset);
            } else {
                EXPECT_EQ(messages[i].idleBefore.count(), 0);
            }
            if (messages[i].kind == Kind::Heading && i > 0 &&
                messages[i - 1].kind == Kind::KeepAlive) {
                const HeadingFields heading = ReadHeadingFields(messages[i].bytes);
                EXPECT_TRUE(heading.type == '0' || heading.kind == 'S')
                    << "keep-alives within a race, before " << messages[i].bytes.substr(3, 16);
            }
            offset += messages[i].bytes.size();
        }
        // The writer keeps the line quiet exactly before each keep-alive.
        const std::vector<LineGap> gaps = meet.stream.Gaps();
        ASSERT_EQ(gaps.size(), keepAliveOffsets.size());
        for (size_t i = 0; i < gaps.size(); ++i) {
            EXPECT_EQ(gaps[i].offset, keepAliveOffsets[i]);
            EXPECT_EQ(bytes.substr(gaps[i].offset, 7), KeepAlive());
        }
    }
}

// On a clean line the rows the stream promises are the rows the capture's own framing and
// decoding give, whatever sizes the bytes arrive in.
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

// A heat swum again or sent again keeps only the rows of its last start; every other row
// stays, in order.
TEST(MeetGenerator, RowsKeptDropTheRowsOfAnEarlierStartOfTheSameHeat) {
    int droppedRows = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 4});
        const std::vector<AresResult>& all = meet.stream.ExpectedRows();
        const std::vector<AresResult> kept = meet.stream.RowsKept();
        // Last start row of each heat, by position in all rows.
        std::map<std::pair<std::string, std::string>, size_t> lastStart;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].kindOfTime == "S") {
                lastStart[{all[i].eventText, all[i].heatText}] = i;
            }
        }
        std::vector<AresResult> survivors;
        for (size_t i = 0; i < all.size(); ++i) {
            if (i >= lastStart.at({all[i].eventText, all[i].heatText})) {
                survivors.push_back(all[i]);
            }
        }
        EXPECT_EQ(kept, survivors);
        // The blank lane message after a ready ("0") gives a row its start deletes; other rows
        // go only when a heat is started again.
        int droppedResults = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            droppedResults += !meet.stream.IsKept(i) && all[i].messageType != "0";
        }
        EXPECT_EQ(meet.heatsSwumAgain + meet.heatsSentAgain == 0, droppedResults == 0);
        droppedRows += droppedResults;
    }
    EXPECT_GT(droppedRows, 0);
}

TEST(MeetGenerator, SomeMeetsHaveNoTimes) {
    int noTimes = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const Meet meet = GenerateMeet({seed, 4});
        for (const AresResult& row : meet.stream.ExpectedRows()) {
            noTimes += IsNoTime(row.laneTime);
        }
    }
    EXPECT_GT(noTimes, 0);
}

TEST(ConsoleStream, RowsBeforeAnyHeadingHaveEmptyHeadingFields) {
    ConsoleStream stream;
    stream.Add(LaneResult{3, 1, 2845});
    Heading heading;
    heading.event = 7;
    heading.heat = 2;
    heading.position = 4;
    stream.Add(heading);
    stream.Add(LaneResult{5, 2, 6237});
    stream.Add(LaneResult{6, 2, std::nullopt});
    ASSERT_EQ(stream.ExpectedRows().size(), 3u);
    EXPECT_EQ(stream.ExpectedRows()[0],
              (AresResult{"", "", "", "", "", "", "3", " 1", "      28.45 "}));
    EXPECT_EQ(stream.ExpectedRows()[1],
              (AresResult{"2", "A", " ", "007", "02", " 4", "5", " 2", "    1:02.37 "}));
    EXPECT_EQ(stream.ExpectedRows()[2].laneTime, "       -.-- ");
    EXPECT_EQ(stream.ExpectedRows()[2].eventText, "007");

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
    const LaneResult clock{1, 0, 3955391, ' ', TimeText::TimeOfDay};
    stream.Add(start);
    stream.Add(clock);
    stream.Add(start);  // the heat again
    stream.Add(clock);
    EXPECT_EQ(ExpectedRowsCsv(stream),
              "message_type,Kind_of_time,time_type,Event_number_text,Heat_number_text,Position,"
              "Lane_number_text,current_lap_text,Lane_time,kept\n"
              "\"\"\"\",\"S\",\" \",\"007\",\"02\",\"  \",\"1\",\" 0\",\"10:59:13.91 \",\"0\"\n"
              "\"\"\"\",\"S\",\" \",\"007\",\"02\",\"  \",\"1\",\" 0\",\"10:59:13.91 \",\"1\"\n");
}

TEST(MeetGenerator, EventCountOutsideItsRangeIsRefused) {
    EXPECT_THROW(GenerateMeet({1, 0}), std::runtime_error);
    EXPECT_THROW(GenerateMeet({1, 1000}), std::runtime_error);
}

}  // namespace
}  // namespace ares::simulator
