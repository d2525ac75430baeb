#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/BracketParameters.h"
#include "store/StoreError.h"

namespace ares {
namespace {

using ::testing::HasSubstr;

struct TranslationCase {
    std::string name;  // what the case shows, as the test's name
    std::string stored;
    std::string sqlite;
    std::vector<std::string> names;
};

void PrintTo(const TranslationCase& c, std::ostream* out) {
    *out << c.stored;
}

class Translations : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(Translations, TurnBracketNamesIntoNumberedParameters) {
    const BracketParameterSql out = TranslateBracketParameters(GetParam().stored);
    EXPECT_EQ(out.sql, GetParam().sqlite);
    EXPECT_EQ(out.names, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Translations,
    ::testing::Values(
        TranslationCase{"EachNameInTheOrderWritten",
                        "SELECT * FROM T WHERE a = [Event number] AND b=[Heat number]",
                        "SELECT * FROM T WHERE a =  ?1  AND b= ?2 ",
                        {"Event number", "Heat number"}},
        // The same name again, in any ASCII case, is the same parameter.
        TranslationCase{"TheSameNameInAnyCaseIsOneParameter",
                        "[Meet code] IS NULL OR m = [MEET CODE] OR [x]",
                        " ?1  IS NULL OR m =  ?1  OR  ?2 ",
                        {"Meet code", "x"}},
        // Brackets inside quoted text, quoted names and comments are left alone; doubled
        // quotes do not end the quote.
        TranslationCase{"BracketsInQuotesAndCommentsAreNoParameters",
                        "'[a]' \"[b]\" `[c]` 'it''s [d]' \"x\"\"[e]\" -- [f]\n/* [g] */ [h]",
                        "'[a]' \"[b]\" `[c]` 'it''s [d]' \"x\"\"[e]\" -- [f]\n/* [g] */  ?1 ",
                        {"h"}},
        // A name next to a digit stays apart from it.
        TranslationCase{"ANameNextToADigitStaysApartFromIt", "[x]1", " ?1 1", {"x"}},
        TranslationCase{"ClosingBracketsInTextAndCommentsAreLeftAlone",
                        "a = 'x]' -- ] at the end",
                        "a = 'x]' -- ] at the end",
                        {}},
        TranslationCase{"BlanksAroundAndInsideANameBelongToIt",
                        "[ Event  number ]",
                        " ?1 ",
                        {" Event  number "}}),
    [](const ::testing::TestParamInfo<TranslationCase>& info) { return info.param.name; });

TEST(BracketParameters, LooksNamesUpIgnoringAsciiCaseOnly) {
    const BracketParameterSql out = TranslateBracketParameters("[Event number] [Zeit É]");
    EXPECT_EQ(out.IndexOf("event NUMBER"), 1);
    EXPECT_EQ(out.IndexOf("zeit É"), 2);
    EXPECT_EQ(out.IndexOf("zeit é"), std::nullopt);
    EXPECT_EQ(out.IndexOf("Event number "), std::nullopt);
    EXPECT_EQ(out.IndexOf("Heat number"), std::nullopt);
}

TEST(BracketParameters, RefusesWhatItCannotReadSafely) {
    struct Case {
        std::string sql;
        std::string error;
    };
    for (const Case& c : {
             Case{"a = 'x", "unterminated quoted text at character 5"},
             Case{"a = \"x", "unterminated quoted name at character 5"},
             Case{"a = `x", "unterminated quoted name at character 5"},
             Case{"a = 'it''", "unterminated quoted text"},
             Case{"a = [x", "unterminated parameter name at character 5"},
             Case{"a = /* x", "unterminated comment at character 5"},
             Case{"a = []", "empty parameter name"},
             Case{"a = [  ]", "empty parameter name"},
             Case{"a = [x[y]]", "'[' inside a parameter name"},
             Case{"a = x]", "']' without its '['"},
         }) {
        try {
            TranslateBracketParameters(c.sql);
            ADD_FAILURE() << c.sql << " was accepted";
        } catch (const StoreError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.error)) << c.sql;
        }
    }
}

// For PostgreSQL the parameters are $n, and the server's own quoting is honoured: escape
// strings, dollar quotes and nested comments hide brackets, and a $n written into the SQL
// is refused.
TEST(BracketParameters, PostgresStyleNumbersWithDollarsAndKnowsTheServersQuoting) {
    struct Case {
        std::string stored;
        std::string postgres;
        std::vector<std::string> names;
    };
    for (const Case& c : {
             Case{"a = [Event number] AND b=[Heat number] OR [EVENT NUMBER] IS NULL",
                  "a =  $1  AND b= $2  OR  $1  IS NULL",
                  {"Event number", "Heat number"}},
             Case{"E'it\\'s [a]' e'\\\\' [b]", "E'it\\'s [a]' e'\\\\'  $1 ", {"b"}},
             // Outside an escape string a backslash is an ordinary character.
             Case{"'x\\' [a]", "'x\\'  $1 ", {"a"}},
             Case{"$$[a]$$ $tag$ $$ [b] $tag$ [c]", "$$[a]$$ $tag$ $$ [b] $tag$  $1 ", {"c"}},
             Case{"/* outer /* [a] */ still [b] */ [c]",
                  "/* outer /* [a] */ still [b] */  $1 ",
                  {"c"}},
             // A $ inside a name belongs to the name.
             Case{"price$1 = [p] AND name'[q]'", "price$1 =  $1  AND name'[q]'", {"p"}},
             Case{"`[a]`", "` $1 `", {"a"}},
         }) {
        const BracketParameterSql out =
            TranslateBracketParameters(c.stored, ParameterStyle::Postgres);
        EXPECT_EQ(out.sql, c.postgres) << c.stored;
        EXPECT_EQ(out.names, c.names) << c.stored;
    }
    for (const auto& [sql, error] : {
             std::pair{"a = $1 AND b = [x]",
                       "a $n parameter (parameters are written as [Name]) at "
                       "character 5"},
             std::pair{"a = $tag$ [x]", "unterminated dollar-quoted text at character 5"},
             std::pair{"a = E'x\\'", "unterminated quoted text at character 6"},
             std::pair{"/* /* */ [x]", "unterminated comment at character 1"},
         }) {
        try {
            TranslateBracketParameters(sql, ParameterStyle::Postgres);
            ADD_FAILURE() << sql << " was accepted";
        } catch (const StoreError& e) {
            EXPECT_THAT(e.what(), HasSubstr(error)) << sql;
        }
    }
}

// ODBC numbers nothing: each marker is a bare ?, set by its place, so a name written twice
// is set twice; a ? written into the SQL would be a marker nobody sets.
TEST(BracketParameters, OdbcStyleWritesBareMarkersAndSaysWhichParameterEachOneIs) {
    const BracketParameterSql out = TranslateBracketParameters(
        "SELECT * FROM t WHERE a = [Event number] AND '?[x]' <> b AND ([Meet code] IS NULL OR "
        "c = [meet CODE])",
        ParameterStyle::Odbc);
    EXPECT_EQ(out.sql,
              "SELECT * FROM t WHERE a =  ?  AND '?[x]' <> b AND ( ?  IS NULL OR c =  ? )");
    EXPECT_EQ(out.names, (std::vector<std::string>{"Event number", "Meet code"}));
    std::vector<std::pair<int, char>> markers;
    for (const auto& marker : out.markers) {
        markers.emplace_back(marker.parameter, out.sql.at(marker.offset));
    }
    EXPECT_EQ(markers, (std::vector<std::pair<int, char>>{{1, '?'}, {2, '?'}, {2, '?'}}));

    try {
        TranslateBracketParameters("a = ? AND b = [x]", ParameterStyle::Odbc);
        ADD_FAILURE() << "a ? marker was accepted";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr("a ? parameter (parameters are written as [Name])"));
    }
}

}  // namespace
}  // namespace ares
