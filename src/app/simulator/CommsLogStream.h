#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ares::simulator {

// The line a session writes into a log that already existed, before its data lines.
inline constexpr std::string_view kStartOfSessionLine = "<Start of Session>";
// The line a session writes where the port's device went away.
inline constexpr std::string_view kAdapterGoneLine = "<Console Adapter Gone>";

// The byte stream a console sent, rebuilt from a communications log: lines end at CR LF or
// at a lone CR (a lone LF belongs to the data - lane messages carry one), line ends are
// dropped so the data lines join up again, and "<Start of Session>" and "<Console Adapter
// Gone>" lines are left out since the console never sent them. A last line without a line
// end still counts.
std::string StreamFromCommsLog(std::string_view logText);

// Reads the log file and rebuilds its stream. Throws std::runtime_error naming the file
// when it cannot be read.
std::string ReadCommsLogStream(const std::filesystem::path& log);

}  // namespace ares::simulator
