#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/MessageCutter.h"

namespace ares {
namespace {

using namespace std::string_literals;

const std::string kHeading = "\x01\x02\x08MST\xff\x03\x00\x01 12 3   1\x04"s;
const std::string kLane = "\x01\x02\x08\n4 2\x02    1:02.37 \x04"s;

// Receives text by one rule and records every piece handed out.
struct Framer {
    explicit Framer(FramingRule r) : rule(r) {}

    FramingRule rule;
    MessageCutter cutter;
    std::string pending;
    std::vector<std::string> handled;

    void Receive(const std::string& text) {
        cutter.Receive(rule, text, [this](std::string_view piece) { handled.emplace_back(piece); });
        pending = cutter.Pending();
    }
};

TEST(CuttingLive, UnfinishedMessageWaitsForTheNextChunk) {
    Framer f{FramingRule::Live};
    f.Receive(kHeading + kLane + kHeading.substr(0, 7));
    EXPECT_EQ(f.handled, (std::vector<std::string>{kHeading, kLane}));
    EXPECT_EQ(f.pending, kHeading.substr(0, 7));

    f.Receive(kHeading.substr(7));
    EXPECT_EQ(f.handled.back(), kHeading);
    EXPECT_EQ(f.pending, "");
}

// Where the log marks a gap in the stream: what waits is handed out as it is, a finished
// piece the replay held back and the unfinished rest each a piece of their own, and nothing
// before the break reaches the text after it.
TEST(CuttingAtABreak, HandsOutWhatWaitsAndJoinsNothingAcrossIt) {
    Framer f{FramingRule::Replay};
    const std::string held = kHeading.substr(0, 12) + "\x04";  // finished, no message: held
    f.Receive(kHeading + held);
    ASSERT_EQ(f.pending, held);
    f.cutter.BreakOff([&](std::string_view piece) { f.handled.emplace_back(piece); });
    EXPECT_EQ(f.handled, (std::vector<std::string>{kHeading, held}));

    Framer live{FramingRule::Live};
    live.Receive(kLane + kLane.substr(0, 10));
    live.cutter.BreakOff([&](std::string_view piece) { live.handled.emplace_back(piece); });
    live.Receive(kLane.substr(10) + kHeading);
    EXPECT_EQ(live.handled,
              (std::vector<std::string>{kLane, kLane.substr(0, 10), kLane.substr(10), kHeading}));
    EXPECT_EQ(live.cutter.Pending(), "");
}

TEST(CuttingLive, ChunkWithoutTerminatorIsKeptWhole) {
    Framer f{FramingRule::Live};
    f.Receive("abc");
    f.Receive("def");
    EXPECT_TRUE(f.handled.empty());
    EXPECT_EQ(f.pending, "abcdef");
    f.Receive("\x04");
    EXPECT_EQ(f.handled, (std::vector<std::string>{"abcdef\x04"}));
}

TEST(CuttingLive, FinishedPiecesOfAnyLengthAreHandedOnAndEmptyInputDoesNothing) {
    Framer f{FramingRule::Live};
    f.Receive(std::string(18, 'a') + "\x04" + "\x04\x04");
    EXPECT_EQ(f.handled, (std::vector<std::string>{std::string(18, 'a') + "\x04", "\x04", "\x04"}));
    EXPECT_EQ(f.pending, "");
    f.Receive("");
    EXPECT_EQ(f.handled.size(), 3u);
}

TEST(CuttingReplay, FinishedPieceOfTheWrongLengthWaitsForMoreText) {
    Framer f{FramingRule::Replay};
    const std::string nineteen = std::string(18, 'a') + "\x04";
    f.Receive(kLane + nineteen);
    EXPECT_EQ(f.handled, (std::vector<std::string>{kLane}));
    EXPECT_EQ(f.pending, nineteen);
    f.Receive(kHeading);
    EXPECT_EQ(f.handled, (std::vector<std::string>{kLane, nineteen, kHeading}));
    EXPECT_EQ(f.pending, "");
}

TEST(CuttingReplay, SessionLineJoinsTheFirstMessage) {
    Framer f{FramingRule::Replay};
    f.Receive("<Start of Session>");
    EXPECT_TRUE(f.handled.empty());
    f.Receive(kHeading + kLane);
    ASSERT_EQ(f.handled.size(), 2u);
    EXPECT_EQ(f.handled[0], "<Start of Session>" + kHeading);
    EXPECT_EQ(f.handled[0].size(), 38u);
    EXPECT_EQ(f.handled[1], kLane);
}

TEST(Cutting, MoreThanAThousandMessagesInOneReadAreAllHandled) {
    for (FramingRule rule : {FramingRule::Live, FramingRule::Replay}) {
        Framer f{rule};
        std::string stall;
        for (int i = 0; i < 2500; ++i) stall += (i % 2 ? kLane : kHeading);
        stall += kLane.substr(0, 5);
        f.Receive(stall);
        ASSERT_EQ(f.handled.size(), 2500u);
        EXPECT_EQ(f.handled[2499], kLane);
        EXPECT_EQ(f.pending, kLane.substr(0, 5));
    }
}

TEST(Cutting, AHandlerThatFailsLeavesTheUnfinishedRestWaiting) {
    MessageCutter cutter;
    int calls = 0;
    EXPECT_THROW(cutter.Receive(FramingRule::Live, kHeading + kLane + "ab",
                                [&](std::string_view) {
                                    ++calls;
                                    throw std::runtime_error("database locked");
                                }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cutter.Pending(), "ab") << "the pieces of the failed step are gone with it";
}

TEST(Cutting, AnyChunkingOfAnyBytesGivesTheSamePiecesAsOneChunk) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        const int length = std::uniform_int_distribution<int>(0, 3000)(random);
        for (int i = 0; i < length; ++i) {
            // Plenty of terminators, NULs and 0xFF among the rest.
            const int pick = byte(random);
            stream.push_back(pick < 40   ? '\x04'
                             : pick < 50 ? '\0'
                             : pick < 60 ? '\xff'
                                         : char(pick));
        }
        Framer whole{FramingRule::Live};
        whole.Receive(stream);

        Framer chunked{FramingRule::Live};
        for (size_t at = 0; at < stream.size();) {
            const size_t size = std::uniform_int_distribution<size_t>(0, 600)(random);
            chunked.Receive(stream.substr(at, size));
            at += size;
        }
        ASSERT_EQ(chunked.handled, whole.handled);
        ASSERT_EQ(chunked.pending, whole.pending);
        std::string joined;
        for (const auto& piece : chunked.handled) joined += piece;
        ASSERT_EQ(joined + chunked.pending, stream) << "no byte lost or duplicated";
    }
}

}  // namespace
}  // namespace ares
