#include "app/simulator/Simulator.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/simulator/ComPortLink.h"
#include "app/simulator/CommsLogStream.h"
#include "app/simulator/ConsoleMessages.h"
#include "app/simulator/ExpectedRowsCsv.h"
#include "app/simulator/LineParity.h"
#include "app/simulator/MeetGenerator.h"
#include "app/simulator/PacedWriter.h"
#include "platform/ComPortName.h"
#include "platform/DriveMap.h"
#include "platform/LineSettings.h"
#include "platform/PseudoTerminal.h"
#include "platform/SerialOutputPort.h"

namespace ares::simulator {
namespace {

using Clock = std::chrono::steady_clock;
using StopQuestion = std::function<bool()>;

constexpr auto kKeepAliveInterval = std::chrono::seconds(1);
constexpr auto kReaderPatience = std::chrono::seconds(5);
constexpr auto kReaderCheck = std::chrono::milliseconds(100);
constexpr int kDefaultEvents = 6;

struct Played {
    std::string bytes;  // as the line sends them
    std::vector<LineGap> gaps;
    std::string what;  // for the summary
};

Played Source(const SimulatorOptions& options) {
    if (options.log) {
        return {OnTheLine(ReadCommsLogStream(*options.log), options.line),
                {},
                "from the log " + options.log->string()};
    }
    const Meet meet =
        GenerateMeet({options.seed, options.events.value_or(kDefaultEvents), options.noise});
    if (options.expect) WriteExpectedRowsCsv(*options.expect, meet.stream);
    std::ostringstream what;
    what << "(" << meet.events << " events, " << meet.heats << " heats, " << meet.heatsSwumAgain
         << " swum again, " << meet.heatsSentAgain << " sent again, "
         << meet.stream.ExpectedRows().size() << " rows to store"
         << (options.noise == LineNoise::Realistic ? ", line noise"
             : options.noise == LineNoise::Harsh   ? ", harsh line noise"
                                                   : "")
         << ")";
    return {OnTheLine(meet.stream.Bytes(), options.line), meet.stream.Gaps(), what.str()};
}

// How the port itself is set: a parity bit the simulator puts into the eighth bit goes out as
// an eighth data bit, which makes the same frame on the wire; any other line is the port's
// own to make.
LineSettings PortSettings(const LineSettings& line) {
    if (!ParityInEighthBit(line)) return line;
    LineSettings port = line;
    port.parity = Parity::None;
    port.dataBits = 8;
    return port;
}

// COM port `port` of the drive map, opened to write the console's line onto; its name in
// `name` for the messages.
SerialOutputPort OpenPortForWriting(int port, const LineSettings& line, std::string& name) {
    const DriveMap drives(DriveMap::DataHomeFromEnvironment());
    const std::filesystem::path device = drives.ComPortDevice(port).value();
    name = ComPortName(port) + " (" + device.string() + ")";
    return SerialOutputPort(device, PortSettings(line), name);
}

// Sends a keep-alive every second until asked to stop, as a console does between races.
void KeepLineUp(int fd, const LineSettings& line, const StopQuestion& stopRequested,
                const std::string& name) {
    const std::string keepAlive = OnTheLine(KeepAlive(), line);
    auto next = Clock::now() + kKeepAliveInterval;
    while (WaitUntil(next, stopRequested)) {
        if (WritePaced(fd, keepAlive, Pacing{0, 1}, stopRequested, name).stopped) return;
        next += kKeepAliveInterval;
    }
}

// Waits until a reader has taken everything, or has taken nothing for a while; returns the
// bytes still unread. A reader's line may show empty for a moment while the kernel moves
// the next lump across, so empty counts only when seen twice.
int WaitForReader(const PseudoTerminal& line, const StopQuestion& stopRequested) {
    int unread = line.UnreadBytes();
    auto lastProgress = Clock::now();
    bool seenEmpty = false;
    while (WaitUntil(Clock::now() + kReaderCheck, stopRequested)) {
        const int now = line.UnreadBytes();
        if (now == 0 && seenEmpty) return 0;
        seenEmpty = now == 0;
        if (now < unread) lastProgress = Clock::now();
        unread = now;
        if (Clock::now() - lastProgress > kReaderPatience) return unread;
    }
    return line.UnreadBytes();
}

}  // namespace

int RunSimulator(const SimulatorOptions& options, std::ostream& out, std::ostream& err,
                 const StopQuestion& stopRequested) {
    const Played played = Source(options);
    const Pacing pacing{options.speed, options.seed, LineBytesPerSecond(options.line.baud)};
    const auto started = Clock::now();

    std::string destination;
    WriteResult result;
    int unread = 0;
    if (options.port) {
        const SerialOutputPort port = OpenPortForWriting(*options.port, options.line, destination);
        result =
            WritePaced(port.Fd(), played.bytes, pacing, stopRequested, destination, played.gaps);
        if (!result.stopped) {
            port.Drain();  // let the line finish before the port closes
            if (options.keepOpen) KeepLineUp(port.Fd(), options.line, stopRequested, destination);
        }
    } else {
        PseudoTerminal line;
        destination = line.SlavePath();
        std::optional<DriveMap> drives;
        std::optional<ComPortLink> link;
        if (options.link) {
            drives.emplace(DriveMap::DataHomeFromEnvironment());
            link.emplace(*drives, *options.link, line.SlavePath());
            destination += " (COM" + std::to_string(*options.link) + ")";
        }
        out << line.SlavePath() << '\n' << std::flush;
        if (!line.WaitForReader(stopRequested)) {
            result.stopped = true;
        } else {
            result = WritePaced(line.Master(), played.bytes, pacing, stopRequested, destination,
                                played.gaps);
        }
        if (!result.stopped) {
            if (options.keepOpen) {
                KeepLineUp(line.Master(), options.line, stopRequested, destination);
            } else {
                unread = WaitForReader(line, stopRequested);
            }
        }
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
    err << "simulate: sent " << result.written << " of " << played.bytes.size() << " bytes "
        << played.what << " to " << destination << " at " << options.line.Text() << " in "
        << elapsed << " s";
    if (result.stopped || stopRequested()) err << "; stopped by a signal";
    if (unread > 0) err << "; " << unread << " or more bytes were not read";
    err << '\n';
    return 0;
}

}  // namespace ares::simulator
