#include "util/SplitString.h"

#include <stdexcept>

namespace ares {

int16_t Split_String(const std::string& text, std::string_view delimiter, SplitPieces& pieces) {
    if (delimiter.empty()) throw std::invalid_argument("Split_String: empty delimiter");

    // The text may be one of the entries this call overwrites; work on a copy then.
    std::string copy;
    std::string_view remaining = text;
    const auto* first = pieces.m_entries.data();
    if (&text >= first && &text < first + pieces.m_entries.size()) {
        copy = text;
        remaining = copy;
    }

    for (int i = 1; i <= pieces.m_highestWritten; ++i) pieces.m_entries[i].clear();
    pieces.m_highestWritten = 0;

    int count = 0;
    while (true) {
        const size_t at = remaining.find(delimiter);
        if (at == std::string_view::npos) {
            if (!remaining.empty()) {
                ++count;
                pieces.m_entries[count].assign(remaining);
            }
            break;
        }
        if (count == SplitPieces::kMaxDelimitedPieces) break;  // the rest is dropped
        ++count;
        const size_t pieceLength = at + delimiter.size();
        pieces.m_entries[count].assign(remaining.substr(0, pieceLength));
        remaining.remove_prefix(pieceLength);
    }
    pieces.m_highestWritten = count < SplitPieces::kLastIndex ? count : count - 1;
    return static_cast<int16_t>(count);
}

}  // namespace ares
