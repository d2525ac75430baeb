#include "app/simulator/CommsLogStream.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ares::simulator {

std::string StreamFromCommsLog(std::string_view logText) {
    std::string stream;
    size_t start = 0;
    while (start < logText.size()) {
        const size_t end = logText.find('\r', start);
        const std::string_view line =
            logText.substr(start, end == std::string_view::npos ? end : end - start);
        if (line != kStartOfSessionLine && line != kAdapterGoneLine) stream.append(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
        if (start < logText.size() && logText[start] == '\n') ++start;
    }
    return stream;
}

std::string ReadCommsLogStream(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read the communications log " + log.string() + ": " +
                                 std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Cannot read the communications log " + log.string());
    return StreamFromCommsLog(text.str());
}

}  // namespace ares::simulator
