#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/SplitString.h"

namespace ares {
namespace {

std::vector<std::string> Pieces(const SplitPieces& pieces, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(pieces[i]);
    return out;
}

void ExpectEmptyFrom(const SplitPieces& pieces, int first) {
    for (int i = first; i <= SplitPieces::kMaxDelimitedPieces; ++i) {
        ASSERT_TRUE(pieces[i].empty()) << "entry " << i;
    }
}

struct SplitCase {
    std::string text;
    std::vector<std::string> pieces;
};

class SplitStringCases : public ::testing::TestWithParam<SplitCase> {};

// D stands for the delimiter, a and b for other characters.
TEST_P(SplitStringCases, CutsAfterEachDelimiterKeepingIt) {
    const SplitCase& c = GetParam();
    SplitPieces pieces;
    const int count = Split_String(c.text, "D", pieces);
    EXPECT_EQ(Pieces(pieces, count), c.pieces);
    ExpectEmptyFrom(pieces, count + 1);
    EXPECT_TRUE(pieces[0].empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SplitStringCases,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"ab", {"ab"}},
                                           SplitCase{"aDbD", {"aD", "bD"}},
                                           SplitCase{"aDb", {"aD", "b"}},
                                           SplitCase{"DD", {"D", "D"}}, SplitCase{"Da", {"D", "a"}},
                                           SplitCase{"aaDbbbDDa", {"aaD", "bbbD", "D", "a"}}));

TEST(SplitString, MultiCharacterDelimiterAndExactByteComparison) {
    SplitPieces pieces;
    EXPECT_EQ(Split_String("aXYbxyXY", "XY", pieces), 2);
    EXPECT_EQ(pieces[1], "aXY");
    EXPECT_EQ(pieces[2], "bxyXY");

    const std::string binary{"\0\xff\x04\x04\0", 5};
    EXPECT_EQ(Split_String(binary, std::string_view("\x04", 1), pieces), 3);
    EXPECT_EQ(pieces[1], std::string("\0\xff\x04", 3));
    EXPECT_EQ(pieces[2], "\x04");
    EXPECT_EQ(pieces[3], std::string("\0", 1));
}

TEST(SplitString, LaterCallClearsTheEntriesOfAnEarlierOne) {
    SplitPieces pieces;
    ASSERT_EQ(Split_String("aDaDaDaDa", "D", pieces), 5);
    ASSERT_EQ(Split_String("bDb", "D", pieces), 2);
    EXPECT_EQ(pieces[1], "bD");
    EXPECT_EQ(pieces[2], "b");
    ExpectEmptyFrom(pieces, 3);
    ASSERT_EQ(Split_String("", "D", pieces), 0);
    ExpectEmptyFrom(pieces, 1);
}

TEST(SplitString, ThousandDelimitedPiecesAndARemainderGiveIndex1001) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "aD";
    text += "rest";
    SplitPieces pieces;
    EXPECT_EQ(Split_String(text, "D", pieces), 1001);
    EXPECT_EQ(pieces[1000], "aD");
    EXPECT_EQ(pieces[1001], "rest");

    // Index 1001 is never cleared by later calls.
    EXPECT_EQ(Split_String("xDy", "D", pieces), 2);
    ExpectEmptyFrom(pieces, 3);
    EXPECT_EQ(pieces[1001], "rest");
}

TEST(SplitString, MoreThanThousandDelimitersStopAtThousand) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "aD";
    text += "lostDtoo";
    SplitPieces pieces;
    EXPECT_EQ(Split_String(text, "D", pieces), 1000);
    EXPECT_EQ(pieces[1000], "aD");
    EXPECT_TRUE(pieces[1001].empty());
}

TEST(SplitString, CallersTextIsUnchangedEvenWhenItIsAnEntry) {
    SplitPieces pieces;
    std::string pending = "aDbDc";
    ASSERT_EQ(Split_String(pending, "D", pieces), 3);
    EXPECT_EQ(pending, "aDbDc");

    // Cutting one of the entries themselves: the copy is taken before entries are cleared.
    ASSERT_EQ(Split_String("xDyDz", "D", pieces), 3);
    const std::string& entry = pieces[2];
    ASSERT_EQ(Split_String(entry, "D", pieces), 1);
    EXPECT_EQ(pieces[1], "yD");
}

TEST(SplitString, IndexesOutsideTheArrayAndEmptyDelimiterAreRefused) {
    SplitPieces pieces;
    EXPECT_THROW(pieces[1002], std::out_of_range);
    EXPECT_THROW(pieces[-1], std::out_of_range);
    EXPECT_THROW(Split_String("abc", "", pieces), std::invalid_argument);
}

}  // namespace
}  // namespace ares
