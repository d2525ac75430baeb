// The capture and replay subcommands: the capture window's core driven from a terminal.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/cli/CliCommands.h"
#include "app/cli/ConsoleFrontEnd.h"
#include "capture/CaptureSession.h"
#include "capture/LaneBoardModel.h"
#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "platform/SerialSettings.h"
#include "platform/StopRequest.h"
#include "platform/SystemSerialPort.h"
#include "platform/Terminal.h"
#include "store/ResultsStore.h"
#ifdef ARES_WITH_WEBBOARD
#include "boardserver/BoardSnapshot.h"
#include "boardserver/ListenAddress.h"
#include "frontend/WebBoardDisplay.h"
#include "webboard/BoardProcess.h"
#include "webboard/LaneBoardSnapshot.h"
#endif

namespace ares::cli {
namespace {

constexpr const char* kCaptureUsage =
    "usage: ares-capture-cli capture --db PATH --meet CODE [--port N] [--line SETTINGS] [--log]\n"
    "                                [--store] [--raw] [--seconds S]\n"
    "                                [--board-listen [ADDRESS:]PORT]\n"
    "\n"
    "Loads the results database PATH (a path on this machine: a SQLite file, or a connection\n"
    "file naming a PostgreSQL server) as the capture window does,\n"
    "takes CODE as the meet code, and goes online on COM port N (default 1): --log answers\n"
    "Yes to \"Create communications log file?\" (c:\\tmp\\ares.log), --store answers Yes to\n"
    "\"Create results database?\". --raw starts a raw capture instead (c:\\tmp\\dccoms.log,\n"
    "nothing decoded). --line sets the console's line settings, speed,parity,data bits,stop\n"
    "bits (default 9600,N,8,1; a console that sends 7 data bits with even parity needs\n"
    "9600,E,7,1). Polls every 500 ms and prints every change of the lane board; the\n"
    "boxes the window would show go to stderr. Ends cleanly (offline, database closed) after\n"
    "S seconds or on SIGINT/SIGTERM.\n"
    "\n"
    "The status is printed on stderr whenever it changes: \"status: ...\" (online or offline,\n"
    "port and line settings, storing, times waiting for the database) and \"notice: ...\"\n"
    "(the console silent for 5 s, the console adapter gone, why times wait for the database\n"
    "and where they are kept, lane messages not filed for want of their heading), with\n"
    "\"notice: none\" once all is clear. A serial device that goes away (an adapter pulled)\n"
    "ends nothing: the capture waits for it, tries the port again every second and reads on\n"
    "once it is back.\n"
    "\n"
    "--board-listen serves the lane board read-only over HTTP to browsers on other screens\n"
    "(http://ADDRESS:PORT/): PORT alone listens on 127.0.0.1, this machine only; name the\n"
    "address (0.0.0.0 for every network) to serve the pool's network. Port 0 takes any free\n"
    "port. The board runs in a process of its own (ares-capture-board), started again by\n"
    "itself when it stops; its state (\"web board: serving on URL\", \"web board: stopped:\n"
    "...\") is printed on stderr.\n";

constexpr const char* kReplayUsage =
    "usage: ares-capture-cli replay --db PATH [--store] LOGFILE\n"
    "\n"
    "Replays the communications log LOGFILE as the \"Debug\" command does: every message is\n"
    "decoded and shown; with --store every lane time is appended to the results database\n"
    "PATH (without a meet code, as the replay stores them). The boxes the window would show\n"
    "(\"halt\", pieces that cannot be decoded, line noise) are printed on stderr. When stderr\n"
    "is a terminal and the board lines are redirected, a progress line shows how far the\n"
    "replay has come. Ends at the end of the log.\n";

int Usage(const char* usage, const std::string& problem) {
    std::cerr << "ares-capture-cli: " << problem << "\n\n" << usage;
    return 2;
}

bool WantsHelp(const Args& args) {
    for (const auto& a : args) {
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

std::optional<long> WholeNumber(const std::string& text, long low, long high) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

// Everything a headless capture window needs, wired together; a capture prints its status
// as it changes, a replay does not.
struct HeadlessWindow {
    enum class StatusLines { Printed, None };

    HeadlessWindow(const DriveMap& drives, StatusLines shown)
        : store(drives),
          comm(drives),
          // Shown when standard error is a terminal and the board lines go elsewhere: on a
          // terminal they scroll by themselves.
          progress(std::cerr,
                   IsTerminal(StandardStream::Error) && !IsTerminal(StandardStream::Output)),
          op(std::cerr, &progress),
          printer(board, std::cout),
          status(std::cerr, &progress),
          session(CapturePeers{drives, store, comm, op, board, timer, lifetime, nullptr, &progress,
                               shown == StatusLines::Printed ? &status : nullptr}) {
        board.SetObserver(&printer);
    }

    ResultsStore store;
    SystemSerialPort comm;
    // A replay's progress on standard error, when that is a terminal.
    ProgressLine progress;
    ConsoleOperator op;
    LaneBoardModel board;
    BoardPrinter printer;
    // The status line and what must be noticed, on standard error at each change.
    StatusPrinter status;
    LoopTimer timer;
    LoopLifetime lifetime;
    CaptureSession session;
};

// What capture was asked for on the command line.
struct CaptureOptions {
    std::string db;
    std::string meet;
    long port = 1;
    std::optional<std::string> line;
    bool log = false;
    bool store = false;
    bool raw = false;
    std::optional<long> seconds;
    std::optional<std::string> boardListen;
};

// Reads the arguments after "capture"; the text of what is wrong with them, if anything.
std::optional<std::string> ParseCaptureArgs(const Args& args, CaptureOptions& options) {
    bool haveMeet = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--db") {
            auto v = value();
            if (!v || v->empty()) return "--db needs a path";
            options.db = *v;
        } else if (a == "--meet") {
            auto v = value();
            if (!v) return "--meet needs a code";
            options.meet = *v;
            haveMeet = true;
        } else if (a == "--port") {
            auto v = value();
            auto n = v ? WholeNumber(*v, 1, 32767) : std::nullopt;
            if (!n) return "--port needs a number from 1 to 32767";
            options.port = *n;
        } else if (a == "--line") {
            auto v = value();
            if (!v) return "--line needs settings such as 9600,E,7,1";
            try {
                options.line = FormatSerialSettings(ParseSerialSettings(*v));
            } catch (const std::exception& refusal) {
                return std::string(refusal.what());
            }
        } else if (a == "--seconds") {
            auto v = value();
            options.seconds = v ? WholeNumber(*v, 0, 365L * 24 * 3600) : std::nullopt;
            if (!options.seconds) return "--seconds needs a whole number of seconds";
        } else if (a == "--board-listen") {
            auto v = value();
            if (!v) return "--board-listen needs PORT or ADDRESS:PORT";
#ifdef ARES_WITH_WEBBOARD
            try {
                ParseListenAddress(*v);
            } catch (const std::exception& refusal) {
                return "--board-listen: " + std::string(refusal.what());
            }
            options.boardListen = *v;
#else
            return "--board-listen: this build has no web board";
#endif
        } else if (a == "--log") {
            options.log = true;
        } else if (a == "--store") {
            options.store = true;
        } else if (a == "--raw") {
            options.raw = true;
        } else {
            return "unexpected argument '" + a + "'";
        }
    }
    if (options.db.empty()) return "--db is required";
    if (!haveMeet || options.meet.empty()) return "--meet is required (not empty)";
    return std::nullopt;
}

// Loads and goes online as the capture window would, with the command line's answers.
void StartSession(HeadlessWindow& window, const DriveMap& drives, const CaptureOptions& options) {
    CaptureSession& session = window.session;
    session.Load(WindowsPathForHost(drives, options.db), options.meet);
    if (options.port != 1 && !window.lifetime.Ended()) {
        window.op.SetInput(std::to_string(options.port));
        session.ChangeComPort();
    }
    if (options.line) session.SetLineSettings(*options.line);
    if (options.raw) {
        session.StartRawCapture();
    } else {
        window.op.SetAnswer("Create communications log file?", options.log);
        window.op.SetAnswer("Create results database?", options.store);
        session.GoOnline();
    }
}

#ifdef ARES_WITH_WEBBOARD
// The web board's state, one line on standard error at each change.
class BoardStateLine : public WebBoardDisplay {
public:
    void ShowWebBoardState(const std::string& state) override {
        std::cerr << "ares-capture-cli: " << state << std::endl;
    }
};
#endif

// Ticks on the timer's own grid until the program ends, a stop is asked for or the time is
// up; the board's lines go out once per tick.
void RunTicks(HeadlessWindow& window, std::optional<long> seconds,
              const std::function<void()>& afterTick = {}) {
    const auto started = std::chrono::steady_clock::now();
    auto nextTick = started;
    while (!window.lifetime.Ended() && !StopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (seconds && now - started >= std::chrono::seconds(*seconds)) break;
        if (now < nextTick) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - now);
            WaitUnlessStopRequested(static_cast<int>(wait.count()) + 1);
            continue;
        }
        if (window.timer.Ticking()) window.session.PollTick();
        window.printer.Flush();
        if (afterTick) afterTick();
        nextTick += std::chrono::milliseconds(window.timer.Interval() > 0
                                                  ? window.timer.Interval()
                                                  : CaptureSession::kPollIntervalMs);
    }
}

}  // namespace

