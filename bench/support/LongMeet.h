#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/simulator/MeetGenerator.h"

namespace ares::bench {

// The seed of every meet the benchmarks play, so that runs compare like with like.
inline constexpr uint32_t kMeetSeed = 8;

// What a meet is sized by.
enum class MeetCount {
    Messages,      // messages of every kind: headings, lane messages, keep-alives
    LaneMessages,  // lane messages alone, each one row to store
};

// The generated meet with the fewest events that holds at least `count` of `what`. Throws
// std::runtime_error when even 999 events hold fewer.
simulator::Meet MeetWith(size_t count, MeetCount what);

// The meet of the benchmarks' seed with the most events, 999: some 60,000 rows.
simulator::Meet LongestMeet();

// Messages of any kind in the stream: every message ends with EOT.
size_t CountMessages(std::string_view stream);

// Writes the stream as a communications log, one data line of chunk bytes per poll as a
// live session at 9600 baud writes it (about 480 bytes per 500 ms), each ended by CR LF.
void WriteCommsLog(const std::filesystem::path& file, std::string_view stream, size_t chunk);

}  // namespace ares::bench
