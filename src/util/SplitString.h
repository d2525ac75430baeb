#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ares {

// The result array of Split_String: text entries at indexes 0 to 1001. Index 0 is never
// written; a call leaves its pieces at 1..count and empty text at count+1..1000; index 1001
// is written only by a call that yields 1,001 pieces and is never cleared.
class SplitPieces {
public:
    static constexpr int kLastIndex = 1001;
    static constexpr int kMaxDelimitedPieces = 1000;

    // Throws std::out_of_range outside 0..1001.
    const std::string& operator[](int index) const { return m_entries.at(index); }

private:
    friend int16_t Split_String(const std::string& text, std::string_view delimiter,
                                SplitPieces& pieces);

    std::array<std::string, kLastIndex + 1> m_entries;
    // Highest index in 1..1000 that may hold text; entries above it are known empty, so a
    // call clears only what an earlier call wrote.
    int m_highestWritten = 0;
};

// Cuts text at every occurrence of delimiter (compared byte for byte) into pieces, each
// ending with its delimiter except possibly the last, and returns how many it stored
// (0 to 1001). Cutting stops after 1,000 delimited pieces: the rest of the text is dropped.
// Throws std::invalid_argument for an empty delimiter.
int16_t Split_String(const std::string& text, std::string_view delimiter, SplitPieces& pieces);

}  // namespace ares
