#include "util/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ares {
namespace {

constexpr size_t kHelpWidth = 80;
constexpr size_t kOptionColumn = 24;  // where the descriptions of options and commands start
// In the synopsis an option and its value stay on one line: their space does not break.
constexpr char kNoBreak = '\x1f';

// `text` wrapped into lines of fewer than kHelpWidth columns, the first line starting at column
// `first`, the others indented by `indent`. The text's own line breaks are kept, and so are
// the spaces that start one of its lines.
std::string Wrap(std::string_view text, size_t first, size_t indent) {
    std::vector<std::string> lines;
    std::string line;
    size_t column = first;
    const auto endLine = [&] {
        lines.push_back(std::move(line));
        line.clear();
        column = indent;
    };
    while (true) {
        const size_t end = text.find('\n');
        std::string_view rest = text.substr(0, end);
        const size_t leading = std::min(rest.find_first_not_of(' '), rest.size());
        line.append(rest.substr(0, leading));
        column += leading;
        rest.remove_prefix(leading);
        bool lineEmpty = true;
        while (!rest.empty()) {
            const size_t space = rest.find(' ');
            const std::string_view word = rest.substr(0, space);
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
            if (word.empty()) continue;
            if (!lineEmpty && column + 1 + word.size() >= kHelpWidth) {
                endLine();
                lineEmpty = true;
            }
            if (!lineEmpty) {
                line += ' ';
                ++column;
            }
            line += word;
            column += word.size();
            lineEmpty = false;
        }
        endLine();
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    std::string wrapped = lines.front();
    for (size_t i = 1; i < lines.size(); ++i) {
        wrapped += "\n";
        if (!lines[i].empty()) wrapped += std::string(indent, ' ') + lines[i];
    }
    return wrapped;
}

// The value an option takes as the help shows it: " PATH", "[=harsh]", nothing for a flag.
std::string ValueText(const CLI::Option& option) {
    if (!option.get_option_text().empty()) return option.get_option_text();
    if (option.get_type_size() == 0 || option.get_type_name().empty()) return "";
    return " " + option.get_type_name();
}

bool Repeats(const CLI::Option& option) {
    return option.get_expected_max() > 1 ||
           option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll;
}

// The name the synopsis shows: the first long name, else the first short one.
std::string SynopsisName(const CLI::Option& option) {
    if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
    if (!option.get_snames().empty()) return "-" + option.get_snames().front();
    return option.get_name();
}

// Options, positionals (the arguments) and commands, each in the order they were declared.
std::vector<const CLI::Option*> OptionsOf(const CLI::App& app, bool positional) {
    return app.get_options([&app, positional](const CLI::Option* option) {
        return option->get_positional() == positional && option != app.get_help_ptr() &&
               !option->get_group().empty();
    });
}

std::vector<const CLI::App*> CommandsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* command) {
        return !command->get_name().empty() && !command->get_disabled();
    });
}

// "PROGRAM COMMAND" from the outermost program in.
std::string FullName(const CLI::App& app) {
    std::string name = app.get_name();
    for (const CLI::App* parent = app.get_parent(); parent != nullptr;
         parent = parent->get_parent()) {
        name = parent->get_name() + " " + name;
    }
    return name;
}

std::string Usage(const CLI::App& app, const std::string& name) {
    std::string synopsis;
    const auto add = [&synopsis](std::string part) {
        std::replace(part.begin(), part.end(), ' ', kNoBreak);
        synopsis += (synopsis.empty() ? "" : " ") + part;
    };
    for (const CLI::Option* option : OptionsOf(app, false)) {
        const std::string text = SynopsisName(*option) + ValueText(*option);
        add(option->get_required() ? text : "[" + text + "]" + (Repeats(*option) ? "..." : ""));
    }
    for (const CLI::Option* argument : OptionsOf(app, true)) {
        const std::string text = argument->get_name() + (Repeats(*argument) ? "..." : "");
        add(argument->get_required() ? text : "[" + text + "]");
    }
    if (!CommandsOf(app).empty()) {
        add(app.get_require_subcommand_min() > 0 ? "COMMAND [ARGS]" : "[COMMAND [ARGS]]");
    }
    const std::string lead = "Usage: " + name + " ";
    std::string wrapped = Wrap(synopsis, lead.size(), lead.size());
    std::replace(wrapped.begin(), wrapped.end(), kNoBreak, ' ');
    return lead + wrapped + "\n";
}

