#include "capture/MessageCutter.h"

namespace ares {

size_t MessageCutter::FinishedLength(FramingRule rule) const {
    const size_t lastEnd = m_pending.rfind(kTerminator);
    if (lastEnd == std::string::npos) return 0;
    const size_t finished = lastEnd + 1;
    if (rule == FramingRule::Live || finished < m_pending.size()) return finished;
    // The replay: the text ends with a finished piece; it waits unless it is a valid message.
    const size_t previousEnd =
        lastEnd == 0 ? std::string::npos : m_pending.rfind(kTerminator, lastEnd - 1);
    const size_t lastStart = previousEnd == std::string::npos ? 0 : previousEnd + 1;
    const std::string_view lastPiece = std::string_view(m_pending).substr(lastStart);
    return IsValidMessage(lastPiece) ? finished : lastStart;
}

}  // namespace ares
