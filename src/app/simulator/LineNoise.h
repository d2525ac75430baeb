#pragma once

namespace ares::simulator {

// What the line between the console and the desk adds to the console's messages.
enum class LineNoise {
    None,
    // As real lines: a few stray bytes a day (NUL, DEL, BEL, "x") at the start or the end of
    // the stream, between keep-alives or in front of a heading, and now and then a 22-byte
    // lane message with a signed time of day in place of a split's lane message.
    Realistic,
    // Far more than real lines, for tests of the capture: stray bytes in front of one message
    // in twelve (between a heading and its lane message too), a heading in forty damaged
    // (a byte lost, or cut short), a 22-byte time of day after a third of the starts.
    Harsh,
};

}  // namespace ares::simulator
