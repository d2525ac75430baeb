#pragma once

#include <filesystem>
#include <string>

namespace ares {

class DriveMap;

// The Windows path under which the program reaches a file of this host: drive z: is the host
// root as the first run lays it out, so /srv/meet/results.db becomes z:\srv\meet\results.db.
// A relative path is taken against the current folder first. Throws std::runtime_error for a
// path with a backslash in a name, which the Windows side would read as a folder separator.
std::string WindowsPathForHost(const std::filesystem::path& hostPath);

// The same name when drive z: of this map leads to the host root, else the name that reaches
// the file whatever the drives hold (\\?\unix\srv\meet\results.db): a path the program is
// handed on this host always reaches its file.
std::string WindowsPathForHost(const DriveMap& drives, const std::filesystem::path& hostPath);

}  // namespace ares
