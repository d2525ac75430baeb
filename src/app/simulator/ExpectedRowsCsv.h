#pragma once

#include <filesystem>
#include <string>

#include "app/simulator/ConsoleStream.h"

namespace ares::simulator {

// The expected rows of a stream as CSV: a header line naming the fields
//   message_type,Kind_of_time,time_type,Event_number_text,Heat_number_text,Position,
//   Lane_number_text,current_lap_text,Lane_time,kept
// then one line per lane message in order, every field double-quoted (quotes doubled) and
// untrimmed, lines ended by LF. "kept" is 1 for a row still in the results table at the end
// when times are stored all along, 0 for one a later start of its heat deleted.
std::string ExpectedRowsCsv(const ConsoleStream& stream);

// Writes ExpectedRowsCsv to a file; throws std::runtime_error naming it when it cannot.
void WriteExpectedRowsCsv(const std::filesystem::path& file, const ConsoleStream& stream);

}  // namespace ares::simulator
