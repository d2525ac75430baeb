#include "store/OdbcConnectionString.h"

#include <algorithm>
#include <array>

#include "store/SqlNames.h"
#include "store/StoreError.h"

namespace ares {
namespace {

constexpr std::array<std::string_view, 3> kDataSourceKeys{"DSN", "DRIVER", "FILEDSN"};

// Whether a key names a password: PWD, or any key with PASSWORD in its name (PASSWORD,
// SSLPASSWORD, whatever a driver calls it), in any case.
bool NamesPassword(std::string_view key) {
    if (SameNameIgnoringCase(key, "PWD")) return true;
    constexpr std::string_view kPassword = "password";
    for (size_t at = 0; at + kPassword.size() <= key.size(); ++at) {
        if (SameNameIgnoringCase(key.substr(at, kPassword.size()), kPassword)) return true;
    }
    return false;
}

// psqlODBC hands the value of pqopt to libpq as it is: "key=value key='value'" pairs. Whether
// one of them is a password with a value.
bool LibpqOptionsHoldAPassword(std::string_view options) {
    size_t at = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (at < options.size()) {
        while (at < options.size() && blank(options[at])) ++at;
        const size_t keyStart = at;
        while (at < options.size() && options[at] != '=' && !blank(options[at])) ++at;
        const std::string_view key = options.substr(keyStart, at - keyStart);
        while (at < options.size() && blank(options[at])) ++at;
        if (at >= options.size() || options[at] != '=') return false;  // libpq refuses it
        ++at;
        while (at < options.size() && blank(options[at])) ++at;
        std::string value;
        if (at < options.size() && options[at] == '\'') {
            for (++at; at < options.size() && options[at] != '\''; ++at) {
                if (options[at] == '\\' && at + 1 < options.size()) ++at;
                value += options[at];
            }
            ++at;
        } else {
            for (; at < options.size() && !blank(options[at]); ++at) {
                if (options[at] == '\\' && at + 1 < options.size()) ++at;
                value += options[at];
            }
        }
        if (NamesPassword(key) && !value.empty()) return true;
    }
    return false;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool IsOneOf(std::string_view key, const auto& keys) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](std::string_view k) { return SameNameIgnoringCase(key, k); });
}

[[noreturn]] void Refuse(std::string_view what, const std::string& why) {
    std::string text(what);
    throw StoreError(text.append(": it is not an ODBC connection string: ").append(why));
}

// A value written in braces from text[at] = '{'; `at` moves past the closing brace.
std::string BracedValue(std::string_view text, size_t& at, std::string_view what) {
    std::string value;
    for (size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] != '}') {
            value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '}') {
            value += '}';
            ++i;
        } else {
            at = i + 1;
            return value;
        }
    }
    Refuse(what, "a value in braces is never closed");
}

}  // namespace

std::vector<OdbcAttribute> ParseOdbcConnectionString(std::string_view text, std::string_view what) {
    std::vector<OdbcAttribute> attributes;
    size_t at = 0;
    while (at < text.size()) {
        const size_t equals = text.find('=', at);
        const size_t semicolon = text.find(';', at);
        if (equals == std::string_view::npos || semicolon < equals) {
            const std::string_view rest = Trimmed(text.substr(
                at, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - at));
            if (!rest.empty()) Refuse(what, "\"" + std::string(rest) + "\" has no '='");
            if (semicolon == std::string_view::npos) break;
            at = semicolon + 1;
            continue;
        }
        OdbcAttribute attribute;
        attribute.key = Trimmed(text.substr(at, equals - at));
        if (attribute.key.empty()) Refuse(what, "an attribute has no key before its '='");
        at = equals + 1;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at < text.size() && text[at] == '{') {
            attribute.value = BracedValue(text, at, what);
            const size_t end = text.find(';', at);
            if (!Trimmed(text.substr(
                             at, end == std::string_view::npos ? std::string_view::npos : end - at))
                     .empty()) {
                Refuse(what, "text follows the braces of " + attribute.key);
            }
            at = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            const size_t end = text.find(';', at);
            attribute.value = Trimmed(
                text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            at = end == std::string_view::npos ? text.size() : end + 1;
        }
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

bool BeginsAsOdbcConnectionString(std::string_view text) {
    const std::string_view trimmed = Trimmed(text);
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view key = Trimmed(trimmed.substr(0, equals));
    return key.find_first_of(" \t;{}") == std::string_view::npos && IsOneOf(key, kDataSourceKeys);
}

void CheckOdbcConnectionString(std::string_view text, std::string_view what) {
    const std::vector<OdbcAttribute> attributes = ParseOdbcConnectionString(text, what);
    bool namesSource = false;
    for (const OdbcAttribute& attribute : attributes) {
        const bool password = (NamesPassword(attribute.key) && !attribute.value.empty()) ||
                              (SameNameIgnoringCase(attribute.key, "pqopt") &&
                               LibpqOptionsHoldAPassword(attribute.value));
        if (password) {
            throw StoreError(std::string(what) +
                             ": it holds a password. The password is never kept in the "
                             "connection file: keep it in the data source's settings of the ODBC "
                             "manager, in PostgreSQL's password file (PGPASSFILE or ~/.pgpass), "
                             "or let the server authenticate the user");
        }
        namesSource = namesSource || IsOneOf(attribute.key, kDataSourceKeys);
    }
    if (!namesSource) Refuse(what, "it names no data source (DSN=, DRIVER= or FILEDSN=)");
}

std::string AccessConnectionString(std::string_view windowsPath) {
    std::string braced;
    for (const char c : windowsPath) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return "Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ={" + braced + "}";
}

}  // namespace ares
