#pragma once

#include <string>
#include <string_view>

#include "platform/LineSettings.h"

namespace ares::simulator {

// Some consoles send 7 data bits and a parity bit (9600,E,7,1). Such a frame is as long as an
// 8-bit one without parity, and a reader at 8 data bits finds the parity bit in the eighth bit
// of every byte. A pseudo-terminal carries bytes only, so the simulator writes them that way.

// Whether `line` carries its parity in the eighth bit: 7 data bits with even, odd, mark or
// space parity.
bool ParityInEighthBit(const LineSettings& line);

// The byte's low seven bits with the parity bit of `parity` as the eighth: set for even parity
// when the seven bits hold an odd number of ones, for odd parity when even, always for mark,
// never for space and none.
char WithParityBit(char byte, Parity parity);

// The bytes as the line sends them: each with its parity bit when ParityInEighthBit(line),
// unchanged otherwise.
std::string OnTheLine(std::string_view bytes, const LineSettings& line);

}  // namespace ares::simulator
