#include "store/BracketParameters.h"

#include <algorithm>
#include <optional>
#include <string>

#include "store/SqlNames.h"
#include "store/StoreError.h"

namespace ares {
namespace {

[[noreturn]] void Refuse(std::string_view why, size_t at) {
    throw StoreError("cannot read its SQL: " + std::string(why) + " at character " +
                     std::to_string(at + 1));
}

// The index just past a quoted run that opens at sql[start] with the given quote; a doubled
// quote inside stands for the quote itself, and with backslashEscapes a backslash takes the
// character after it literally.
size_t EndOfQuoted(std::string_view sql, size_t start, char quote, bool backslashEscapes = false) {
    size_t at = start + 1;
    for (;;) {
        const size_t close = backslashEscapes ? sql.find_first_of(std::string{quote, '\\'}, at)
                                              : sql.find(quote, at);
        if (close == std::string_view::npos) {
            Refuse(quote == '\'' ? "unterminated quoted text" : "unterminated quoted name", start);
        }
        if (sql[close] == '\\') {
            at = close + 2;
            continue;
        }
        if (close + 1 < sql.size() && sql[close + 1] == quote) {
            at = close + 2;
            continue;
        }
        return close + 1;
    }
}

// Characters that continue a PostgreSQL name: a '$' or an 'E' after one of them belongs to
// the name ("price$1", "file'..." is not an escape string).
bool ContinuesName(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || u >= 0x80;
}

bool StartsName(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

// The index just past a block comment opening at sql[start]; PostgreSQL nests them.
size_t EndOfBlockComment(std::string_view sql, size_t start, bool nested) {
    int depth = 0;
    size_t at = start;
    while (at + 1 < sql.size()) {
        if (sql[at] == '/' && sql[at + 1] == '*') {
            ++depth;
            at += 2;
            if (!nested && depth > 1) depth = 1;
        } else if (sql[at] == '*' && sql[at + 1] == '/') {
            at += 2;
            if (--depth == 0) return at;
        } else {
            ++at;
        }
    }
    Refuse("unterminated comment", start);
}

// For a '$' at sql[start] that opens a dollar-quoted string ($$ or $tag$), the index just
// past its closing tag; nothing when the '$' opens no such string.
std::optional<size_t> EndOfDollarQuoted(std::string_view sql, size_t start) {
    size_t tagEnd = start + 1;
    if (tagEnd < sql.size() && StartsName(sql[tagEnd])) {
        while (tagEnd < sql.size() && ContinuesName(sql[tagEnd]) && sql[tagEnd] != '$') ++tagEnd;
    }
    if (tagEnd >= sql.size() || sql[tagEnd] != '$') return std::nullopt;
    const std::string_view tag = sql.substr(start, tagEnd - start + 1);
    const size_t close = sql.find(tag, tagEnd + 1);
    if (close == std::string_view::npos) Refuse("unterminated dollar-quoted text", start);
    return close + tag.size();
}

}  // namespace

std::optional<int> BracketParameterSql::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i) {
        if (SameNameIgnoringCase(names[i], name)) return static_cast<int>(i + 1);
    }
    return std::nullopt;
}

BracketParameterSql TranslateBracketParameters(std::string_view sql, ParameterStyle style) {
    const bool postgres = style == ParameterStyle::Postgres;
    const bool odbc = style == ParameterStyle::Odbc;
    const char marker = postgres ? '$' : '?';
    BracketParameterSql out;
    out.sql.reserve(sql.size());
    size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        const bool afterName = at > 0 && ContinuesName(sql[at - 1]);
        if (c == '\'' || c == '"' || (c == '`' && !postgres)) {
            const bool escapeString = postgres && c == '\'' && at > 0 &&
                                      (sql[at - 1] == 'E' || sql[at - 1] == 'e') &&
                                      !(at > 1 && ContinuesName(sql[at - 2]));
            const size_t end = EndOfQuoted(sql, at, c, escapeString);
            out.sql.append(sql.substr(at, end - at));
            at = end;
        } else if (postgres && c == '$' && !afterName) {
            if (at + 1 < sql.size() && sql[at + 1] >= '0' && sql[at + 1] <= '9') {
                Refuse("a $n parameter (parameters are written as [Name])", at);
            }
            const std::optional<size_t> end = EndOfDollarQuoted(sql, at);
            const size_t next = end ? *end : at + 1;
            out.sql.append(sql.substr(at, next - at));
            at = next;
        } else if (c == '-' && at + 1 < sql.size() && sql[at + 1] == '-') {
            const size_t lineEnd = sql.find('\n', at);
            const size_t end = lineEnd == std::string_view::npos ? sql.size() : lineEnd + 1;
            out.sql.append(sql.substr(at, end - at));
            at = end;
        } else if (c == '/' && at + 1 < sql.size() && sql[at + 1] == '*') {
            const size_t end = EndOfBlockComment(sql, at, postgres);
            out.sql.append(sql.substr(at, end - at));
            at = end;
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
            out.sql += ' ';
            if (odbc) out.markers.push_back({*index, out.sql.size()});
            out.sql += marker;
            if (!odbc) out.sql += std::to_string(*index);
            out.sql += ' ';
            at = close + 1;
        } else if (odbc && c == '?') {
            Refuse("a ? parameter (parameters are written as [Name])", at);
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
