#pragma once

#include <string>
#include <string_view>

#include "capture/AresMessage.h"
#include "util/SplitString.h"

namespace ares {

// Which rule decides that the last piece of the pending text is unfinished.
enum class FramingRule {
    Live,    // the last piece does not end with EOT
    Replay,  // IsValidMessage rejects the last piece (a finished piece of the wrong
             // length also waits until more text follows it)
};

bool IsUnfinished(FramingRule rule, const std::string& lastPiece);

// Appends received text to pending, cuts pending at EOT into pieces and leaves the unfinished
// last piece in pending; then calls handle(piece) for each finished piece in order. Pending
// is set before the first piece is handled, so a handler that throws leaves it consistent.
//
// Split_String stops after 1,000 delimited pieces and drops the rest; a long stall can
// deliver more than that in one read, so the text beyond the 1,000th terminator is cut
// again here instead of being lost.
template <typename Handler>
void FrameReceived(FramingRule rule, std::string& pending, std::string_view received,
                   SplitPieces& pieces, Handler&& handle) {
    pending.append(received);
    while (true) {
        int count = Split_String(pending, kTerminatorText, pieces);
        size_t consumed = 0;
        for (int i = 1; i <= count; ++i) consumed += pieces[i].size();
        if (count == SplitPieces::kMaxDelimitedPieces && consumed < pending.size()) {
            pending.erase(0, consumed);  // more to cut after this batch
            for (int i = 1; i <= count; ++i) handle(pieces[i]);
            continue;
        }
        if (count > 0 && IsUnfinished(rule, pieces[count])) {
            pending = pieces[count];
            --count;
        } else {
            pending.clear();
        }
        for (int i = 1; i <= count; ++i) handle(pieces[i]);
        return;
    }
}

}  // namespace ares
