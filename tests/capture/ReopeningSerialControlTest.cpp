// The serial port as a session reads it across a pulled adapter: the loss is told once, the
// port counts as open meanwhile, the same port is tried again once a second from the reads
// and never otherwise, and reading goes on once it opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "capture/ReopeningSerialControl.h"
#include "support/CaptureFakes.h"

namespace ares::testing {
namespace {

using ::testing::HasSubstr;

class RecordingListener : public SerialLinkListener {
public:
    void DeviceLost(const std::string& why) override { told.push_back("lost: " + why); }
    void DeviceBack() override { told.push_back("back"); }
    std::vector<std::string> told;
};

// A port that counts its opens, on a clock the test moves.
class ReopeningSerialControlTest : public ::testing::Test {
protected:
    ReopeningSerialControlTest() {
        link.SetPortNumber(5);
        link.Open();
    }

    // One poll every 500 ms for `ms`: what each poll found waiting.
    std::vector<int> Polls(int64_t ms) {
        std::vector<int> found;
        for (int64_t end = nowMs + ms; nowMs < end;) {
            nowMs += 500;
            found.push_back(link.BytesWaiting());
        }
        return found;
    }

    FakeSerial port;
    int64_t nowMs = 100000;
    RecordingListener listener;
    ReopeningSerialControl link{port, [this] { return nowMs; }, listener};
};

TEST_F(ReopeningSerialControlTest, APulledAdapterIsWaitedForAndTriedOnceASecondUntilItIsBack) {
    port.queue = "abc";
    ASSERT_EQ(link.BytesWaiting(), 3);
    EXPECT_EQ(link.ReadAll(), "abc");

    port.Unplug();
    EXPECT_EQ(link.BytesWaiting(), 0) << "a loss is no failure of the poll";
    ASSERT_EQ(listener.told.size(), 1u);
    EXPECT_THAT(listener.told[0], HasSubstr("lost: COM1 (/dev/pts/9): the serial device was lost"));
    EXPECT_TRUE(link.IsOpen()) << "the session still has its port";
    EXPECT_TRUE(link.WaitingForDevice());
    EXPECT_EQ(link.ReadAll(), "");

    const int opensBefore = port.opens;
    EXPECT_EQ(Polls(5000), std::vector<int>(10, 0));
    EXPECT_EQ(port.opens, opensBefore) << "every attempt failed: no device";
    EXPECT_THAT(link.LastAttempt(), HasSubstr("the device does not exist"));
    EXPECT_EQ(listener.told.size(), 1u) << "the loss is told once";

    port.PlugIn();
    port.queue = "later";  // sent once it is back, before the port is opened again
    Polls(500);
    Polls(500);
    EXPECT_EQ(port.opens, opensBefore + 1);
    EXPECT_FALSE(link.WaitingForDevice());
    EXPECT_EQ(listener.told.back(), "back");
    EXPECT_EQ(link.LastAttempt(), "");
    EXPECT_EQ(link.BytesWaiting(), 5);
    EXPECT_EQ(link.ReadAll(), "later");
}

TEST_F(ReopeningSerialControlTest, AttemptsKeepToTheirSecondsHoweverOftenThePortIsPolled) {
    port.Unplug();
    link.BytesWaiting();
    port.PlugIn();
    // Polled every 100 ms, with the plug back in at once: the first attempt waits its second.
    const int opensBefore = port.opens;
    for (int i = 0; i < 9; ++i) {
        nowMs += 100;
        link.BytesWaiting();
    }
    EXPECT_EQ(port.opens, opensBefore);
    nowMs += 100;
    link.BytesWaiting();
    EXPECT_EQ(port.opens, opensBefore + 1);
}

TEST_F(ReopeningSerialControlTest, ClosingEndsTheWaitingAndNothingIsTriedAfter) {
    port.Unplug();
    link.BytesWaiting();
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.WaitingForDevice());
    port.PlugIn();
    const int opensBefore = port.opens;
    Polls(3000);
    EXPECT_EQ(port.opens, opensBefore);
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(ReopeningSerialControlTest, OpeningWhileWaitingTriesTheSamePortOnceAndAnotherForReal) {
    port.Unplug();
    link.BytesWaiting();
    // Go Online again while the adapter is away: the session goes on waiting for it.
    EXPECT_NO_THROW(link.Open());
    EXPECT_TRUE(link.WaitingForDevice());
    port.PlugIn();
    link.Open();
    EXPECT_FALSE(link.WaitingForDevice());
    EXPECT_EQ(listener.told.back(), "back");

    // Another port chosen while waiting is opened as any port is: its failure is thrown.
    port.Unplug();
    link.BytesWaiting();
    link.SetPortNumber(6);
    EXPECT_THROW(link.Open(), std::runtime_error);
}

TEST_F(ReopeningSerialControlTest, OtherFailuresOfThePortAreThrownOn) {
    port.failRead = true;
    EXPECT_THROW(link.BytesWaiting(), std::runtime_error);
    EXPECT_FALSE(link.WaitingForDevice());
    EXPECT_TRUE(listener.told.empty());
}

}  // namespace
}  // namespace ares::testing
