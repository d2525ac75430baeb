#include "boardserver/BoardFrame.h"

#include <stdexcept>

namespace ares {

std::string BoardFrame(std::string_view text) {
    if (text.size() > kMaxBoardFrame) throw std::runtime_error("a board is too long for a frame");
    const auto size = static_cast<uint32_t>(text.size());
    std::string frame;
    frame.reserve(4 + text.size());
    for (const int shift : {24, 16, 8, 0}) frame += static_cast<char>((size >> shift) & 0xff);
    frame.append(text);
    return frame;
}

void BoardFrameReader::Add(std::string_view bytes) {
    m_pending.append(bytes);
}

std::optional<std::string> BoardFrameReader::Next() {
    if (m_pending.size() < 4) return std::nullopt;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(m_pending[i]);
    if (size > kMaxBoardFrame) {
        throw std::runtime_error("a frame of " + std::to_string(size) + " bytes is not a board");
    }
    if (m_pending.size() < 4 + size) return std::nullopt;
    std::string text = m_pending.substr(4, size);
    m_pending.erase(0, 4 + size);
    return text;
}

}  // namespace ares
