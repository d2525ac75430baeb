#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MessageFields.h"
#include "RulesReader.h"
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
using namespace std::chrono_literals;

TEST(MeetGenerator, TheSameOptionsGiveTheSameMeetAndAnotherSeedAnotherOne) {
    for (LineNoise noise : {LineNoise::None, LineNoise::Realistic, LineNoise::Harsh}) {
        SCOPED_TRACE(static_cast<int>(noise));
        const Meet first = GenerateMeet({42, 5, noise});
        const Meet again = GenerateMeet({42, 5, noise});
        EXPECT_EQ(first.stream.Bytes(), again.stream.Bytes());
        EXPECT_EQ(first.stream.Gaps(), again.stream.Gaps());
        EXPECT_EQ(first.stream.ExpectedRows(), again.stream.ExpectedRows());
        EXPECT_NE(first.stream.Bytes(), GenerateMeet({43, 5, noise}).stream.Bytes());
        EXPECT_EQ(first.events, 5);
        EXPECT_GE(first.heats, 5);
    }
    EXPECT_NE(GenerateMeet({42, 5, LineNoise::Harsh}).stream.Bytes(),
              GenerateMeet({42, 5}).stream.Bytes());
}

// The order of a console's messages over many seeds: each message whole and of its kind's
// length, every heading followed by its lane message, a heat called up ("0") before it
// starts after a quiet wait, results only for the heat started and only from lanes in use,
// results sent again only after a start sent again; and what each console model does.
TEST(MeetGenerator, HeatsAreCalledUpStartedAndReportedInTheConsolesOrder) {
    int swumAgain = 0;
    int sentAgain = 0;
    std::set<bool> models;
    std::set<char> kinds;
    std::vector<uint32_t> seeds;
    for (uint32_t seed = 1; seed <= 40; ++seed) seeds.push_back(seed);
    seeds.push_back(62);  // a meet whose console sends the reaction times
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 4});
        models.insert(meet.newerConsole);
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
                ASSERT_TRUE(meet.newerConsole) << "older consoles send no keep-alives";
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
            } else if (heading.type == '1') {
                ASSERT_TRUE(meet.newerConsole) << "older consoles send no official end";
                ASSERT_EQ(heat, started);
            } else if (heading.type == '2' && heading.kind == 'S') {
                ++starts;
                ASSERT_EQ(heat, calledUp) << "a heat starts once it is called up";
                const bool quietBefore =
                    message.idleBefore >= 1s || messages[i - 1].kind == Kind::KeepAlive;
                ASSERT_TRUE(quietBefore) << "a race starts after a wait";
                ASSERT_EQ(heading.position, meet.newerConsole ? " 0" : "  ");
                ASSERT_EQ(lane.lane, meet.newerConsole ? '1' : ' ');
                started = heat;
                heats.insert(heat);
            } else if ((heading.type == '3' || heading.type == '5') && heading.kind == 'S') {
                ASSERT_TRUE(meet.newerConsole);
                ++startsSentAgain;
                sentAgainHeat = heading.type + heat;
            } else if (heading.type == '3' || heading.type == '5') {
                ASSERT_EQ(heading.type + heat, sentAgainHeat);
                ASSERT_TRUE(testing::LaneInUse(heading.usedLanes, lane.lane));
            } else {
                ASSERT_EQ(heading.type, '2');
                ASSERT_EQ(heat, started) << "a result outside the heat that was started";
                ASSERT_TRUE(testing::LaneInUse(heading.usedLanes, lane.lane))
                    << "lane " << lane.lane << " is not in use";
                if (heading.kind == 'D') {
                    ASSERT_FALSE(meet.newerConsole) << "newer consoles send no take-overs";
                }
            }
        }
        EXPECT_EQ(static_cast<int>(heats.size()), meet.heats);
        EXPECT_EQ(starts, meet.heats + meet.heatsSwumAgain);
        EXPECT_EQ(startsSentAgain, meet.heatsSentAgain);
        swumAgain += meet.heatsSwumAgain;
        sentAgain += meet.heatsSentAgain;
    }
    EXPECT_GT(swumAgain, 0) << "no seed swam a heat again";
    EXPECT_GT(sentAgain, 0) << "no seed sent a heat again";
    EXPECT_EQ(models, (std::set<bool>{false, true})) << "both console models";
    EXPECT_EQ(kinds, (std::set<char>{'S', 'I', 'A', 'D', 'R', ' '}));
}

