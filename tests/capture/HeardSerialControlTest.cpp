// When the console was last heard from, as the web board's page shows it: the moment of the
// last read that brought bytes, on the wall clock the page compares it with.
#include <gtest/gtest.h>

#include <chrono>

#include "capture/HeardSerialControl.h"
#include "support/CaptureFakes.h"

namespace ares::testing {
namespace {

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(HeardSerialControl, StampsTheLastReadThatBroughtBytesOnTheWallClock) {
    FakeSerial port;
    HeardSerialControl heard(port);
    EXPECT_EQ(heard.ReadAll(), "");
    EXPECT_FALSE(heard.LastHeardMs()) << "nothing heard yet";

    port.queue =
        "\x01\x12"
        "9\x14xx\x04";
    const int64_t before = WallClockMs();
    EXPECT_EQ(heard.ReadAll(),
              "\x01\x12"
              "9\x14xx\x04");
    const int64_t after = WallClockMs();
    ASSERT_TRUE(heard.LastHeardMs());
    EXPECT_GE(*heard.LastHeardMs(), before);
    EXPECT_LE(*heard.LastHeardMs(), after);

    // A read that brings nothing leaves the stamp where it was.
    const int64_t stamp = *heard.LastHeardMs();
    EXPECT_EQ(heard.ReadAll(), "");
    EXPECT_EQ(heard.LastHeardMs(), stamp);
}

}  // namespace
}  // namespace ares::testing
