#include "dialogs/Wildcard.h"

#include <cctype>

namespace ares {
namespace {

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// Greedy matching that goes back to the last "*" on a mismatch: linear in practice and never
// recursive, whatever the pattern.
bool MatchesOne(std::string_view name, std::string_view pattern) {
    size_t n = 0;
    size_t p = 0;
    size_t starAt = std::string_view::npos;
    size_t nameAtStar = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            nameAtStar = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++nameAtStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    while (true) {
        const size_t cut = pattern.find(';');
        const std::string_view one = Trimmed(pattern.substr(0, cut));
        if (!one.empty()) {
            if (MatchesOne(name, one)) return true;
            if (one.ends_with(".*") && name.find('.') == std::string_view::npos &&
                MatchesOne(name, one.substr(0, one.size() - 2))) {
                return true;
            }
        }
        if (cut == std::string_view::npos) return false;
        pattern.remove_prefix(cut + 1);
    }
}

}  // namespace ares
