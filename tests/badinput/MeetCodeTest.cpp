// Meet codes with quotes, SQL text, control characters and letters beyond Latin: the
// database keeps them as typed, a heat is cleared for exactly that meet (the code is a bound
// parameter, never SQL), and the settings file keeps what Windows-1252 can hold, refusing
// the rest.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/setup/MeetSettingsFile.h"
#include "support/CaptureSessionFixture.h"

namespace ares::testing {
namespace {

using namespace std::string_literals;

struct MeetCode {
    std::string name;
    std::string code;
    // What the settings file gives back; nothing when it refuses the code.
    std::optional<std::string> fromSettings;
};

void PrintTo(const MeetCode& c, std::ostream* out) {
    *out << c.name;
}

class MeetCodes : public CaptureSessionFixture, public ::testing::WithParamInterface<MeetCode> {};

TEST_P(MeetCodes, AreStoredAsTypedAndClearOnlyTheirOwnHeat) {
    // Another meet's time for the same event and heat, stored before.
    Load("OTHER");
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  3", " 1") + Lane("1", " 1", "      30.00 "));
    desk.GoOffline();

    const std::string& code = GetParam().code;
    // Every character as typed; NUL, which no engine holds in a text, as U+2400.
    std::string stored;
    for (const char c : code) stored += c == '\0' ? std::string("\u2400") : std::string(1, c);
    Load(code);
    GoOnline(kNo, kYes);
    Receive(Heading("A", "  3", " 1") + Lane("2", " 1", "      31.00 "));
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1].meetCode, stored);
    // The heat starts again: this meet's time goes, the other meet's stays.
    Receive(Heading("S", "  3", " 1") + Lane("0", " 0", "    0:00.00 "));
    EXPECT_EQ(Rows(), (std::vector<StoredRow>{Row("OTHER", "A", 3, 1, 1, 1, "      30.00 "),
                                              Row(stored, "S", 3, 1, 0, 0, "    0:00.00 ")}));
    EXPECT_FALSE(session.Ended());
}

TEST_P(MeetCodes, TheSettingsFileKeepsWhatItCanHold) {
    const MeetSettingsFile settings(map.Drives());
    try {
        settings.Write(GetParam().code, "c:\\meet\\results.db");
    } catch (const MeetSettingsFile::Problem& problem) {
        EXPECT_FALSE(GetParam().fromSettings.has_value()) << problem.what();
        EXPECT_FALSE(settings.Exists()) << "nothing written when the code is refused";
        return;
    }
    ASSERT_TRUE(GetParam().fromSettings.has_value()) << "the settings file took it";
    const auto read = settings.Read();
    EXPECT_EQ(read.meetCode, *GetParam().fromSettings);
    EXPECT_EQ(read.databasePath, "c:\\meet\\results.db");
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeetCodes,
    ::testing::Values(
        MeetCode{"Apostrophes", "O'Brien's 2026", "O'Brien's 2026"},
        // Written unescaped: it reads back up to its first quote, here nothing.
        MeetCode{"DoubleQuotes", "\"A\" meet", ""},
        MeetCode{"SqlText", "'; DROP TABLE Time_Record; --", "'; DROP TABLE Time_Record; --"},
        MeetCode{"SqlWildcards", "%_", "%_"},
        MeetCode{"ControlCharacters", "M\x01\x1b[31m\t1", "M\x01\x1b[31m\t1"},
        MeetCode{"Nul", "A\0B"s, "A\0B"s}, MeetCode{"LineBreak", "A\r\nB", std::nullopt},
        MeetCode{"WesternEuropean", "Z\xc3\xbcrich \xc3\x89t\xc3\xa9",
                 "Z\xc3\xbcrich \xc3\x89t\xc3\xa9"},
        MeetCode{"Greek", "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", std::nullopt},
        MeetCode{"Japanese", "\xe6\x9d\xb1\xe4\xba\xac 2026", std::nullopt},
        MeetCode{"Emoji", "\xf0\x9f\x8f\x8a meet", std::nullopt}, MeetCode{"Blanks", "  ", "  "}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ares::testing