int RunCapture(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << kCaptureUsage;
        return 0;
    }
    CaptureOptions options;
    if (const auto problem = ParseCaptureArgs(args, options)) return Usage(kCaptureUsage, *problem);

    try {
        const DriveMap drives(DriveMap::DataHomeFromEnvironment());
        for (const auto& notice : drives.Notices()) {
            std::cerr << "ares-capture-cli: " << notice << '\n';
        }
        HeadlessWindow window(drives, HeadlessWindow::StatusLines::Printed);
        std::function<void()> afterTick;
#ifdef ARES_WITH_WEBBOARD
        BoardStateLine boardState;
        std::unique_ptr<BoardProcess> webBoard;
        if (options.boardListen) {
            BoardProcess::Settings serve;
            serve.program = BoardProgramPath();
            serve.listen = ParseListenAddress(*options.boardListen);
            webBoard = std::make_unique<BoardProcess>(serve, &boardState);
            // Nothing is captured yet: the board's first word may be waited for, and a board
            // that cannot be served at all is said before the capture starts.
            if (!webBoard->StartAndWait(std::chrono::seconds(3))) {
                throw std::runtime_error("the lane board cannot be served at \"" +
                                         *options.boardListen + "\"");
            }
            // A board that did not change is not sent again; nothing here waits for the board.
            afterTick = [&webBoard, &window] {
                webBoard->Tick(
                    [&window] {
                        return BoardJson(SnapshotOf(window.board, window.session.Status()));
                    },
                    BoardProcess::Clock::now());
            };
        }
#endif
        WatchForStopRequests();
        StartSession(window, drives, options);
        if (afterTick) afterTick();
        RunTicks(window, options.seconds, afterTick);
        if (!window.lifetime.Ended()) {
            window.session.GoOffline();
            window.session.EndSession();
        }
        return window.lifetime.ExitStatus();
    } catch (const std::exception& failure) {
        std::cerr << "ares-capture-cli: " << failure.what() << std::endl;
        return 1;
    }
}

