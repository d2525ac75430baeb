#include "capture/Framing.h"

namespace ares {

bool Is_Unfinished(FramingRule rule, const std::string& lastPiece) {
    if (rule == FramingRule::Live) return lastPiece.empty() || lastPiece.back() != kTerminator;
    return !Message_Is_Valid(lastPiece);
}

}  // namespace ares
