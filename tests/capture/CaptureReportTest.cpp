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

TEST(TroubleReport, ALogFailureSaysWhetherTimesAreStillStored) {
    PollTrouble trouble;
    trouble.logFailure = "Cannot write the log: disk full";
    EXPECT_NE(DescribeTrouble(trouble, {false, true}).find("The times go on being stored"),
              std::string::npos);
    EXPECT_NE(DescribeTrouble(trouble, {false, false}).find("shown on the lane board only"),
              std::string::npos);
    EXPECT_EQ(DescribeTrouble(trouble, {true, false}).find("lane board"), std::string::npos)
        << "a raw capture stores nothing anyway";
}

// The status line says how many wait, why, and where they are kept, in the words of each
// state; nothing at all when nothing waits.
TEST(StatusReport, SaysHowManyWaitWhyAndWhere) {
    CaptureStatus status;
    EXPECT_EQ(DescribeCaptureStatus(status), "");
    status.storing = true;
    status.timesWaiting = 3;
    status.heatClearsWaiting = 1;
    status.databaseWords = "Cannot add a time to Time_Record: database is locked";
    status.journalPath = "c:\\tmp\\ares-waiting-0badcafe.txt";
    EXPECT_EQ(DescribeCaptureStatus(status),
              "3 times and 1 heat clear wait for the results database: Cannot add a time to "
              "Time_Record: database is locked. They are kept in "
              "c:\\tmp\\ares-waiting-0badcafe.txt and tried again.");
    status.notOnDisk = 2;
    status.journalWords = "Cannot write the journal: No space left on device";
    EXPECT_TRUE(DescribeCaptureStatus(status).ends_with(
        " The journal cannot be written (Cannot write the journal: No space left on device): 2 "
        "of them are kept in memory only."));
    status.notOnDisk = 0;
    status.storingStopped = true;
    status.timesWaiting = 1;
    status.heatClearsWaiting = 0;
    EXPECT_EQ(DescribeCaptureStatus(status),
              "Storing has stopped: Cannot add a time to Time_Record: database is locked. 1 time "
              "waits in c:\\tmp\\ares-waiting-0badcafe.txt; go online again to store it once "
              "this is put right.");
    status.storing = false;
    status.lanesWithoutHeading = 2;
    EXPECT_EQ(DescribeCaptureStatus(status),
              "1 time waits for the results database in c:\\tmp\\ares-waiting-0badcafe.txt, to be "
              "stored when you go online and answer Yes to \"Create results database?\". "
              "Lane messages without their heading, not stored: 2 (they are in the "
              "communications log).");
}

}  // namespace
}  // namespace ares
