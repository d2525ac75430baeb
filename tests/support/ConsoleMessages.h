#pragma once

#include <cassert>
#include <string>

namespace ares::testing {

// Small console messages for core tests, laid out as the ARES console sends them.
// Heading (20): SOH STX BS, type, kind of time, time type, lanes mask (2), lap count (2),
//               event (3), heat (2), two blanks, position (2), EOT.
inline std::string Heading(const std::string& kind, const std::string& event3,
                           const std::string& heat2, const std::string& position2 = " 1",
                           const std::string& type = "1", const std::string& timeType = "T") {
    std::string m = std::string("\x01\x02\x08", 3) + type + kind + timeType +
                    std::string("\xff\x03\x00\x01", 4) + event3 + heat2 + "  " + position2 + "\x04";
    assert(m.size() == 20);
    return m;
}

// Lane (21): SOH STX BS LF, lane, current lap (2), STX, time (11) and flag (1), EOT.
inline std::string Lane(const std::string& lane1, const std::string& lap2,
                        const std::string& time12) {
    std::string m = std::string("\x01\x02\x08\n", 4) + lane1 + lap2 + "\x02" + time12 + "\x04";
    assert(m.size() == 21);
    return m;
}

}  // namespace ares::testing
