#include "platform/FileExists.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/DriveMap.h"

namespace ares {

bool FileExists(const DriveMap& drives, std::string_view path) {
    try {
        const auto host = drives.Resolve(path);
        if (!host) return false;
            // Asked of the file system without opening the file: the file may be the results
            // database this process has open, and closing any descriptor of it would release
            // the engine's locks on it (POSIX record locks belong to the process and the file,
            // not to the descriptor). The other program's last connection would then take the
            // database for unused, checkpoint it and delete the journal the capture still writes.
#ifdef _WIN32
        // Windows locks belong to handles, but the attributes are enough here too.
        const DWORD attributes = ::GetFileAttributesW(host->wstring().c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
        struct stat info {};
        if (::stat(host->c_str(), &info) != 0) return false;
        // A socket cannot be opened at all; a folder is not a file.
        if (S_ISDIR(info.st_mode) || S_ISSOCK(info.st_mode)) return false;
        return ::faccessat(AT_FDCWD, host->c_str(), R_OK, AT_EACCESS) == 0;
#endif
    } catch (...) {
        return false;
    }
}

}  // namespace ares