// "  NAME   description", the description wrapped at its column.
std::string Entry(const std::string& name, const std::string& description) {
    std::string entry = "  " + name;
    if (entry.size() + 2 > kOptionColumn) {
        entry += "\n";
        entry.append(kOptionColumn, ' ');
    } else {
        entry.append(kOptionColumn - entry.size(), ' ');
    }
    return entry + Wrap(description, kOptionColumn, kOptionColumn) + "\n";
}

class HelpFormatter : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode /*mode*/) const override {
        std::string help = Usage(*app, name);
        if (!app->get_description().empty()) {
            help += "\n" + Wrap(app->get_description(), 0, 0) + "\n";
        }
        const std::vector<const CLI::Option*> arguments = OptionsOf(*app, true);
        if (!arguments.empty()) {
            help += "\nArguments:\n";
            for (const CLI::Option* argument : arguments) {
                help += Entry(argument->get_name(), argument->get_description());
            }
        }
        help += "\nOptions:\n";
        for (const CLI::Option* option : app->get_options()) {
            if (option->get_positional()) continue;
            std::string names;
            for (const std::string& shortName : option->get_snames()) {
                names += (names.empty() ? "-" : ", -") + shortName;
            }
            for (const std::string& longName : option->get_lnames()) {
                names += (names.empty() ? "--" : ", --") + longName;
            }
            help += Entry(names + ValueText(*option), option->get_description());
        }
        const std::vector<const CLI::App*> commands = CommandsOf(*app);
        if (!commands.empty()) {
            help += "\nCommands:\n";
            for (const CLI::App* command : commands) {
                help += Entry(command->get_name(), command->get_description());
            }
        }
        if (!app->get_footer().empty()) help += "\n" + Wrap(app->get_footer(), 0, 0) + "\n";
        return help;
    }
};

// The command the arguments reached: the program, or the command named in them.
const CLI::App& CommandReached(const CLI::App& app) {
    const CLI::App* reached = &app;
    while (!reached->get_subcommands().empty()) reached = reached->get_subcommands().front();
    return *reached;
}

}  // namespace

void FollowCommandLineConvention(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag("-h,--help", "print this help and exit");
    // "/x" is a path here, never an option, on Windows as elsewhere.
    app.allow_windows_style_options(false);
}

std::optional<int> ReadCommandLine(CLI::App& app, const std::vector<std::string>& args,
                                   std::ostream& out, std::ostream& err) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
    try {
        app.parse(reversed);
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitSuccess;
    } catch (const CLI::ParseError& problem) {
        const CLI::App& command = CommandReached(app);
        const std::string name = FullName(command);
        err << name << ": " << problem.what() << "\n\n"
            << Usage(command, name) << "Run '" << name << " --help' for more.\n";
        return kExitUsage;
    }
}

std::optional<int> ReadCommandLine(CLI::App& app, int argc, const char* const* argv) {
    return ReadCommandLine(app, std::vector<std::string>(argv + 1, argv + argc), std::cout,
                           std::cerr);
}

CLI::Validator WholeNumber(long long low, long long high) {
    return CLI::Validator(
        [low, high](std::string& text) -> std::string {
            long long value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || error != std::errc() || stop != end || value < low ||
                value > high) {
                return "takes a whole number from " + std::to_string(low) + " to " +
                       std::to_string(high) + ", not \"" + text + "\"";
            }
            return {};
        },
        "");
}

CLI::Validator NotEmpty() {
    return CLI::Validator(
        [](std::string& text) -> std::string { return text.empty() ? "must not be empty" : ""; },
        "");
}

CLI::Validator CheckedBy(std::function<void(std::string&)> read) {
    return CLI::Validator(
        [read = std::move(read)](std::string& text) -> std::string {
            try {
                read(text);
            } catch (const std::exception& refusal) {
                return refusal.what();
            }
            return {};
        },
        "");
}

}  // namespace ares