// The shapes of the fields, kind by kind, as real ARES21 consoles send them.
TEST(MeetGenerator, EachKindOfHeadingHasTheFieldsOfARealConsole) {
    const std::regex raceLength("( [1-4]|  )"), event("(\\d{3}|   )"), heat("(\\d\\d|  )"),
        rank("( \\d|\\d\\d)"), lap("( \\d|\\d\\d)"), raceTime(" *(\\d+:){0,2}\\d+\\.\\d\\d[ M]"),
        signedTime("     \\+ \\d\\.\\d\\d "),
        timeOfDay("( \\d|\\d\\d):\\d\\d:\\d\\d\\.\\d\\d |\\d\\d\\.\\d\\d:\\d\\d\\.\\d\\d ");
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 8});
        const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].kind != Kind::Heading) continue;
            const HeadingFields h = ReadHeadingFields(messages[i].bytes);
            const LaneFields lane = ReadLaneFields(messages[i + 1].bytes);
            SCOPED_TRACE(messages[i].bytes.substr(3, 16) + "|" +
                         messages[i + 1].bytes.substr(4, 16));
            for (char c : h.usedLanes) ASSERT_TRUE(c >= 0x20 && c <= 0x3f);
            ASSERT_TRUE(std::regex_match(h.raceLength, raceLength));
            ASSERT_TRUE(std::regex_match(h.event, event));
            ASSERT_TRUE(std::regex_match(h.heat, heat));
            ASSERT_EQ(lane.time.back() == 'M', h.timeType == 'M');
            const std::string kind = std::string(1, h.type) + h.kind + h.timeType;
            if (h.type == '0' || h.type == '1') {
                ASSERT_EQ(kind.substr(1), "  ");
                ASSERT_EQ(h.position, "  ");
                ASSERT_EQ(lane.lane, ' ');
                ASSERT_EQ(lane.lap, "  ");
                ASSERT_EQ(lane.time, std::string(12, ' '));
            } else if (h.kind == 'S') {
                ASSERT_EQ(h.timeType, ' ');
                ASSERT_TRUE(std::regex_match(lane.time, timeOfDay));
            } else if (kind == "2R+") {
                ASSERT_EQ(h.position, "D ");
                ASSERT_EQ(lane.lap, "  ");
                ASSERT_TRUE(std::regex_match(lane.time, signedTime));
            } else if (kind == "2D ") {
                ASSERT_EQ(h.position, "D ");
                ASSERT_EQ(lane.lap, "  ");
                ASSERT_EQ(lane.time, "       -.-- ");
            } else if (kind == "2IC") {
                // A corrected split: neither rank nor lap.
                ASSERT_EQ(h.position, "  ");
                ASSERT_EQ(lane.lap, "  ");
                ASSERT_TRUE(std::regex_match(lane.time, raceTime));
            } else {
                ASSERT_TRUE(kind == "2I " || kind == "2A " || kind == "2AC" || kind == "2AM" ||
                            kind == "3A " || kind == "5A " || kind == "3AC" || kind == "5AC" ||
                            kind == "3AM" || kind == "5AM")
                    << kind;
                ASSERT_TRUE(std::regex_match(h.position, rank));
                ASSERT_TRUE(std::regex_match(lane.lap, lap));
                ASSERT_TRUE(std::regex_match(lane.time, raceTime));
            }
        }
    }
}

