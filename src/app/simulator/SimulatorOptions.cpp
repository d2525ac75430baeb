#include "app/simulator/SimulatorOptions.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace ares::simulator {

const char* const kSimulateUsage =
    "usage: ares-capture-cli simulate (--port N | --pty [--link N]) [--speed X] [--seed K]\n"
    "                                 [--events E [--noise[=harsh]] | --log FILE]\n"
    "                                 [--expect FILE] [--line SETTINGS] [--keep-open]\n"
    "       ares-capture-cli simulate --stats [FILE...] [--meets N] [--seed K] [--events E]\n"
    "                                 [--noise[=harsh]] [--line SETTINGS]\n"
    "\n"
    "Plays a swimming meet as an ARES21 timing console sends it, at the console's own pace:\n"
    "calls-up, starts with the time of day, splits, finishes, corrections and official ends,\n"
    "results sent again, and from newer consoles a keep-alive every second all day long.\n"
    "\n"
    "  --port N      write to COM port N (its device in the drive map)\n"
    "  --pty         make a pseudo-terminal and write to it; its device path is printed as\n"
    "                the first line on standard output. Writing starts once a reader has\n"
    "                opened it (and had a moment to set the line up), so that a reader that\n"
    "                empties its input as it opens loses nothing; then it waits for the reader\n"
    "  --link N      with --pty: also make the pseudo-terminal COM port N for the meet\n"
    "  --speed X     X times the console's pace: the bytes at X times the line's rate (960\n"
    "                bytes/s at 9600 baud, ten bits a byte) and the quiet between messages\n"
    "                shortened as much (default 1); 0 = no pause at all\n"
    "  --seed K      the meet, its line noise and the chunking (0 to 4294967295, default 1)\n"
    "  --events E    events in the meet, 1 to 999 (default 6)\n"
    "  --noise       line noise as real lines have it: a few stray bytes a day (NUL, DEL,\n"
    "                BEL, \"x\") at the ends of the stream, between keep-alives or before a\n"
    "                heading, and rarely a 22-byte lane message after a split; the same meet\n"
    "                underneath\n"
    "  --noise=harsh far more noise, for tests: stray bytes before one message in twelve,\n"
    "                damaged headings (their lane messages are then not stored), 22-byte\n"
    "                times of day after starts\n"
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
    "  --stats       print the field distributions of console streams side by side, one\n"
    "                column each: every FILE (a communications log when it holds a CR, which\n"
    "                consoles never send; else the console's bytes as captured; at 7 data\n"
    "                bits by --line the eighth bit is cleared) and, without FILE or with\n"
    "                --meets, simulated meets\n"
    "  --meets N     with --stats: N simulated meets of E events, seeds K to K+N-1\n"
    "                (1 to 1000; default 10)\n"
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
            if (!attached || *attached == "realistic") {
                options.noise = LineNoise::Realistic;
            } else if (*attached == "harsh") {
                options.noise = LineNoise::Harsh;
            } else {
                throw UsageError("--noise takes realistic or harsh, not \"" + *attached + "\"");
            }
        } else if (option == "--stats") {
            noValue();
            options.stats = true;
        } else if (option == "--meets") {
            options.meets = ParseNumber<int>(option, value(), 1, 1000);
        } else if (!option.starts_with("-") && !option.empty()) {
            options.statsFiles.emplace_back(option);
        } else if (option == "--line") {
            options.line = ParseLine(value());
        } else if (option == "--keep-open") {
            noValue();
            options.keepOpen = true;
        } else {
            throw UsageError("unknown argument \"" + args[i] + "\"");
        }
    }

    if (!options.stats && !options.statsFiles.empty()) {
        throw UsageError("unknown argument \"" + options.statsFiles.front().string() + "\"");
    }
    if (options.meets && !options.stats) throw UsageError("--meets goes with --stats");
    if (options.stats) {
        if (options.port || options.pty || options.link || options.log || options.expect ||
            options.keepOpen) {
            throw UsageError(
                "--stats plays nothing: it takes no --port, --pty, --link, --log, --expect or "
                "--keep-open");
        }
        return options;
    }
    if (options.port && options.pty) throw UsageError("choose --port or --pty, not both");
    if (options.link && !options.pty) throw UsageError("--link goes with --pty");
    if (!options.port && !options.pty) throw UsageError("say where to play: --port N or --pty");
    if (options.log && options.events) throw UsageError("--events and --log exclude each other");
    if (options.log && options.noise != LineNoise::None) {
        throw UsageError("--noise needs a generated meet; a log is played as it was saved");
    }
    if (options.log && options.expect) {
        throw UsageError("--expect needs a generated meet; a log carries no expected rows");
    }
    return options;
}

}  // namespace ares::simulator
