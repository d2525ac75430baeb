#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/setup/MeetSettingsFile.h"
#include "app/setup/MeetSetup.h"
#include "support/CaptureFakes.h"
#include "support/LineSettingsText.h"
#include "support/TempDriveMap.h"

namespace ares {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FakeLifetime;
using testing::LineSettingsOf;
using testing::ReadFile;
using testing::ScriptedOperator;
using testing::TempDriveMap;

class FakeSetupWindow : public SetupView {
public:
    std::string DatabaseBoxText() const override { return dbName; }
    void SetDatabaseBoxText(const std::string& text) override { dbName = text; }
    std::string MeetCodeBoxText() const override { return dbCode; }
    void SetMeetCodeBoxText(const std::string& text) override { dbCode = text; }
    void Hide() override { hidden = true; }
    void ShowCaptureWindow(const std::string& path, const std::string& code,
                           const LineSettings& lineSettings, const std::string& webBoard) override {
        shownLineSettings = lineSettings.Text();
        shownWebBoard = webBoard;
        shownWith.push_back(path + "|" + code);
    }

    std::string dbName = "unset";
    std::string dbCode = "unset";
    bool hidden = false;
    std::vector<std::string> shownWith;
    std::string shownLineSettings;
    std::string shownWebBoard;
};

class MeetSetupTest : public ::testing::Test {
protected:
    fs::path SettingsHost() const { return map.C() / "aresmeetcode.ini"; }
    void WriteSettings(const std::string& bytes) { map.WriteFile("aresmeetcode.ini", bytes); }

    TempDriveMap map;
    FakeSetupWindow window;
    ScriptedOperator op;
    FakeLifetime lifetime;
    MeetSetup setup{map.Drives(), window, op, lifetime};
};

TEST_F(MeetSetupTest, FirstRunShowsDefaultsAndEnterAtOnceWantsAMeetCode) {
    setup.Load();
    EXPECT_EQ(window.dbCode, "");
    EXPECT_EQ(window.dbName, "\\ares_online.mdb");
    setup.Enter();
    EXPECT_EQ(op.messages, std::vector<std::string>{"You must specify a meet code"});
    EXPECT_FALSE(fs::exists(SettingsHost()));
    EXPECT_FALSE(window.hidden);
}

struct SettingsCase {
    std::string name;
    std::string file;
    std::string code;
    std::string path;
};

class SettingsFileCases : public MeetSetupTest,
                          public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsFileCases, LoadFillsTheBoxes) {
    WriteSettings(GetParam().file);
    setup.Load();
    EXPECT_EQ(window.dbCode, GetParam().code);
    EXPECT_EQ(window.dbName, GetParam().path);
    EXPECT_TRUE(op.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFileCases,
    ::testing::Values(
        SettingsCase{"bothLines", "\"SWIM\"\r\n\"c:\\db\\x.mdb\"\r\n", "SWIM", "c:\\db\\x.mdb"},
        SettingsCase{"firstLineOnly", "\"SWIM\"\r\n", "SWIM", "\\ares_online.mdb"},
        SettingsCase{"firstLineNoEnd", "\"SWIM\"", "SWIM", "\\ares_online.mdb"},
        SettingsCase{"emptySecondField", "\"SWIM\"\r\n\"\"\r\n", "SWIM", "\\ares_online.mdb"},
        SettingsCase{"emptySecondLine", "\"SWIM\"\r\n\r\n", "SWIM", "\\ares_online.mdb"},
        SettingsCase{"quoteInsideCode", "\"AB\"C\"\r\n\"p\"\r\n", "AB", "p"},
        SettingsCase{"unquoted", "  SWIM 26 ,rest\r\n  c:\\x.mdb  \r\n", "SWIM 26", "c:\\x.mdb"},
        SettingsCase{"unbalancedQuote", "\"SWIM\r\n\"c:\\x.mdb\"\r\n", "SWIM", "c:\\x.mdb"},
        SettingsCase{"loneLineFeeds", "\"SWIM\"\n\"c:\\x.mdb\"\n", "SWIM", "c:\\x.mdb"},
        SettingsCase{"codePage", "\"Z\xfcrich\"\r\n\"c:\\m\xe9t\\x.mdb\"\r\n"s, "Z\xc3\xbcrich",
                     "c:\\m\xc3\xa9t\\x.mdb"},
        SettingsCase{"nulBytes", "\"A\0B\"\r\n\"p\"\r\n"s, "A\0B"s, "p"}),
    [](const auto& info) { return info.param.name; });

TEST_F(MeetSetupTest, EmptySettingsFileIsReportedAndDefaultsStay) {
    WriteSettings("");
    setup.Load();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("empty"), std::string::npos);
    EXPECT_EQ(window.dbName, "\\ares_online.mdb");
    EXPECT_EQ(lifetime.ends, 0);
}

TEST_F(MeetSetupTest, UnreadableSettingsFileIsReportedAndDefaultsStay) {
    fs::create_directory(SettingsHost());  // there, but not a file that can be read
    setup.Load();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("cannot be read"), std::string::npos) << op.messages[0];
    EXPECT_EQ(window.dbCode, "");
    EXPECT_EQ(window.dbName, "\\ares_online.mdb");
}

