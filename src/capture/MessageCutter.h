#pragma once

#include <string>
#include <string_view>

#include "capture/AresMessage.h"

namespace ares {

// Which rule decides that the last piece of the text received so far is unfinished.
enum class FramingRule {
    Live,    // the last piece does not end with EOT
    Replay,  // the last piece is not a valid message (a finished piece of the wrong length
             // also waits until more text follows it)
};

// Cuts the received stream at EOT into pieces, each with its EOT, and keeps the unfinished
// rest for the text that follows. Every piece is handled, however many one read brings.
class MessageCutter {
public:
    // Appends text to what waits and calls handle(piece) for each finished piece in order;
    // a piece is a view, valid during the call. What stays waiting is set before the first
    // piece is handled, so a handler that throws leaves the cutter consistent (the pieces
    // after it are dropped with the failed step, as everything the step read).
    template <typename Handler>
    void Receive(FramingRule rule, std::string_view text, Handler&& handle) {
        m_pending.append(text);
        const size_t finished = FinishedLength(rule);
        if (finished == 0) return;
        std::string batch;
        batch.swap(m_pending);
        m_pending.assign(batch, finished, std::string::npos);
        const std::string_view pieces = std::string_view(batch).substr(0, finished);
        for (size_t at = 0; at < pieces.size();) {
            const size_t end = pieces.find(kTerminator, at) + 1;
            handle(pieces.substr(at, end - at));
            at = end;
        }
    }

    // The stream breaks off here (the log marks a gap in it): every piece still waiting is
    // handled, the unfinished rest as a last piece without its EOT, so that no text before the
    // break is ever joined to text after it. Nothing waits afterwards.
    template <typename Handler>
    void BreakOff(Handler&& handle) {
        std::string batch;
        batch.swap(m_pending);
        const std::string_view pieces(batch);
        for (size_t at = 0; at < pieces.size();) {
            const size_t terminator = pieces.find(kTerminator, at);
            const size_t end =
                terminator == std::string_view::npos ? pieces.size() : terminator + 1;
            handle(pieces.substr(at, end - at));
            at = end;
        }
    }

    // The text received since the last finished piece.
    const std::string& Pending() const { return m_pending; }
    void Clear() { m_pending.clear(); }

private:
    // How much of the pending text is finished pieces: up to the last EOT, less a last piece
    // that the replay's rule holds back.
    size_t FinishedLength(FramingRule rule) const;

    std::string m_pending;
};

}  // namespace ares
