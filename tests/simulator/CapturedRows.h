#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/MessageCutter.h"

namespace ares::testing {

// Frames received chunks and decodes them with the capture's own framing and decoder, keeping
// the row each lane message would store: the latest heading's fields with the lane's own.
// For clean streams only: it cuts pieces by length alone, as the decoder did before it learnt
// to skip line noise (RulesReader holds the rules for noisy ones).
class CapturedRows {
public:
    explicit CapturedRows(FramingRule rule = FramingRule::Live) : m_rule(rule) {}

    void Receive(std::string_view chunk) {
        m_cutter.Receive(m_rule, chunk, [this](std::string_view piece) {
            switch (KindOfMessage(piece)) {
                case MessageKind::Heading:
                    DecodeHeading(piece, m_current);
                    break;
                case MessageKind::Lane:
                    DecodeLane(piece, m_current);
                    m_rows.push_back(m_current);
                    break;
                default:  // keep-alives and anything else the decoder does not store
                    m_skipped.emplace_back(piece);
                    break;
            }
        });
    }

    const std::vector<AresResult>& Rows() const { return m_rows; }
    const std::vector<std::string>& Skipped() const { return m_skipped; }
    const std::string& Pending() const { return m_cutter.Pending(); }

private:
    FramingRule m_rule;
    MessageCutter m_cutter;
    AresResult m_current;
    std::vector<AresResult> m_rows;
    std::vector<std::string> m_skipped;
};

}  // namespace ares::testing
