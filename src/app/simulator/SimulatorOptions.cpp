#include "app/simulator/SimulatorOptions.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "util/CommandLine.h"

namespace ares::simulator {
namespace {

// A speed: a number of 0 or more, as the command line reads numbers.
CLI::Validator SpeedCheck() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double value = 0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < 0) {
                return "takes a number of 0 or more, not \"" + text + "\"";
            }
            return {};
        },
        "");
}

// The console's line: settings the port can take, with 7 or 8 data bits.
LineSettings ReadConsoleLine(const std::string& text) {
    const LineSettings line = ParseLineSettings(text).Value();
    if (line.dataBits != 7 && line.dataBits != 8) {
        throw std::runtime_error("takes 7 or 8 data bits: a console's characters need 7, not \"" +
                                 text + "\"");
    }
    return line;
}

CLI::Validator NoiseLevelCheck() {
    return CLI::Validator(
        [](std::string& level) -> std::string {
            if (level == "realistic" || level == "harsh") return {};
            return "takes realistic or harsh, not \"" + level + "\"";
        },
        "");
}

// What options alone cannot say: a meet is played somewhere unless --stats only measures.
void CheckWhereToPlay(const SimulatorOptions& options) {
    if (!options.stats && !options.port && !options.pty) {
        throw CLI::ValidationError("say where to play: --port N or --pty");
    }
}

}  // namespace

void DeclareSimulatorOptions(CLI::App& command, SimulatorOptions& options) {
    CLI::Option* port = command.add_option("--port", options.port,
                                           "write to COM port N (its device in the drive map)");
    port->type_name("N")->check(WholeNumber(1, 32767));
    CLI::Option* pty = command.add_flag(
        "--pty", options.pty,
        "make a pseudo-terminal and write to it; its device path is printed as the first line "
        "on standard output. Writing starts once a reader has opened it (and had a moment to "
        "set the line up), so that a reader that empties its input as it opens loses nothing; "
        "then it waits for the reader");
    port->excludes(pty);
    CLI::Option* link =
        command
            .add_option("--link", options.link,
                        "with --pty: also make the pseudo-terminal COM port N for the meet")
            ->type_name("N")
            ->check(WholeNumber(1, 32767))
            ->needs(pty);
    command
        .add_option("--speed", options.speed,
                    "X times the console's pace: the bytes at X times the line's rate (960 "
                    "bytes/s at 9600 baud, ten bits a byte) and the quiet between messages "
                    "shortened as much (default 1); 0 = no pause at all")
        ->type_name("X")
        ->check(SpeedCheck());
    command
        .add_option("--seed", options.seed,
                    "the meet, its line noise and the chunking (0 to 4294967295, default 1)")
        ->type_name("K")
        ->check(WholeNumber(0, std::numeric_limits<uint32_t>::max()));
    CLI::Option* events =
        command.add_option("--events", options.events, "events in the meet, 1 to 999 (default 6)");
    events->type_name("E")->check(WholeNumber(1, 999));
    CLI::Option* noise =
        command.add_flag("--noise{realistic}")
            ->description(
                "line noise as real lines have it: a few stray bytes a day (NUL, DEL, BEL, "
                "\"x\") at the ends of the stream, between keep-alives or before a heading, and "
                "rarely a 22-byte lane message after a split; the same meet underneath. "
                "--noise=harsh: far more noise, for tests: stray bytes before one message in "
                "twelve, damaged headings (their lane messages are then not stored), 22-byte "
                "times of day after starts")
            ->option_text("[=harsh]")
            ->check(NoiseLevelCheck())
            ->each([&options](const std::string& level) {
                options.noise = level == "harsh" ? LineNoise::Harsh : LineNoise::Realistic;
            });
    CLI::Option* log =
        command
            .add_option("--log", options.log,
                        "play the stream saved in a communications log instead of a meet, as it "
                        "was saved: no --events, --noise or --expect")
            ->type_name("FILE")
            ->check(NotEmpty())
            ->excludes(events)
            ->excludes(noise);
    CLI::Option* expect = command
                              .add_option("--expect", options.expect,
                                          "write the rows a capture of the meet must store, as CSV")
                              ->type_name("FILE")
                              ->check(NotEmpty())
                              ->excludes(log);
    command
        .add_option(
            "--line",
            "the console's line, as 9600,E,7,1 (default 9600,N,8,1): with 7 data bits and "
            "parity E, O, M or S every byte carries its parity bit in the eighth bit, as a "
            "reader at 8 data bits sees such a line; otherwise the bytes are sent as they are. "
            "The baud sets the pace")
        ->type_name("SETTINGS")
        ->check(CheckedBy([&options](std::string& text) { options.line = ReadConsoleLine(text); }));
    CLI::Option* keepOpen = command.add_flag(
        "--keep-open", options.keepOpen,
        "after the meet, keep the line up (a keep-alive every second) until interrupted; "
        "otherwise the simulator waits for a reader to take what was sent (up to 5 s without "
        "progress) and ends");
    CLI::Option* stats = command.add_flag(
        "--stats", options.stats,
        "print the field distributions of console streams side by side, one column each: every "
        "FILE and, without FILE or with --meets, simulated meets. Plays nothing: no --port, "
        "--pty, --link, --log, --expect or --keep-open");
    for (CLI::Option* playing : {port, pty, link, log, expect, keepOpen}) stats->excludes(playing);
    command
        .add_option("--meets", options.meets,
                    "with --stats: N simulated meets of E events, seeds K to K+N-1 (1 to 1000; "
                    "default 10)")
        ->type_name("N")
        ->check(WholeNumber(1, 1000))
        ->needs(stats);
    command
        .add_option("FILE", options.statsFiles,
                    "with --stats: a communications log (when it holds a CR, which consoles "
                    "never send) or else the console's bytes as captured; at 7 data bits by "
                    "--line the eighth bit is cleared")
        ->needs(stats);
    command.footer(
        "Plays a swimming meet as an ARES21 timing console sends it, at the console's own pace: "
        "calls-up, starts with the time of day, splits, finishes, corrections and official "
        "ends, results sent again, and from newer consoles a keep-alive every second all day "
        "long. Say where: --port N or --pty.\n"
        "\n"
        "SIGINT or SIGTERM stops it early. A one-line summary goes to standard error.");
    command.callback([&options] { CheckWhereToPlay(options); });
}

SimulatorOptions ParseSimulatorArgs(const std::vector<std::string>& args) {
    CLI::App command("", "simulate");
    FollowCommandLineConvention(command);
    SimulatorOptions options;
    DeclareSimulatorOptions(command, options);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
    try {
        command.parse(reversed);
    } catch (const CLI::ParseError& problem) {
        throw UsageError(problem.what());
    }
    return options;
}

}  // namespace ares::simulator
