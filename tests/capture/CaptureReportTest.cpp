// The texts the session shows the operator.
#include <gtest/gtest.h>

#include <string>

#include "capture/CaptureReport.h"

namespace ares {
namespace {

using namespace std::string_literals;

TEST(UndecodableReport, ListsEveryCodeAfterTheArrows) {
    // The bytes as Windows-1252 characters, control characters as their pictures.
    EXPECT_EQ(DescribeUndecodable("ab\x04"), "ab\u2404 <>  97 98 4");
    EXPECT_EQ(DescribeUndecodable("\xff\x80\x81\x7f\0"s),
              "\u00ff\u20ac\ufffd\u2421\u2400 <>  255 128 129 127 0");
    EXPECT_EQ(DescribeLineNoise("\0x"s), "Line noise before a message: \u2400x <>  0 120");
    EXPECT_EQ(FormatWholeNumber(0), "");
    EXPECT_EQ(FormatWholeNumber(-3), "-3");
}

TEST(TroubleReport, NamesWhatFailedWhatWasNotStoredAndWhereItCanBeFound) {
    PollTrouble trouble;
    trouble.storeFailure = "Cannot add a time to Time_Record: database is locked";
    AresResult lane;
    lane.eventText = " 12";
    lane.heatText = " 3";
    lane.laneText = "4";
    lane.lapText = " 2";
    lane.laneTime = "    1:02.37 ";
    for (int i = 0; i < 42; ++i) trouble.AddNotStored(lane);
    trouble.heatNotCleared = DescribeHeat(lane);

    const std::string logged = DescribeTrouble(trouble, {false, false, "c:\\tmp\\ares.log"});
    EXPECT_NE(logged.find("database is locked"), std::string::npos);
    EXPECT_NE(logged.find("The earlier times of event 12 heat 3 may not all have been deleted"),
              std::string::npos);
    EXPECT_NE(logged.find("\n  event 12 heat 3 lane 4 lap 2 time 1:02.37"), std::string::npos);
    EXPECT_NE(logged.find("\n  and 2 more"), std::string::npos) << "40 listed, the rest counted";
    EXPECT_NE(logged.find("They are in the communications log c:\\tmp\\ares.log."),
              std::string::npos);

    trouble.logFailure = "Cannot write c:\\tmp\\ares.log: disk full";
    const std::string bothFailed = DescribeTrouble(trouble, {false, false, std::nullopt});
    EXPECT_EQ(bothFailed.find(trouble.logFailure), 0u) << "the log's failure first";
    EXPECT_NE(bothFailed.find("not in the communications log either"), std::string::npos);
}

TEST(TroubleReport, ALogFailureAloneSaysWhetherTimesAreStillStored) {
    PollTrouble trouble;
    trouble.logFailure = "Cannot write the log: disk full";
    EXPECT_NE(
        DescribeTrouble(trouble, {false, true, std::nullopt}).find("The times go on being stored"),
        std::string::npos);
    EXPECT_NE(
        DescribeTrouble(trouble, {false, false, std::nullopt}).find("shown on the lane board only"),
        std::string::npos);
    EXPECT_EQ(DescribeTrouble(trouble, {true, false, std::nullopt}).find("lane board"),
              std::string::npos)
        << "a raw capture stores nothing anyway";
}

}  // namespace
}  // namespace ares
