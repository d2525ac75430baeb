#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ares {

// How boards travel from the capture to the board's process: each one a frame of four bytes
// giving the length of its text (big-endian), then the text (BoardJson). The framing knows
// nothing of the fields, so a field added to the board changes nothing here.
constexpr size_t kMaxBoardFrame = 64 * 1024;

// The frame that carries `text` (at most kMaxBoardFrame bytes).
std::string BoardFrame(std::string_view text);

// Cuts the bytes read from the capture into frames' texts.
class BoardFrameReader {
public:
    void Add(std::string_view bytes);
    // The next whole frame's text, or nothing until more bytes come. Throws std::runtime_error
    // for a frame longer than kMaxBoardFrame: the stream cannot be trusted after it.
    std::optional<std::string> Next();

private:
    std::string m_pending;
};

}  // namespace ares
