#pragma once

#include <string_view>

namespace ares {

class DriveMap;

// True when the file named by the Windows path can be opened for reading. Never throws,
// never opens, creates or changes the file; a folder, a missing file, a name the drive map
// cannot place and a file the user may not read all answer false.
bool FileExists(const DriveMap& drives, std::string_view path);

}  // namespace ares
