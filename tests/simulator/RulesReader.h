#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/AresMessage.h"

namespace ares::testing {

// The rows a capture must store for a stream, by the capture's rules, written out here apart
// from the capture's code and the simulator's so that either can be checked against it:
//   - at 7 data bits the eighth bit of every byte is cleared first;
//   - the stream is cut at EOT (kept in the piece), in whatever chunks it arrives; a piece is
//     read from its first SOH STX BS on (bytes before it are line noise), or whole when it has
//     none;
//   - what is read is a heading at 20 bytes, a lane message at 21, a keep-alive at 7 bytes
//     beginning SOH DC2 "9" DC4, nothing at any other length;
//   - the lane rule: after a heading the current heading is known; any other piece that is
//     none of the three makes it unknown until the next heading. A lane message while it is
//     known gives a row: the latest heading's message type, kind of time, time type, event,
//     heat and position with its own lane, lap and time, all untrimmed; while it is unknown
//     (before the first heading too), none;
//   - a heading whose kind of time is "S" deletes the rows already stored for its event and
//     heat, compared by numeric value (blanks dropped, the leading number, 0 if none).
class RulesReader {
public:
    explicit RulesReader(bool sevenBits = false) : m_sevenBits(sevenBits) {}

    void Read(std::string_view chunk) {
        for (char byte : chunk) {
            if (m_sevenBits) byte = static_cast<char>(byte & 0x7f);
            m_piece += byte;
            if (byte == '\x04') {
                ReadPiece(m_piece);
                m_piece.clear();
            }
        }
    }

    const std::vector<AresResult>& Rows() const { return m_rows; }
    const std::vector<bool>& Kept() const { return m_kept; }
    size_t KeepAlives() const { return m_keepAlives; }
    size_t Undecodable() const { return m_undecodable; }
    size_t LanesWithoutHeading() const { return m_lanesWithoutHeading; }
    // Bytes after the last EOT.
    const std::string& Unfinished() const { return m_piece; }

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
            m_known = true;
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
            if (!m_known) {
                ++m_lanesWithoutHeading;
                return;
            }
            m_current.laneText = field(5, 1);
            m_current.lapText = field(6, 2);
            m_current.laneTime = field(9, 12);
            m_rows.push_back(m_current);
            m_kept.push_back(true);
        } else if (message.size() == 7 && message.starts_with("\x01\x12\x39\x14")) {
            ++m_keepAlives;
        } else {
            ++m_undecodable;
            m_known = false;
        }
    }

    static std::pair<int, int> HeatOf(const AresResult& row) {
        return {NumericValue(row.eventText), NumericValue(row.heatText)};
    }

    bool m_sevenBits;
    std::string m_piece;
    bool m_known = false;
    AresResult m_current;
    std::vector<AresResult> m_rows;
    std::vector<bool> m_kept;
    size_t m_keepAlives = 0;
    size_t m_undecodable = 0;
    size_t m_lanesWithoutHeading = 0;
};

}  // namespace ares::testing
