#include "capture/Framing.h"

namespace ares {

bool IsUnfinished(FramingRule rule, const std::string& lastPiece) {
    if (rule == FramingRule::Live) return lastPiece.empty() || lastPiece.back() != kTerminator;
    return !IsValidMessage(lastPiece);
}

}  // namespace ares
