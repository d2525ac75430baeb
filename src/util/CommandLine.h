#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace ares {

// Every program of the project reads its command line with CLI11 and one convention: each
// command declares its options as data (name, value, description, checks) and the library
// reads them and writes the help. An option's value may follow it ("--db x.db") or stand
// after "=" ("--db=x.db"); an optional value only after "=" ("--noise=harsh").

// Exit statuses every program shares.
inline constexpr int kExitSuccess = 0;  // also after --help
inline constexpr int kExitFailure = 1;  // the failure's text is on standard error
inline constexpr int kExitUsage = 2;    // bad or missing arguments, said before anything opens

// Sets the convention on a program's command line. Call it before its options and commands
// are declared: commands take it from the program. The help is written in lines of at most
// 80 columns: "Usage:" and the synopsis made from the options, the description, the options
// and commands with their descriptions, the footer. Descriptions are plain paragraphs: the
// help wraps them; a line break in them is kept.
void FollowCommandLineConvention(CLI::App& app);

// Reads the arguments after the program's name. Nothing when the program goes on; otherwise
// its exit status: kExitSuccess after the help was printed on `out`, kExitUsage after the
// problem was said on `err` with the usage of the command it concerns.
std::optional<int> ReadCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                   std::ostream& out, std::ostream& err);
std::optional<int> ReadCommandLine(CLI::App& app, int argc, const char* const* argv);

// A whole number written in decimal from low to high. (CLI11 alone would take "010" for
// eight and "0x10" for sixteen.) Its text names the bounds when a value is refused.
CLI::Validator WholeNumber(long long low, long long high);

// A value that is not empty: a path, a connection string.
CLI::Validator NotEmpty();

// A check made of a reading that throws std::exception for a text it refuses: the
// exception's text is the refusal. The reading may write the text in its own spelling.
CLI::Validator CheckedBy(std::function<void(std::string&)> read);

}  // namespace ares