TEST_F(MeetSetupTest, EnterChecksInTheFixedOrderAndLeavesTheFileAlone) {
    WriteSettings("\"OLD\"\r\n\"c:\\old.mdb\"\r\n");
    setup.Load();
    window.dbCode = "";
    window.dbName = "c:\\missing.mdb";
    setup.Enter();
    window.dbCode = " ";
    setup.Enter();
    EXPECT_EQ(op.messages,
              (std::vector<std::string>{"You must specify a meet code",
                                        "Cannot locate database for collected times"}));
    EXPECT_EQ(setup.MeetCode(), " ");
    EXPECT_EQ(setup.DatabasePath(), "c:\\missing.mdb");
    EXPECT_EQ(ReadFile(SettingsHost()), "\"OLD\"\r\n\"c:\\old.mdb\"\r\n");
    EXPECT_TRUE(window.shownWith.empty());
}

TEST_F(MeetSetupTest, SuccessfulEnterRewritesTheFileAndHandsOver) {
    map.WriteFile("db/x.mdb", "db");
    WriteSettings("\"M\"\r\n\"c:\\db\\x.mdb\"\r\n");
    setup.Load();
    setup.Enter();
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(ReadFile(SettingsHost()), "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n");
    EXPECT_TRUE(window.hidden);
    EXPECT_EQ(window.shownWith, std::vector<std::string>{"c:\\db\\x.mdb|M"});
    EXPECT_EQ(lifetime.ends, 1) << "the program ends when the capture window closes";
}

TEST_F(MeetSetupTest, MeetCodesAreWrittenAsTheyStandAndReadBackByTheRules) {
    map.WriteFile("db/x.mdb", "db");
    window.dbName = "c:\\db\\x.mdb";
    window.dbCode = " ";
    setup.Enter();
    EXPECT_EQ(ReadFile(SettingsHost()), "\" \"\r\n\"c:\\db\\x.mdb\"\r\n");

    window.dbCode = "A\"B";
    setup.Enter();
    EXPECT_EQ(ReadFile(SettingsHost()), "\"A\"B\"\r\n\"c:\\db\\x.mdb\"\r\n");
    setup.Load();
    EXPECT_EQ(window.dbCode, "A") << "only the text before the inner quote comes back";

    window.dbCode = "Z\xc3\xbcrich";
    setup.Enter();
    EXPECT_EQ(ReadFile(SettingsHost()), "\"Z\xfcrich\"\r\n\"c:\\db\\x.mdb\"\r\n"s);
}

TEST_F(MeetSetupTest, TextsTheCodePageCannotHoldAreRefusedNotWrittenWrongly) {
    map.WriteFile("db/x.mdb", "db");
    WriteSettings("\"OLD\"\r\n");
    window.dbName = "c:\\db\\x.mdb";
    window.dbCode = "\xd0\x9c\xd0\xb8\xd1\x80";  // Cyrillic
    setup.Enter();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("meet code"), std::string::npos);
    EXPECT_EQ(ReadFile(SettingsHost()), "\"OLD\"\r\n");
    EXPECT_TRUE(window.shownWith.empty());
    EXPECT_FALSE(window.hidden);
}

TEST_F(MeetSetupTest, UnwritableSettingsFileIsReportedAndTheWindowStays) {
    map.WriteFile("db/x.mdb", "db");
    // A folder where the file should be cannot be replaced by a file.
    fs::create_directory(SettingsHost());
    window.dbName = "c:\\db\\x.mdb";
    window.dbCode = "M";
    setup.Enter();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("cannot be written"), std::string::npos) << op.messages[0];
    EXPECT_TRUE(window.shownWith.empty());
    EXPECT_EQ(lifetime.ends, 0);
}

// A link left where the new settings are written first (another user's, pointing at a file
// of theirs) is refused, never written through; the earlier settings stay.
TEST_F(MeetSetupTest, ALinkInPlaceOfTheNewSettingsFileIsRefusedAndNotFollowed) {
    map.WriteFile("db/x.mdb", "db");
    WriteSettings("\"OLD\"\r\n");
    const fs::path victim = map.WriteFile("victim.txt", "theirs");
    fs::path temporary = SettingsHost();
    temporary += ".new";
    fs::create_symlink(victim, temporary);
    window.dbName = "c:\\db\\x.mdb";
    window.dbCode = "M";
    setup.Enter();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("is a symbolic link, which the program does not follow"),
              std::string::npos)
        << op.messages[0];
    EXPECT_EQ(ReadFile(victim), "theirs");
    EXPECT_EQ(ReadFile(SettingsHost()), "\"OLD\"\r\n");
    EXPECT_TRUE(window.shownWith.empty());
}

