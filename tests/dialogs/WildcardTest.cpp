#include <gtest/gtest.h>

#include "dialogs/Wildcard.h"

namespace ares {
namespace {

struct PatternCase {
    const char* name;
    const char* pattern;
    bool matches;
};

TEST(MatchesPattern, FollowsTheWindowsFileListRules) {
    const PatternCase cases[] = {
        {"x.mdb", "*.*", true},
        {"README", "*.*", true},  // ".*" at the end also takes names without a dot
        {"README", "READ*.*", true},
        {"README", "*.txt", false},
        {"x.mdb", "*.mdb", true},
        {"X.MDB", "*.mdb", true},  // letters compared without regard to case
        {"x.mdbx", "*.mdb", false},
        {"x.mdb.bak", "*.mdb", false},
        {"x.mdb", "?.mdb", true},
        {"xy.mdb", "?.mdb", false},
        {"ares.log", "a*s.l?g", true},
        {"aaab", "*a*b", true},
        {"abcabd", "*abd", true},
        {"abcabe", "*abd", false},
        {"x.mdb", "x.mdb", true},
        {"x.mdb", "", false},
        {"x.mdb", "*.txt;*.mdb", true},
        {"x.mdb", "*.txt; *.mdb ", true},
        {"x.log", "*.txt;*.mdb", false},
        {"x.mdb", ";", false},
        {"", "*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
            << "name \"" << c.name << "\", pattern \"" << c.pattern << "\"";
    }
}

TEST(MatchesPattern, ManyStarsOverALongName) {
    const std::string name(5000, 'a');
    const std::string pattern = std::string(200, '*') + "b";
    EXPECT_FALSE(MatchesPattern(name, pattern));
    EXPECT_TRUE(MatchesPattern(name + "b", pattern));
}

}  // namespace
}  // namespace ares
