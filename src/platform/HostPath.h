#pragma once

#include <filesystem>
#include <string>

namespace ares {

// The Windows path under which the program reaches a file of this host: drive z: is the host
// root, so /srv/meet/results.db becomes z:\srv\meet\results.db. A relative path is taken
// against the current folder first. Throws std::runtime_error for a path with a backslash in
// a name, which the Windows side would read as a folder separator.
std::string WindowsPathForHost(const std::filesystem::path& hostPath);

}  // namespace ares
