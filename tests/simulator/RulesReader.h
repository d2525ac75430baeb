#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/AresMessage.h"

namespace ares::testing {

// The rows a capture must store for a stream, by the capture's rules, written out here apart
// from the capture's code and the simulator's so that either can be checked against it:
//   - the stream is cut at EOT (kept in the piece); a piece is read from its first SOH STX BS
//     on (bytes before it are line noise), or whole when it has none;
//   - what is read is a heading at 20 bytes, a lane message at 21, nothing at any other length;
//   - every lane message gives a row: the latest heading's message type, kind of time, time
//     type, event, heat and position with its own lane, lap and time, all untrimmed;
//   - a heading whose kind of time is "S" deletes the rows already stored for its event and
//     heat, compared by numeric value (blanks dropped, the leading number, 0 if none);
//   - at 7 data bits the eighth bit of every byte is cleared first.
class RulesReader {
public:
    explicit RulesReader(bool sevenBits = false) : m_sevenBits(sevenBits) {}

    void Read(std::string_view stream) {
        std::string piece;
        for (char byte : stream) {
            if (m_sevenBits) byte = static_cast<char>(byte & 0x7f);
            piece += byte;
            if (byte == '\x04') {
                ReadPiece(piece);
                piece.clear();
            }
        }
    }

    const std::vector<AresResult>& Rows() const { return m_rows; }
    const std::vector<bool>& Kept() const { return m_kept; }

    static int NumericValue(std::string_view text) {
        int value = 0;
        bool digits = false;
        for (char c : text) {
            if (c == ' ') continue;
            if (c < '0' || c > '9') break;
            value = value * 10 + (c - '0');
            digits = true;
        }
        return digits ? value : 0;
    }

private:
    void ReadPiece(std::string_view piece) {
        const size_t start = piece.find(std::string_view("\x01\x02\x08", 3));
        const std::string_view message =
            start == std::string_view::npos ? piece : piece.substr(start);
        const auto field = [&](size_t position, size_t length) {
            return std::string(message.substr(position - 1, length));
        };
        if (message.size() == 20) {
            m_current.messageType = field(4, 1);
            m_current.kindOfTime = field(5, 1);
            m_current.timeType = field(6, 1);
            m_current.eventText = field(11, 3);
            m_current.heatText = field(14, 2);
            m_current.position = field(18, 2);
            if (m_current.kindOfTime == "S") {
                const auto heat = HeatOf(m_current);
                for (size_t i = 0; i < m_rows.size(); ++i) {
                    if (HeatOf(m_rows[i]) == heat) m_kept[i] = false;
                }
            }
        } else if (message.size() == 21) {
            m_current.laneText = field(5, 1);
            m_current.lapText = field(6, 2);
            m_current.laneTime = field(9, 12);
            m_rows.push_back(m_current);
            m_kept.push_back(true);
        }
    }

    static std::pair<int, int> HeatOf(const AresResult& row) {
        return {NumericValue(row.eventText), NumericValue(row.heatText)};
    }

    bool m_sevenBits;
    AresResult m_current;
    std::vector<AresResult> m_rows;
    std::vector<bool> m_kept;
};

}  // namespace ares::testing
