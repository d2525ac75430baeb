#pragma once

#include <string_view>

namespace ares {

class DriveMap;

// True when the file named by the Windows path can be opened for reading. Never throws,
// never creates or changes the file; a folder, a missing file, a name the drive map cannot
// place and a refused open all answer false.
bool File_Exists(const DriveMap& drives, std::string_view path);

}  // namespace ares
