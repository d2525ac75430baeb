#include "util/FileExists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DriveMap.h"

namespace ares {

bool File_Exists(const DriveMap& drives, std::string_view path) {
    try {
        const auto host = drives.Resolve(path);
        if (!host) return false;
        // O_NONBLOCK keeps a FIFO or a device from holding the caller up.
        const int fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat info {};
        const bool isFile = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
        const bool closed = ::close(fd) == 0;
        return isFile && closed;
    } catch (...) {
        return false;
    }
}

}  // namespace ares