// Over a hundred meets of eight events, the field distributions are within a few points of
// those of eleven real championship days (the real figure in each comment).
TEST(MeetGenerator, FieldsAreDistributedAsOnRealConsoles) {
    std::map<std::string, size_t> kinds, timeTypes, ranks, times;
    std::set<std::string> usedLanes;
    size_t headings = 0, lanes = 0, keepAlives = 0, twoDigitRanks = 0, tenLanes = 0;
    const std::regex twoDigits("\\d\\d");
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        const Meet meet = GenerateMeet({seed, 8});
        const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
        for (size_t i = 0; i < messages.size(); ++i) {
            if (messages[i].kind == Kind::KeepAlive) ++keepAlives;
            if (messages[i].kind != Kind::Heading) continue;
            const HeadingFields h = ReadHeadingFields(messages[i].bytes);
            const LaneFields lane = ReadLaneFields(messages[i + 1].bytes);
            ++headings;
            ++lanes;
            ++kinds[std::string(1, h.type) + h.kind];
            ++timeTypes[std::string(1, h.timeType)];
            ++ranks[h.position];
            twoDigitRanks += std::regex_match(h.position, twoDigits);
            usedLanes.insert(h.usedLanes);
            tenLanes += h.usedLanes == "??";
            std::string shape = lane.time.substr(0, 11);
            for (char& c : shape) c = (c >= '0' && c <= '9') ? '9' : c;
            ++times[shape];
        }
    }
    const auto share = [](size_t part, size_t whole) { return 100.0 * part / whole; };
    const struct {
        const char* what;
        double share;
        double lowest, highest;
    } rows[] = {
        {"splits \"2I\" (real 25.0 %)", share(kinds["2I"], headings), 20, 30},
        {"finishes \"2A\" (47.2 %)", share(kinds["2A"], headings), 42, 52},
        {"take-overs \"2D\" (9.6 %)", share(kinds["2D"], headings), 6, 13},
        {"reactions \"2R\" (1.3 %)", share(kinds["2R"], headings), 0.1, 3.5},
        {"time type blank (96 %)", share(timeTypes[" "], headings), 93, 99},
        {"time type \"C\" (2.2 %)", share(timeTypes["C"], headings), 1, 4},
        {"time type \"+\" (1.5 %)", share(timeTypes["+"], headings), 0.1, 3.5},
        {"rank \"D \" (11 %)", share(ranks["D "], headings), 7, 15},
        {"rank blank (16 %)", share(ranks["  "], headings), 11, 21},
        {"times \"     + 9.99\" (1.3 %)", share(times["     + 9.99"], lanes), 0.1, 3.5},
        {"times \"       -.--\" (9.6 %)", share(times["       -.--"], lanes), 6, 13},
        {"times \" 9:99:99.99\" (0.56 %)", share(times[" 9:99:99.99"], lanes), 0.05, 2},
        {"times \"99.99:99.99\" (4.4 %)", share(times["99.99:99.99"], lanes), 2, 7},
        {"used lanes \"??\" (0.03 %)", share(tenLanes, headings), 0.001, 1},
        {"keep-alives per race (311)", 1.0 * keepAlives / (kinds["2S"] + 0.0), 200, 450},
    };
    for (const auto& row : rows) {
        EXPECT_GE(row.share, row.lowest) << row.what;
        EXPECT_LE(row.share, row.highest) << row.what;
    }
    EXPECT_GT(twoDigitRanks, 0u) << "two-digit ranks exist";
    EXPECT_GE(usedLanes.size(), 40u) << "used lanes: partial patterns (71 values in real days)";
    for (const char* never : {"2B", "7B"}) EXPECT_EQ(kinds[never], 0u) << never << " is never real";
}

