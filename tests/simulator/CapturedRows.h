#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/Framing.h"

namespace ares::testing {

// Frames received chunks and decodes them with the capture's own framing and decoder, keeping
// the row each lane message would store: the latest heading's fields with the lane's own.
// For clean streams only: it cuts pieces by length alone, as the decoder did before it learnt
// to skip line noise (RulesReader holds the rules for noisy ones).
class CapturedRows {
public:
    explicit CapturedRows(FramingRule rule = FramingRule::Live) : m_rule(rule) {}

    void Receive(std::string_view chunk) {
        FrameReceived(m_rule, m_pending, chunk, m_pieces, [this](const std::string& piece) {
            switch (KindOfMessage(piece)) {
                case MessageKind::Heading:
                    DecodeHeading(piece, m_current);
                    break;
                case MessageKind::Lane:
                    DecodeLane(piece, m_current);
                    m_rows.push_back(m_current);
                    break;
                default:  // keep-alives and anything else the decoder does not store
                    m_skipped.push_back(piece);
                    break;
            }
        });
    }

    const std::vector<AresResult>& Rows() const { return m_rows; }
    const std::vector<std::string>& Skipped() const { return m_skipped; }
    const std::string& Pending() const { return m_pending; }

private:
    FramingRule m_rule;
    std::string m_pending;
    SplitPieces m_pieces;
    AresResult m_current;
    std::vector<AresResult> m_rows;
    std::vector<std::string> m_skipped;
};

}  // namespace ares::testing
