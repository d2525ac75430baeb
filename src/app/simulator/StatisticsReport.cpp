#include "app/simulator/StatisticsReport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/simulator/CommsLogStream.h"
#include "app/simulator/MeetGenerator.h"
#include "app/simulator/StreamStatistics.h"

namespace ares::simulator {
namespace {

constexpr int kDefaultMeets = 10;
constexpr int kDefaultEvents = 6;

std::string StreamOfFile(const std::filesystem::path& file, const LineSettings& line) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + file.string() + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("Cannot read " + file.string());
    std::string stream = text.str();
    if (stream.find('\r') != std::string::npos) stream = StreamFromCommsLog(stream);
    if (line.dataBits == 7) {
        for (char& byte : stream) byte = static_cast<char>(byte & 0x7f);
    }
    return stream;
}

const char* NoiseName(LineNoise noise) {
    switch (noise) {
        case LineNoise::None:
            return "";
        case LineNoise::Realistic:
            return ", noise";
        case LineNoise::Harsh:
            return ", harsh noise";
    }
    return "";
}

}  // namespace

void PrintStatistics(const SimulatorOptions& options, std::ostream& out) {
    std::vector<std::string> names;
    std::vector<std::vector<StatisticsRow>> columns;
    if (options.statsFiles.empty() || options.meets) {
        const int meets = options.meets.value_or(kDefaultMeets);
        const int events = options.events.value_or(kDefaultEvents);
        StreamStatistics simulated;
        for (int i = 0; i < meets; ++i) {
            const uint32_t seed = options.seed + static_cast<uint32_t>(i);
            simulated.Read(GenerateMeet({seed, events, options.noise}).stream.Bytes());
        }
        names.push_back("simulated (" + std::to_string(meets) + " x " + std::to_string(events) +
                        " events" + NoiseName(options.noise) + ")");
        columns.push_back(simulated.Rows());
    }
    for (const std::filesystem::path& file : options.statsFiles) {
        StreamStatistics read;
        read.Read(StreamOfFile(file, options.line));
        names.push_back(file.filename().string());
        columns.push_back(read.Rows());
    }
    out << StatisticsTable(names, columns);
}

}  // namespace ares::simulator
