#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/simulator/PacedWriter.h"
#include "platform/UniqueFd.h"

namespace ares::simulator {
namespace {

TEST(PacedWriter, ChunkSizesVaryAndCoverTheStreamExactly) {
    for (size_t total : {size_t{0}, size_t{1}, size_t{63}, size_t{5000}}) {
        size_t sum = 0;
        std::set<size_t> sizes;
        for (size_t size : ChunkSizes(total, 9)) {
            ASSERT_GE(size, 1u);
            ASSERT_LE(size, 64u);
            sum += size;
            sizes.insert(size);
        }
        EXPECT_EQ(sum, total);
        if (total == 5000) {
            EXPECT_GT(sizes.size(), 20u);
        }
    }
    EXPECT_EQ(ChunkSizes(5000, 9), ChunkSizes(5000, 9));
    EXPECT_NE(ChunkSizes(5000, 9), ChunkSizes(5000, 10));
}

TEST(PacedWriter, BytesAreDueAtTheLineRateTimesTheSpeed) {
    using std::chrono::milliseconds;
    EXPECT_EQ(DueAfter(0, 1), milliseconds(0));
    EXPECT_EQ(DueAfter(960, 1), milliseconds(1000));
    EXPECT_EQ(DueAfter(480, 1), milliseconds(500));  // a poll interval's worth
    EXPECT_EQ(DueAfter(960, 4), milliseconds(250));
    EXPECT_EQ(DueAfter(96, 0.5), milliseconds(200));
    EXPECT_EQ(DueAfter(1000000, 0), milliseconds(0));
    EXPECT_EQ(DueAfter(960, 1, LineBytesPerSecond(19200)), milliseconds(500));
}

// A console between races sends a keep-alive a second: the line is quiet before each one.
TEST(PacedWriter, QuietStretchesAddToWhenTheBytesAfterThemAreDue) {
    using std::chrono::milliseconds;
    const std::vector<LineGap> gaps{
        {0, milliseconds(1000)}, {960, milliseconds(500)}, {1920, milliseconds(250)}};
    const struct {
        Pacing pacing;
        size_t offset;
        milliseconds due;
    } cases[] = {
        {{1, 1}, 0, milliseconds(1000)},  // a gap before the first byte holds it back
        {{1, 1}, 480, milliseconds(1500)},
        {{1, 1}, 1440, milliseconds(3000)},
        {{1, 1}, 960, milliseconds(2500)},
        {{1, 1}, 1920, milliseconds(3750)},
        {{1, 1}, 2880, milliseconds(4750)},
        {{2, 1}, 960, milliseconds(1250)},  // the quiet shrinks with the speed too
        {{1, 1, LineBytesPerSecond(19200)}, 960, milliseconds(2000)},
        {{0, 1}, 2880, milliseconds(0)},
    };
    for (const auto& row : cases) {
        const LineTimetable timetable(row.pacing, gaps);
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(timetable.DueAfter(row.offset)), row.due)
            << "speed " << row.pacing.speed << " offset " << row.offset;
    }
    const LineTimetable timetable(Pacing{1, 1}, gaps);
    EXPECT_EQ(timetable.NextGapAfter(0), 960u);
    EXPECT_EQ(timetable.NextGapAfter(959), 960u);
    EXPECT_EQ(timetable.NextGapAfter(960), 1920u);
    EXPECT_EQ(timetable.NextGapAfter(1920), SIZE_MAX);
    EXPECT_EQ(LineTimetable(Pacing{1, 1}, {}).DueAfter(480), milliseconds(500));
}

// At speed 0 nothing waits but the reader: a pipe far smaller than the stream has to be
// emptied as it goes, so the writer must wait for room and lose nothing.
TEST(PacedWriter, WritesEveryByteInOrderWaitingForRoom) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    ::fcntl(writeEnd.Get(), F_SETPIPE_SZ, 4096);
    ::fcntl(readEnd.Get(), F_SETFL, 0);  // the reader blocks

    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
    std::string received;
    std::thread reader([&] {
        char buffer[1000];
        ssize_t got;
        while ((got = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0)
            received.append(buffer, got);
    });
    // Gaps cut chunks in two; at speed 0 they hold nothing up.
    std::vector<LineGap> gaps;
    for (size_t offset = 0; offset <= bytes.size(); offset += 997) {
        gaps.push_back({offset, std::chrono::seconds(1)});
    }
    const WriteResult result = WritePaced(
        writeEnd.Get(), bytes, Pacing{0, 3}, [] { return false; }, "pipe", gaps);
    writeEnd.Reset();
    reader.join();
    EXPECT_EQ(result.written, bytes.size());
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(received, bytes);
}

TEST(PacedWriter, AStopRequestEndsTheWritingWithWhatWasSent) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    int asked = 0;
    // Stops after a few questions; at speed 1 the stream would take minutes.
    const WriteResult result = WritePaced(
        writeEnd.Get(), std::string(100000, 'x'), Pacing{1, 3}, [&] { return ++asked > 3; },
        "pipe");
    EXPECT_TRUE(result.stopped);
    EXPECT_LT(result.written, 200u);
    char buffer[1000];
    EXPECT_EQ(::read(readEnd.Get(), buffer, sizeof buffer), static_cast<ssize_t>(result.written));

    EXPECT_FALSE(
        WaitUntil(std::chrono::steady_clock::now() + std::chrono::hours(1), [] { return true; }));
}

TEST(PacedWriter, AFailedWriteSaysWhereTo) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd writeEnd(ends[1]);
    ::close(ends[0]);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        WritePaced(
            writeEnd.Get(), "abc", Pacing{0, 1}, [] { return false; }, "the test pipe");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("the test pipe"), std::string::npos);
    }
}

}  // namespace
}  // namespace ares::simulator