// A newer console sends a keep-alive at every second of its day, between the messages of a
// race too; the writer keeps the line quiet exactly where the console is. An older console
// sends none: its line is simply quiet.
TEST(MeetGenerator, KeepAlivesComeEverySecondFromNewerConsolesOnly) {
    int newer = 0, older = 0;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 3});
        const std::vector<ConsoleMessage>& messages = meet.stream.Messages();
        std::chrono::milliseconds sinceKeepAlive{0};
        bool seenKeepAlive = false;
        int keepAlivesWithinRaces = 0;
        bool racing = false;
        for (const ConsoleMessage& message : messages) {
            sinceKeepAlive += message.idleBefore;
            if (message.kind == Kind::KeepAlive) {
                if (seenKeepAlive) {
                    ASSERT_EQ(sinceKeepAlive, 1s) << "one a second";
                }
                seenKeepAlive = true;
                sinceKeepAlive = 0ms;
                keepAlivesWithinRaces += racing;
            } else if (meet.newerConsole) {
                ASSERT_LE(message.idleBefore, 1s) << "no second without a keep-alive";
            }
            if (message.kind == Kind::Heading) {
                const HeadingFields heading = ReadHeadingFields(message.bytes);
                if (heading.kind == 'S') racing = true;
                if (heading.type == '1') racing = false;
            }
        }
        if (meet.newerConsole) {
            ++newer;
            EXPECT_GT(keepAlivesWithinRaces, 0) << "keep-alives during the races";
        } else {
            ++older;
            EXPECT_FALSE(seenKeepAlive);
        }
        // The writer keeps the line quiet exactly where the console is.
        size_t offset = 0;
        std::vector<LineGap> quiet;
        for (const ConsoleMessage& message : messages) {
            if (message.idleBefore > 0ms) quiet.push_back({offset, message.idleBefore});
            offset += message.bytes.size();
        }
        EXPECT_EQ(meet.stream.Gaps(), quiet);
    }
    EXPECT_GT(newer, 0);
    EXPECT_GT(older, 0);
}

// On a clean line the rows the stream promises are the rows an independent reader of the
// capture's rules gets, whatever sizes the bytes arrive in.
TEST(MeetGenerator, ExpectedRowsAreWhatAReaderOfTheRulesGetsInAnyChunks) {
    for (uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE(seed);
        const Meet meet = GenerateMeet({seed, 6});
        const std::string bytes = meet.stream.Bytes();
        testing::RulesReader reader;
        size_t offset = 0;
        for (size_t size : ChunkSizes(bytes.size(), seed)) {
            reader.Read(std::string_view(bytes).substr(offset, size));
            offset += size;
        }
        EXPECT_EQ(reader.Unfinished(), "");
        EXPECT_EQ(reader.Rows(), meet.stream.ExpectedRows());
        EXPECT_EQ(reader.Undecodable(), 0u);
        size_t keepAlives = 0;
        for (const ConsoleMessage& message : meet.stream.Messages()) {
            keepAlives += message.kind == Kind::KeepAlive;
        }
        EXPECT_EQ(reader.KeepAlives(), keepAlives);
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

TEST(ConsoleStream, ALaneBeforeAnyHeadingGivesNoRowAndLaterLanesTakeTheHeadingsFields) {
    ConsoleStream stream;
    stream.Add(LaneResult{3, 1, 2845});
    Heading heading;
    heading.event = 7;
    heading.heat = 2;
    heading.position = 4;
    stream.Add(heading);
    stream.Add(LaneResult{5, 2, 6237});
    stream.Add(LaneResult{6, 2, std::nullopt});
    EXPECT_EQ(stream.LanesWithoutHeading(), 1u);
    ASSERT_EQ(stream.ExpectedRows().size(), 2u);
    EXPECT_EQ(stream.ExpectedRows()[0],
              (AresResult{"2", "A", " ", "007", "02", " 4", "5", " 2", "    1:02.37 "}));
    EXPECT_EQ(stream.ExpectedRows()[1].laneTime, "       -.-- ");
    EXPECT_EQ(stream.ExpectedRows()[1].eventText, "007");

    testing::RulesReader reader;
    reader.Read(stream.Bytes());
    EXPECT_EQ(reader.Rows(), stream.ExpectedRows());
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
