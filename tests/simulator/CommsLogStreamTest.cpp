#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/simulator/CommsLogStream.h"
#include "app/simulator/MeetGenerator.h"
#include "app/simulator/PacedWriter.h"
#include "support/TempDriveMap.h"

namespace ares::simulator {
namespace {

using namespace std::string_literals;

// A log as the capture poll writes it: one data line per chunk read, ended by CR LF, after a
// session line when the log already existed.
std::string LogOf(const std::string& bytes, uint32_t seed, bool sessionLine) {
    std::string log = sessionLine ? "<Start of Session>\r\n" : "";
    size_t offset = 0;
    for (size_t size : ChunkSizes(bytes.size(), seed)) {
        log += bytes.substr(offset, size) + "\r\n";
        offset += size;
    }
    return log;
}

TEST(CommsLogStream, DataLinesJoinBackIntoTheStreamTheConsoleSent) {
    const std::string bytes = GenerateMeet({5, 3}).stream.Bytes();
    ASSERT_NE(bytes.find('\n'), std::string::npos);  // lane messages carry a LF
    EXPECT_EQ(StreamFromCommsLog(LogOf(bytes, 5, false)), bytes);
    // A log used for several sessions: each session line is left out.
    EXPECT_EQ(StreamFromCommsLog(LogOf(bytes, 5, true) + LogOf(bytes, 6, true)), bytes + bytes);
}

TEST(CommsLogStream, LineEndsAreCrLfOrALoneCr) {
    const struct {
        std::string log;
        std::string stream;
    } cases[] = {
        {"", ""},
        {"\r\n\r\n", ""},
        {"ab\r\ncd\r\n", "abcd"},
        {"ab\rcd\r", "abcd"},        // a lone CR ends a line too
        {"a\nb\r\nc\n", "a\nbc\n"},  // a lone LF is data; so is an unfinished last line
        {"x\x04\r\n\x00y\r\n"s, "x\x04\x00y"s},
        {"<Start of Session>\r\nab\r\n", "ab"},
        {"ab<Start of Session>\r\n", "ab<Start of Session>"},  // only a whole line is one
        {"<Start of Session>", ""},
        {"ab\r\n<Console Adapter Gone>\r\ncd\r\n", "abcd"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(StreamFromCommsLog(row.log), row.stream) << row.log;
    }
}

TEST(CommsLogStream, ReadsAFileAndNamesOneItCannotRead) {
    testing::TempDriveMap drives;
    const auto log = drives.WriteFile("tmp/ares.log", "<Start of Session>\r\nab\x04\r\ncd\r\n");
    EXPECT_EQ(ReadCommsLogStream(log),
              "ab\x04"
              "cd");
    try {
        ReadCommsLogStream(drives.C() / "tmp" / "missing.log");
        FAIL() << "no error for a missing log";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.log"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace ares::simulator
