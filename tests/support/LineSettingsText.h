#pragma once

#include <string_view>

#include "platform/LineSettings.h"

namespace ares::testing {

// Line settings as a test writes them, "9600,E,7,1". A text the parse refuses throws: the
// test itself is wrong.
inline LineSettings LineSettingsOf(std::string_view text) {
    return ParseLineSettings(text).Value();
}

}  // namespace ares::testing
