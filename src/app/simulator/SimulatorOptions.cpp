#include "app/simulator/SimulatorOptions.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace ares::simulator {

const char* const kSimulateUsage =
    "usage: ares-capture-cli simulate (--port N | --pty [--link N]) [--speed X] [--seed K]\n"
    "                                 [--events E [--noise] | --log FILE] [--expect FILE]\n"
    "                                 [--line SETTINGS] [--keep-open]\n"
    "\n"
    "Plays a swimming meet as an ARES21 timing console sends it: headings and lane messages\n"
    "as the console writes them (on-line times, ready and official-end messages, starts with\n"
    "the time of day, reaction and take-over times, results sent again), and between races a\n"
    "keep-alive once a second.\n"
    "\n"
    "  --port N      write to COM port N (its device in the drive map)\n"
    "  --pty         make a pseudo-terminal and write to it; its device path is printed as\n"
    "                the first line on standard output. Writing starts at once: the line\n"
    "                holds a few KiB until a reader opens it, then waits for the reader.\n"
    "  --link N      with --pty: also make the pseudo-terminal COM port N for the meet\n"
    "  --speed X     X times the line's rate, ten bits a byte (960 bytes/s at 9600 baud), the\n"
    "                quiet between races shortened as much (default 1); 0 = no pause at all\n"
    "  --seed K      the meet, its line noise and the chunking (0 to 4294967295, default 1)\n"
    "  --events E    events in the meet, 1 to 999 (default 6)\n"
    "  --noise       a noisy line: stray NUL, DEL or \"x\" bytes before some messages, now and\n"
    "                then a lane message whose heading was lost, and at some starts a 22-byte\n"
    "                time of day; the same meet underneath\n"
    "  --log FILE    play the stream saved in a communications log instead of a meet\n"
    "  --expect FILE write the rows a capture of the meet must store, as CSV\n"
    "  --line SETTINGS  the console's line, as 9600,E,7,1 (default 9600,N,8,1): with 7 data\n"
    "                bits and parity E, O, M or S every byte carries its parity bit in the\n"
    "                eighth bit, as a reader at 8 data bits sees such a line; otherwise the\n"
    "                bytes are sent as they are. The baud sets the pace\n"
    "  --keep-open   after the meet, keep the line up (a keep-alive every second) until\n"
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

SerialSettings ParseLine(const std::string& text) {
    SerialSettings line;
    try {
        line = ParseSerialSettings(text);
    } catch (const std::runtime_error& error) {
        throw UsageError(std::string("--line: ") + error.what());
    }
    if (line.dataBits != 7 && line.dataBits != 8) {
        throw UsageError("--line takes 7 or 8 data bits: a console's characters need 7, not \"" +
                         text + "\"");
    }
    return line;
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
        } else if (option == "--noise") {
            noValue();
            options.noise = true;
        } else if (option == "--line") {
            options.line = ParseLine(value());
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
    if (options.log && options.noise) {
        throw UsageError("--noise needs a generated meet; a log is played as it was saved");
    }
    if (options.log && options.expect) {
        throw UsageError("--expect needs a generated meet; a log carries no expected rows");
    }
    return options;
}

}  // namespace ares::simulator
