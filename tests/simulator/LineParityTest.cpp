#include <gtest/gtest.h>

#include <string>

#include "app/simulator/LineParity.h"
#include "support/LineSettingsText.h"

namespace ares::simulator {
namespace {

using ares::testing::LineSettingsOf;

TEST(LineParity, SevenBitLinesCarryTheParityBitInTheEighthBit) {
    const struct {
        unsigned char byte;
        unsigned char even, odd, mark, space;
    } cases[] = {
        {0x00, 0x00, 0x80, 0x80, 0x00}, {0x01, 0x81, 0x01, 0x81, 0x01},  // SOH
        {0x04, 0x84, 0x04, 0x84, 0x04},                                  // EOT
        {0x41, 0x41, 0xc1, 0xc1, 0x41},                                  // "A"
        {0x78, 0x78, 0xf8, 0xf8, 0x78},                                  // "x"
        {0x7f, 0xff, 0x7f, 0xff, 0x7f},                                  // DEL
        {0xc1, 0x41, 0xc1, 0xc1, 0x41},  // an eighth bit already set is the line's to set
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.byte));
        const std::string byte(1, static_cast<char>(row.byte));
        const auto sent = [&](const char* line) {
            return static_cast<unsigned char>(OnTheLine(byte, LineSettingsOf(line))[0]);
        };
        EXPECT_EQ(sent("9600,E,7,1"), row.even);
        EXPECT_EQ(sent("9600,O,7,1"), row.odd);
        EXPECT_EQ(sent("9600,M,7,1"), row.mark);
        EXPECT_EQ(sent("9600,S,7,2"), row.space);
    }
}

TEST(LineParity, OtherLinesSendTheBytesAsTheyAre) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    for (const char* line : {"9600,N,7,1", "9600,N,8,1", "9600,E,8,1", "19200,O,8,2"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParityInEighthBit(LineSettingsOf(line)));
        EXPECT_EQ(OnTheLine(every, LineSettingsOf(line)), every);
    }
}

}  // namespace
}  // namespace ares::simulator
