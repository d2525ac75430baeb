#include "store/BracketParameters.h"

#include <algorithm>

#include "store/ResultsStore.h"

namespace ares {
namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

[[noreturn]] void Refuse(std::string_view why, size_t at) {
    throw StoreError("cannot read its SQL: " + std::string(why) + " at character " +
                     std::to_string(at + 1));
}

// The index just past a quoted run that opens at sql[start] with the given quote; a doubled
// quote inside stands for the quote itself.
size_t EndOfQuoted(std::string_view sql, size_t start, char quote) {
    size_t at = start + 1;
    for (;;) {
        const size_t close = sql.find(quote, at);
        if (close == std::string_view::npos) {
            Refuse(quote == '\'' ? "unterminated quoted text" : "unterminated quoted name", start);
        }
        if (close + 1 < sql.size() && sql[close + 1] == quote) {
            at = close + 2;
            continue;
        }
        return close + 1;
    }
}

}  // namespace

std::optional<int> BracketParameterSql::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i) {
        if (SameNameIgnoringCase(names[i], name)) return static_cast<int>(i + 1);
    }
    return std::nullopt;
}

BracketParameterSql TranslateBracketParameters(std::string_view sql) {
    BracketParameterSql out;
    out.sql.reserve(sql.size());
    size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        if (c == '\'' || c == '"' || c == '`') {
            const size_t end = EndOfQuoted(sql, at, c);
            out.sql.append(sql.substr(at, end - at));
            at = end;
        } else if (c == '-' && at + 1 < sql.size() && sql[at + 1] == '-') {
            const size_t lineEnd = sql.find('\n', at);
            const size_t end = lineEnd == std::string_view::npos ? sql.size() : lineEnd + 1;
            out.sql.append(sql.substr(at, end - at));
            at = end;
        } else if (c == '/' && at + 1 < sql.size() && sql[at + 1] == '*') {
            const size_t close = sql.find("*/", at + 2);
            if (close == std::string_view::npos) Refuse("unterminated comment", at);
            out.sql.append(sql.substr(at, close + 2 - at));
            at = close + 2;
        } else if (c == '[') {
            const size_t close = sql.find(']', at + 1);
            if (close == std::string_view::npos) Refuse("unterminated parameter name", at);
            const std::string_view name = sql.substr(at + 1, close - at - 1);
            if (name.find('[') != std::string_view::npos) Refuse("'[' inside a parameter name", at);
            if (name.find_first_not_of(" \t\r\n") == std::string_view::npos) {
                Refuse("empty parameter name", at);
            }
            std::optional<int> index = out.IndexOf(name);
            if (!index) {
                out.names.emplace_back(name);
                index = static_cast<int>(out.names.size());
            }
            // Blanks around the parameter keep it apart from what the SQL has next to it:
            // "[x]1" must not become ?11.
            out.sql += " ?" + std::to_string(*index) + ' ';
            at = close + 1;
        } else if (c == ']') {
            Refuse("']' without its '['", at);
        } else {
            out.sql += c;
            ++at;
        }
    }
    return out;
}

}  // namespace ares