int RunReplay(const Args& args) {
    if (WantsHelp(args)) {
        std::cout << kReplayUsage;
        return 0;
    }
    std::string db, logFile;
    bool store = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--db") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return Usage(kReplayUsage, "--db needs a path");
            db = args[++i];
        } else if (a == "--store") {
            store = true;
        } else if (!a.empty() && a[0] == '-') {
            return Usage(kReplayUsage, "unexpected option '" + a + "'");
        } else if (logFile.empty()) {
            logFile = a;
        } else {
            return Usage(kReplayUsage, "only one LOGFILE can be replayed");
        }
    }
    if (db.empty()) return Usage(kReplayUsage, "--db is required");
    if (logFile.empty()) return Usage(kReplayUsage, "LOGFILE is required");

    try {
        const DriveMap drives(DriveMap::DataHomeFromEnvironment());
        for (const auto& notice : drives.Notices())
            std::cerr << "ares-capture-cli: " << notice << '\n';
        HeadlessWindow window(drives, HeadlessWindow::StatusLines::None);
        CaptureSession& session = window.session;
        session.Load(WindowsPathForHost(drives, db), "");
        if (window.lifetime.Ended()) return window.lifetime.ExitStatus();
        session.SetStoreTimes(store);
        window.op.SetPickedFile(WindowsPathForHost(drives, logFile));
        session.ReplayLog();
        if (!window.lifetime.Ended()) return 1;  // the replay always ends the program
        return window.lifetime.ExitStatus();
    } catch (const std::exception& failure) {
        std::cerr << "ares-capture-cli: " << failure.what() << std::endl;
        return 1;
    }
}

}  // namespace ares::cli
