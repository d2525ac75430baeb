#include "app/simulator/SimulatorOptions.h"

#include <charconv>
#include <cmath>

namespace ares::simulator {

const char* const kSimulateUsage =
    "usage: ares-capture-cli simulate (--port N | --pty [--link N]) [--speed X] [--seed K]\n"
    "                                 [--events E | --log FILE] [--expect FILE] [--keep-open]\n"
    "\n"
    "Plays a swimming meet as an ARES timing console sends it.\n"
    "\n"
    "  --port N      write to COM port N (its device in the drive map)\n"
    "  --pty         make a pseudo-terminal and write to it; its device path is printed as\n"
    "                the first line on standard output. Writing starts at once: the line\n"
    "                holds a few KiB until a reader opens it, then waits for the reader.\n"
    "  --link N      with --pty: also make the pseudo-terminal COM port N for the meet\n"
    "  --speed X     X times the 960 bytes/s of a 9600,N,8,1 line (default 1); 0 = no pause\n"
    "  --seed K      the meet and the chunking (0 to 4294967295, default 1)\n"
    "  --events E    events in the meet, 1 to 999 (default 6)\n"
    "  --log FILE    play the stream saved in a communications log instead of a meet\n"
    "  --expect FILE write the rows a capture of the meet must store, as CSV\n"
    "  --keep-open   after the meet, keep the line up (a keep-alive every 5 s) until\n"
    "                interrupted; otherwise the simulator waits for a reader to take what\n"
    "                was sent (up to 5 s without progress) and ends\n"
    "\n"
    "SIGINT or SIGTERM stops it early. A one-line summary goes to standard error.\n";

namespace {

template <typename Number>
Number ParseNumber(const std::string& option, const std::string& text, Number lowest,
                   Number highest) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest) {
        throw UsageError(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                         std::to_string(highest) + ", not \"" + text + "\"");
    }
    return value;
}

double ParseSpeed(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || value < 0) {
        throw UsageError("--speed takes a number of 0 or more, not \"" + text + "\"");
    }
    return value;
}

}  // namespace

SimulatorOptions ParseSimulatorArgs(const std::vector<std::string>& args) {
    SimulatorOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> attached;
        if (const size_t equals = option.find('=');
            option.starts_with("--") && equals != std::string::npos) {
            attached = option.substr(equals + 1);
            option.resize(equals);
        }
        const auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
            return args[++i];
        };
        const auto noValue = [&] {
            if (attached) throw UsageError(option + " takes no value");
        };

        if (option == "--help" || option == "-h") {
            options.help = true;
            return options;
        } else if (option == "--port") {
            options.port = ParseNumber<int>(option, value(), 1, 32767);
        } else if (option == "--pty") {
            noValue();
            options.pty = true;
        } else if (option == "--link") {
            options.link = ParseNumber<int>(option, value(), 1, 32767);
        } else if (option == "--speed") {
            options.speed = ParseSpeed(value());
        } else if (option == "--seed") {
            options.seed = ParseNumber<uint32_t>(option, value(), 0, UINT32_MAX);
        } else if (option == "--events") {
            options.events = ParseNumber<int>(option, value(), 1, 999);
        } else if (option == "--log") {
            options.log = value();
            if (options.log->empty()) throw UsageError("--log needs a file name");
        } else if (option == "--expect") {
            options.expect = value();
            if (options.expect->empty()) throw UsageError("--expect needs a file name");
        } else if (option == "--keep-open") {
            noValue();
            options.keepOpen = true;
        } else {
            throw UsageError("unknown argument \"" + args[i] + "\"");
        }
    }

    if (options.port && options.pty) throw UsageError("choose --port or --pty, not both");
    if (options.link && !options.pty) throw UsageError("--link goes with --pty");
    if (!options.port && !options.pty) throw UsageError("say where to play: --port N or --pty");
    if (options.log && options.events) throw UsageError("--events and --log exclude each other");
    if (options.log && options.expect) {
        throw UsageError("--expect needs a generated meet; a log carries no expected rows");
    }
    return options;
}

}  // namespace ares::simulator
