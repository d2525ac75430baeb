// Every program of the project reads its command line with one convention: "--x v" and
// "--x=v" alike; an unknown option, a missing value or a bad number refused with exit status 2
// before anything is done; the help written by the library, with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDriveMap.h"

extern char** environ;

namespace ares {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;  // -1: did not exit by itself within the time allowed
    std::string out;
    std::string err;
};

// Runs a program in `folder` with nothing on its standard input; gives it 60 s.
Outcome RunProgram(const std::vector<std::string>& args, const fs::path& folder) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const fs::path out = folder / "out.txt";
    const fs::path err = folder / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = testing::ReadFile(out);
    outcome.err = testing::ReadFile(err);
    return outcome;
}

struct Case {
    std::string name;
    std::vector<std::string> args;  // the program first
    int status;
    std::string says;  // on standard output or error
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::vector<Case> Cases() {
    const std::string cli = ARES_CLI;
    std::vector<Case> cases = {
        {"CliHelp", {cli, "--help"}, 0, "Usage: ares-capture-cli COMMAND [ARGS]"},
        {"CliUnknownCommand", {cli, "bogus"}, 2, "Usage: ares-capture-cli COMMAND"},
        {"CliNoCommand", {cli}, 2, "Usage: ares-capture-cli COMMAND"},
        {"CaptureHelp", {cli, "capture", "--help"}, 0, "Usage: ares-capture-cli capture --db"},
        {"CaptureUnknownOption",
         {cli, "capture", "--db", "x.db", "--meet", "M", "--bogus"},
         2,
         "--bogus"},
        {"CaptureMissingValue", {cli, "capture", "--meet", "M", "--db"}, 2, "--db"},
        {"CaptureBadNumber",
         {cli, "capture", "--db", "x.db", "--meet", "M", "--port", "ten"},
         2,
         "whole number"},
        {"CaptureBadNumberJoined",
         {cli, "capture", "--db=x.db", "--meet=M", "--port=3x"},
         2,
         "whole number"},
        {"CaptureNumberOutOfRange",
         {cli, "capture", "--db", "x.db", "--meet", "M", "--port", "32768"},
         2,
         "from 1 to 32767"},
        // Read as given: the missing database is the failure, status 1.
        {"CaptureSpacedValues",
         {cli, "capture", "--db", "x.db", "--meet", "M", "--seconds", "0"},
         1,
         "x.db"},
        {"CaptureJoinedValues",
         {cli, "capture", "--db=x.db", "--meet=M", "--seconds=0"},
         1,
         "x.db"},
        {"ReplayHelp", {cli, "replay", "--help"}, 0, "Usage: ares-capture-cli replay"},
        {"ReplayJoinedValue", {cli, "replay", "--db=x.db", "missing.log"}, 1, "x.db"},
        {"ReplayUnknownOption", {cli, "replay", "--db", "x.db", "--bogus", "a.log"}, 2, "--bogus"},
        {"SimulateHelp", {cli, "simulate", "--help"}, 0, "Usage: ares-capture-cli simulate"},
        {"SimulateSpacedValues",
         {cli, "simulate", "--stats", "--meets", "1", "--events", "1"},
         0,
         "simulated"},
        {"SimulateJoinedValues",
         {cli, "simulate", "--stats", "--meets=1", "--events=1"},
         0,
         "simulated"},
        {"SimulateMissingValue", {cli, "simulate", "--stats", "--meets"}, 2, "--meets"},
        {"SimulateBadNumber", {cli, "simulate", "--stats", "--meets=many"}, 2, "whole number"},
        {"InitDbHelp", {cli, "init-db", "--help"}, 0, "Usage: ares-capture-cli init-db"},
        {"InitDbMissingValue", {cli, "init-db", "x.db", "--server"}, 2, "--server"},
        {"CheckDbUnknownOption", {cli, "check-db", "--force", "x.db"}, 2, "--force"},
        {"FindConsoleHelp",
         {cli, "find-console", "--help"},
         0,
         "Exit status: 0 the console was found; 3 no port carried it"},
        {"FindConsoleBadNumber", {cli, "find-console", "--listen", "0"}, 2, "from 1 to 60"},
        {"FindConsoleBadNumberJoined", {cli, "find-console", "--listen=0"}, 2, "from 1 to 60"},
        {"FindConsoleMissingValue", {cli, "find-console", "--port"}, 2, "--port"},
    };
#ifdef ARES_BOARD
    const std::string board = ARES_BOARD;
    cases.insert(
        cases.end(),
        {
            {"BoardHelp", {board, "--help"}, 0, "Usage: ares-capture-board --listen"},
            // Nothing on its input: the board serves, sees the input closed and ends.
            {"BoardSpacedValues",
             {board, "--listen", "127.0.0.1:0", "--max-pages", "5"},
             0,
             "serving http://127.0.0.1:"},
            {"BoardJoinedValues",
             {board, "--listen=127.0.0.1:0", "--max-pages=5"},
             0,
             "serving http://127.0.0.1:"},
            {"BoardUnknownOption",
             {board, "--listen", "127.0.0.1:0", "--bogus", "1"},
             2,
             "--bogus"},
            {"BoardMissingValue", {board, "--listen"}, 2, "--listen"},
            {"BoardBadNumber", {board, "--listen=127.0.0.1:0", "--max-pages=0"}, 2, "whole number"},
            {"BoardWithoutListen", {board, "--max-pages", "5"}, 2, "--listen is required"},
        });
#endif
#ifdef ARES_ICON_MAKER
    const std::string icons = ARES_ICON_MAKER;
    cases.insert(cases.end(), {
                                  {"IconsHelp", {icons, "--help"}, 0, "Usage: make-icons FOLDER"},
                                  {"IconsOfSizesGiven", {icons, "icons", "16", "48"}, 0, ""},
                                  {"IconsMissingFolder", {icons}, 2, "FOLDER is required"},
                                  {"IconsBadSize", {icons, "icons", "0"}, 2, "from 1 to 1024"},
                              });
#endif
    const std::string soak = ARES_SOAK;
    cases.insert(cases.end(), {
                                  {"SoakHelp", {soak, "--help"}, 0, "Usage: ares_soak MESSAGES"},
                                  {"SoakUnknownOption", {soak, "--bogus", "5"}, 2, "--bogus"},
                                  {"SoakMissingArgument", {soak}, 2, "MESSAGES is required"},
                                  {"SoakBadNumber", {soak, "0"}, 2, "whole number"},
                              });
    const std::string corpus = ARES_CORPUS_REPLAY;
    cases.insert(cases.end(), {
                                  {"CorpusHelp", {corpus, "--help"}, 0, "INPUT"},
                                  {"CorpusUnknownOption", {corpus, "--bogus", "."}, 2, "--bogus"},
                                  {"CorpusMissingArgument", {corpus}, 2, "INPUT is required"},
                                  {"CorpusEmptyFolder", {corpus, "empty"}, 1, "no corpus input"},
                              });
#ifdef ARES_BENCH
    const std::string bench = ARES_BENCH;
    cases.insert(cases.end(),
                 {
                     {"BenchHelp", {bench, "--help"}, 0, "--benchmark_filter=REGEX"},
                     {"BenchUnknownOption", {bench, "--bogus"}, 2, "--bogus"},
                     // Google Benchmark's own flags are handed on to it.
                     {"BenchFlagsHandedOn", {bench, "--benchmark_list_tests=true"}, 0, "BM_"},
                 });
#endif
    return cases;
}

class CommandLineConvention : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineConvention, ProgramReadsItsCommandLineAsEveryProgramDoes) {
    const Case& c = GetParam();
    testing::TempDriveMap map;  // a data home and a working folder of its own
    const fs::path work = map.DataHome() / "work";
    fs::create_directories(work / "empty");
    const Outcome outcome = RunProgram(c.args, work);
    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    EXPECT_NE((outcome.out + outcome.err).find(c.says), std::string::npos)
        << "no \"" << c.says << "\" in:\n"
        << outcome.out << outcome.err;
    if (c.status == 2) {
        // Said on standard error; the board tells its parent on standard output why it
        // stopped.
        EXPECT_NE(outcome.err, "");
        EXPECT_TRUE(outcome.out.empty() || outcome.out.starts_with("stopped: ")) << outcome.out;
    }
    if (c.status == 0 && c.args.back() == "--help") {
        EXPECT_NE(outcome.out.find(c.says), std::string::npos) << "the help is on standard output";
        std::istringstream help(outcome.out);
        for (std::string line; std::getline(help, line);) {
            EXPECT_LE(line.size(), 80u) << "a line of the help wider than a terminal: " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineConvention, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// The two spellings give the same values, not only the same status: simulate prints the same
// statistics for both.
TEST(CommandLineConvention, SpacedAndJoinedValuesMeanTheSame) {
    testing::TempDriveMap map;
    const fs::path work = map.DataHome();
    const Outcome spaced = RunProgram({ARES_CLI, "simulate", "--stats", "--meets", "2", "--events",
                                       "1", "--seed", "7", "--line", "9600,E,7,1"},
                                      work);
    const Outcome joined = RunProgram({ARES_CLI, "simulate", "--stats", "--meets=2", "--events=1",
                                       "--seed=7", "--line=9600,E,7,1"},
                                      work);
    const Outcome otherSeed = RunProgram({ARES_CLI, "simulate", "--stats", "--meets=2",
                                          "--events=1", "--seed=8", "--line=9600,E,7,1"},
                                         work);
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(spaced.out, joined.out);
    EXPECT_NE(spaced.out, otherSeed.out) << "the seed reaches the meets";
}

}  // namespace
}  // namespace ares