TEST_F(MeetSetupTest, LineSettingsAreKeptInAThirdLineOnlyWhenNotTheDefault) {
    map.WriteFile("db/x.mdb", "db");
    WriteSettings("\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"9600,e,7,1\"\r\n");
    setup.Load();
    EXPECT_EQ(setup.CurrentLineSettings().Text(), "9600,E,7,1");
    setup.Enter();
    EXPECT_EQ(window.shownLineSettings, "9600,E,7,1");
    EXPECT_EQ(ReadFile(SettingsHost()), "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"9600,E,7,1\"\r\n");

    // Chosen in the capture window: remembered with what was handed over.
    setup.Remember(LineSettingsOf("9600,N,8,1"));
    EXPECT_EQ(ReadFile(SettingsHost()), "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n");
    setup.Remember(LineSettingsOf("19200,O,7,1"));
    EXPECT_EQ(ReadFile(SettingsHost()), "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"19200,O,7,1\"\r\n");
    EXPECT_EQ(setup.CurrentLineSettings().Text(), "19200,O,7,1");
}

// The web board's address rides on a fourth line; the third is then written whatever it
// holds, so that a reader counting lines finds each in its place.
TEST_F(MeetSetupTest, WebBoardIsKeptInAFourthLineWithTheLineSettingsBeforeIt) {
    map.WriteFile("db/x.mdb", "db");
    WriteSettings("\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"9600,N,8,1\"\r\n\"0.0.0.0:8080\"\r\n");
    setup.Load();
    EXPECT_EQ(setup.WebBoard(), "0.0.0.0:8080");
    setup.Enter();
    EXPECT_EQ(window.shownWebBoard, "0.0.0.0:8080");
    EXPECT_EQ(ReadFile(SettingsHost()),
              "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"9600,N,8,1\"\r\n\"0.0.0.0:8080\"\r\n");

    setup.Remember(LineSettingsOf("9600,E,7,1"));  // the line settings change, the web board stays
    EXPECT_EQ(ReadFile(SettingsHost()),
              "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"9600,E,7,1\"\r\n\"0.0.0.0:8080\"\r\n");
    setup.RememberWebBoard("");  // switched off: no fourth line
    EXPECT_EQ(ReadFile(SettingsHost()), "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"9600,E,7,1\"\r\n");
    setup.Remember(LineSettingsOf("9600,N,8,1"));
    setup.RememberWebBoard("8080");
    EXPECT_EQ(ReadFile(SettingsHost()),
              "\"M\"\r\n\"c:\\db\\x.mdb\"\r\n\"9600,N,8,1\"\r\n\"8080\"\r\n");
    EXPECT_EQ(setup.WebBoard(), "8080");
    EXPECT_THROW(setup.RememberWebBoard("a\"b"), MeetSettingsFile::Problem);
    EXPECT_EQ(setup.WebBoard(), "8080");
}

TEST_F(MeetSetupTest, LineSettingsThatCannotBeUsedAreReportedAndTheDefaultStays) {
    WriteSettings("\"M\"\r\n\"c:\\x.mdb\"\r\n\"9600,Z,7,1\"\r\n");
    setup.Load();
    EXPECT_EQ(window.dbCode, "M") << "the other fields are read as before";
    EXPECT_EQ(setup.CurrentLineSettings().Text(), "9600,N,8,1");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].find("9600,Z,7,1"), std::string::npos) << op.messages[0];
    EXPECT_NE(op.messages[0].find("\\aresmeetcode.ini"), std::string::npos);
}

TEST_F(MeetSetupTest, LineSettingsThatCannotBeRememberedThrowAndTheFileStays) {
    map.WriteFile("db/x.mdb", "db");
    window.dbName = "c:\\db\\x.mdb";
    window.dbCode = "M";
    setup.Enter();
    fs::remove(SettingsHost());
    fs::create_directory(SettingsHost());
    EXPECT_THROW(setup.Remember(LineSettingsOf("9600,E,7,1")), MeetSettingsFile::Problem);
    EXPECT_EQ(setup.CurrentLineSettings().Text(), "9600,N,8,1");
}

TEST_F(MeetSetupTest, BrowseSetsThePathOrKeepsItWhenCancelled) {
    window.dbName = "c:\\before.mdb";
    op.pickedFile = "";
    setup.Browse();
    EXPECT_EQ(op.messages, std::vector<std::string>{"No Database selected"});
    EXPECT_EQ(window.dbName, "c:\\before.mdb");
    op.pickedFile = "c:\\db\\chosen.mdb";
    setup.Browse();
    EXPECT_EQ(window.dbName, "c:\\db\\chosen.mdb");
    EXPECT_EQ(op.pickTitles, (std::vector<std::string>{"Select Database for Online Times",
                                                       "Select Database for Online Times"}));
}

TEST_F(MeetSetupTest, ExitWritesNothing) {
    WriteSettings("\"OLD\"\r\n");
    setup.Load();
    window.dbCode = "NEW";
    setup.Exit();
    EXPECT_EQ(lifetime.ends, 1);
    EXPECT_EQ(ReadFile(SettingsHost()), "\"OLD\"\r\n");
}

}  // namespace
}  // namespace ares
