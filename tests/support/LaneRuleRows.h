#pragma once

#include <vector>

#include "app/simulator/ConsoleStream.h"
#include "capture/AresMessage.h"

namespace ares::testing {

// The rows a simulated meet leaves when a lane message is stored only while its heading is
// known: from a heading on, until a piece that is no message (a damaged message, the 22-byte
// time of day), and never before the first heading. Worked out from the stream's messages,
// not from its bytes.
//
// The simulator pairs a lane message after a spoiled heading with the heading before and
// lists its row; such rows are left out here. Once the simulator leaves them out itself (it
// then lists fewer rows than it sends lane messages), its own rows are taken as they are.
namespace lanerule {

// For each lane message of the stream, in order: whether its heading is known when it comes.
inline std::vector<bool> LanesFiled(const simulator::ConsoleStream& stream) {
    using Kind = simulator::ConsoleMessage::Kind;
    std::vector<bool> filed;
    bool headingKnown = false;
    for (const simulator::ConsoleMessage& message : stream.Messages()) {
        switch (message.kind) {
            case Kind::Heading:
                headingKnown = true;
                break;
            case Kind::Lane:
                filed.push_back(headingKnown);
                break;
            case Kind::Damaged:
            case Kind::SignedTimeOfDay:
                headingKnown = false;
                break;
            case Kind::KeepAlive:
            case Kind::LineNoise:  // set aside in front of the message it joins
                break;
        }
    }
    return filed;
}

// The stream's rows that the rule files, those left after heat clears only with `kept`.
inline std::vector<AresResult> Rows(const simulator::ConsoleStream& stream, bool kept) {
    const std::vector<bool> filed = LanesFiled(stream);
    const std::vector<AresResult>& all = stream.ExpectedRows();
    if (filed.size() != all.size()) return kept ? stream.RowsKept() : all;
    std::vector<AresResult> rows;
    for (size_t row = 0; row < all.size(); ++row) {
        if (filed[row] && (!kept || stream.IsKept(row))) rows.push_back(all[row]);
    }
    return rows;
}

}  // namespace lanerule

// Every row stored, as a replay stores them (no heat clears).
inline std::vector<AresResult> RowsFiledUnderTheLaneRule(const simulator::ConsoleStream& stream) {
    return lanerule::Rows(stream, false);
}

// The rows left when times are stored all along: heats swum or sent again cleared.
inline std::vector<AresResult> RowsKeptUnderTheLaneRule(const simulator::ConsoleStream& stream) {
    return lanerule::Rows(stream, true);
}

}  // namespace ares::testing
