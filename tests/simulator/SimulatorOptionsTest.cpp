#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/simulator/SimulatorOptions.h"
#include "support/LineSettingsText.h"

namespace ares::simulator {
namespace {

using ares::testing::LineSettingsOf;
using Args = std::vector<std::string>;

TEST(SimulatorOptions, ReadsEveryOption) {
    SimulatorOptions options = ParseSimulatorArgs(
        {"--pty", "--link", "3", "--speed=2.5", "--seed", "4294967295", "--events", "999",
         "--expect", "rows.csv", "--keep-open", "--noise", "--line", "19200,e,7,1"});
    EXPECT_TRUE(options.pty);
    EXPECT_EQ(options.link, 3);
    EXPECT_DOUBLE_EQ(options.speed, 2.5);
    EXPECT_EQ(options.seed, 4294967295u);
    EXPECT_EQ(options.events, 999);
    EXPECT_EQ(options.expect, std::filesystem::path("rows.csv"));
    EXPECT_TRUE(options.keepOpen);
    EXPECT_EQ(options.noise, LineNoise::Realistic);
    EXPECT_EQ(options.line, (LineSettings{19200, Parity::Even, 7, 1}));
    EXPECT_FALSE(options.port);

    options = ParseSimulatorArgs({"--port", "2", "--log", "c.log", "--speed", "0"});
    EXPECT_EQ(options.port, 2);
    EXPECT_EQ(options.log, std::filesystem::path("c.log"));
    EXPECT_EQ(options.speed, 0.0);
    EXPECT_EQ(options.seed, 1u);
    EXPECT_EQ(options.noise, LineNoise::None);
    EXPECT_EQ(options.line, LineSettingsOf("9600,N,8,1"));
    EXPECT_FALSE(options.stats);

    EXPECT_EQ(ParseSimulatorArgs({"--pty", "--noise=harsh"}).noise, LineNoise::Harsh);
    EXPECT_EQ(ParseSimulatorArgs({"--pty", "--noise=realistic"}).noise, LineNoise::Realistic);

    // --stats plays nothing: files to read, simulated meets to measure.
    options = ParseSimulatorArgs(
        {"--stats", "a.serial", "--meets", "30", "--events", "8", "b.log", "--noise"});
    EXPECT_TRUE(options.stats);
    EXPECT_EQ(options.statsFiles, (std::vector<std::filesystem::path>{"a.serial", "b.log"}));
    EXPECT_EQ(options.meets, 30);
    EXPECT_EQ(options.events, 8);
    EXPECT_EQ(options.noise, LineNoise::Realistic);
    EXPECT_FALSE(options.pty || options.port);
}

TEST(SimulatorOptions, RefusesWhatItCannotUseAndSaysWhat) {
    const struct {
        Args args;
        const char* why;
    } cases[] = {
        {{}, "--port N or --pty"},
        {{"--port", "1", "--pty"}, "--port excludes --pty"},
        {{"--link", "3"}, "--link requires --pty"},
        {{"--port", "0"}, "--port"},
        {{"--port", "32768"}, "--port"},
        {{"--port", "1x"}, "--port"},
        {{"--port"}, "--port: 1 required"},
        {{"--pty", "--link", "-1"}, "--link"},
        {{"--pty", "--speed", "-1"}, "--speed"},
        {{"--pty", "--speed", "fast"}, "--speed"},
        {{"--pty", "--speed", "inf"}, "--speed"},
        {{"--pty", "--speed", "nan"}, "--speed"},
        {{"--pty", "--seed", "-1"}, "--seed"},
        {{"--pty", "--seed", "4294967296"}, "--seed"},
        {{"--pty", "--events", "0"}, "--events"},
        {{"--pty", "--events", "1000"}, "--events"},
        {{"--pty", "--log", "a.log", "--events", "3"}, "excludes"},
        {{"--pty", "--log", "a.log", "--expect", "rows.csv"}, "excludes"},
        {{"--pty", "--log="}, "--log"},
        {{"--pty=maybe"}, "--pty"},
        {{"--pty", "--verbose"}, "--verbose"},
        {{"--pty", "extra"}, "requires --stats"},
        {{"--pty", "--noise=yes"}, "realistic or harsh"},
        {{"--pty", "--meets", "3"}, "--meets requires --stats"},
        {{"--stats", "--meets", "0"}, "--meets"},
        {{"--stats", "--pty"}, "excludes"},
        {{"--stats", "--expect", "rows.csv"}, "excludes"},
        {{"--pty", "--log", "a.log", "--noise"}, "--noise"},
        {{"--pty", "--line"}, "--line: 1 required"},
        {{"--pty", "--line", "9600,X,7,1"}, "--line"},
        {{"--pty", "--line", "9601,N,8,1"}, "--line"},
        {{"--pty", "--line", "9600,N,6,1"}, "7 or 8 data bits"},
    };
    for (const auto& row : cases) {
        std::string joined;
        for (const std::string& arg : row.args) joined += arg + ' ';
        SCOPED_TRACE(joined);
        try {
            ParseSimulatorArgs(row.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(row.why), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace ares::simulator
