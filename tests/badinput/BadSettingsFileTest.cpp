// Settings files far beyond what the set-up window writes: a line of 1 MiB, quoted or not,
// with or without a line end, and a file of NUL bytes as a crash can leave. The set-up
// window reports them and keeps its defaults; a long line still within what a settings file
// can be is read as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup/MeetSettingsFile.h"
#include "app/setup/MeetSetup.h"
#include "support/CaptureFakes.h"
#include "support/TempDriveMap.h"

namespace ares::testing {
namespace {

class SetupWindowBoxes : public SetupView {
public:
    std::string DatabaseBoxText() const override { return dbName; }
    void SetDatabaseBoxText(const std::string& text) override { dbName = text; }
    std::string MeetCodeBoxText() const override { return dbCode; }
    void SetMeetCodeBoxText(const std::string& text) override { dbCode = text; }
    void Hide() override {}
    void ShowCaptureWindow(const std::string&, const std::string&, const LineSettings&,
                           const std::string&) override {}

    std::string dbName;
    std::string dbCode;
};

struct HugeFile {
    std::string name;
    std::string content;
};

void PrintTo(const HugeFile& c, std::ostream* out) {
    *out << c.name;
}

class HugeSettingsFile : public ::testing::TestWithParam<HugeFile> {};

TEST_P(HugeSettingsFile, IsReportedAndTheDefaultsStay) {
    TempDriveMap map;
    map.WriteFile("aresmeetcode.ini", GetParam().content);
    SetupWindowBoxes window;
    ScriptedOperator op;
    FakeLifetime lifetime;
    MeetSetup setup(map.Drives(), window, op, lifetime);
    setup.Load();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("far too large"), std::string::npos) << op.messages[0];
    EXPECT_EQ(window.dbCode, "");
    EXPECT_EQ(window.dbName, "\\ares_online.mdb");
    EXPECT_EQ(lifetime.ends, 0);
}

const std::string kMebibyte(size_t{1} << 20, 'M');

INSTANTIATE_TEST_SUITE_P(Table, HugeSettingsFile,
                         ::testing::Values(HugeFile{"QuotedLine",
                                                    "\"" + kMebibyte + "\"\r\n\"c:\\x.db\"\r\n"},
                                           HugeFile{"NoLineEnd", kMebibyte},
                                           HugeFile{"UnbalancedQuote", "\"" + kMebibyte},
                                           HugeFile{"Nuls", std::string(size_t{1} << 20, '\0')}),
                         [](const auto& info) { return info.param.name; });

TEST(LongSettingsLine, WithinTheLimitIsReadAsUsual) {
    TempDriveMap map;
    const std::string code(60 * 1024, 'C');
    map.WriteFile("aresmeetcode.ini", "\"" + code + "\"\"c:\\x.db\"");
    const MeetSettingsFile::Contents read = MeetSettingsFile(map.Drives()).Read();
    EXPECT_EQ(read.meetCode, code);
    EXPECT_FALSE(read.hasPath) << "without a line end there is no second line";
}

}  // namespace
}  // namespace ares::testing
