// The capture and replay subcommands: the capture window's core driven from a terminal.
#include <CLI/CLI.hpp>
#include <chrono>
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
#include "capture/OperatorDesk.h"
#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "platform/LineSettings.h"
#include "platform/StopRequest.h"
#include "platform/SystemSerialPort.h"
#include "platform/Terminal.h"
#include "store/ResultsStore.h"
#include "util/CommandLine.h"
#ifdef ARES_WITH_WEBBOARD
#include "boardserver/BoardSnapshot.h"
#include "boardserver/ListenAddress.h"
#include "frontend/WebBoardDisplay.h"
#include "webboard/BoardProcess.h"
#include "webboard/LaneBoardSnapshot.h"
#endif

namespace ares::cli {
namespace {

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
          session(CapturePeers{drives, store, comm, board, timer, nullptr,
                               shown == StatusLines::Printed ? &status : nullptr}),
          desk(session, op, lifetime, &progress) {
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
    // The commands as the window's buttons run them, with the command line's answers.
    OperatorDesk desk;
};

// What capture was asked for on the command line.
struct CaptureOptions {
    std::string db;
    std::string meet;
    long port = 1;
    std::optional<LineSettings> line;
    bool log = false;
    bool store = false;
    bool raw = false;
    std::optional<long> seconds;
    std::optional<std::string> boardListen;
};

// An address the web board can listen on.
void ReadListenAddress(const std::string& text) {
#ifdef ARES_WITH_WEBBOARD
    ParseListenAddress(text);
#else
    (void)text;
    throw std::runtime_error("this build has no web board");
#endif
}

// Loads and goes online as the capture window would, with the command line's answers.
void StartSession(HeadlessWindow& window, const DriveMap& drives, const CaptureOptions& options) {
    OperatorDesk& desk = window.desk;
    desk.Load(WindowsPathForHost(drives, options.db), options.meet);
    if (options.port != 1 && !window.lifetime.Ended()) {
        window.op.SetInput(std::to_string(options.port));
        desk.ChangeComPort();
    }
    if (options.line) desk.SetLineSettings(*options.line);
    if (options.raw) {
        desk.StartRawCapture();
    } else {
        window.op.SetAnswer(OperatorDesk::kLogQuestion, options.log);
        window.op.SetAnswer(OperatorDesk::kStoreQuestion, options.store);
        desk.GoOnline();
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
        if (window.timer.Ticking()) window.desk.PollTick();
        window.printer.Flush();
        if (afterTick) afterTick();
        nextTick += std::chrono::milliseconds(window.timer.Interval() > 0
                                                  ? window.timer.Interval()
                                                  : CaptureSession::kPollIntervalMs);
    }
}

int Capture(const CaptureOptions& options) {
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
            window.desk.GoOffline();
            window.desk.EndSession();
        }
        return window.lifetime.ExitStatus();
    } catch (const std::exception& failure) {
        std::cerr << "ares-capture-cli: " << failure.what() << std::endl;
        return kExitFailure;
    }
}

// What replay was asked for on the command line.
struct ReplayOptions {
    std::string db;
    bool store = false;
    std::string logFile;
};

int Replay(const ReplayOptions& options) {
    try {
        const DriveMap drives(DriveMap::DataHomeFromEnvironment());
        for (const auto& notice : drives.Notices())
            std::cerr << "ares-capture-cli: " << notice << '\n';
        HeadlessWindow window(drives, HeadlessWindow::StatusLines::None);
        window.desk.Load(WindowsPathForHost(drives, options.db), "");
        if (window.lifetime.Ended()) return window.lifetime.ExitStatus();
        window.session.SetStoreTimes(options.store);
        window.op.SetPickedFile(WindowsPathForHost(drives, options.logFile));
        window.desk.ReplayLog();
        if (!window.lifetime.Ended()) return kExitFailure;  // the replay always ends the program
        return window.lifetime.ExitStatus();
    } catch (const std::exception& failure) {
        std::cerr << "ares-capture-cli: " << failure.what() << std::endl;
        return kExitFailure;
    }
}

}  // namespace

CliCommand DeclareCapture(CLI::App& program) {
    auto options = std::make_shared<CaptureOptions>();
    CLI::App* command = program.add_subcommand(
        "capture", "capture a live session from a COM port into a results database");
    command
        ->add_option("--db", options->db,
                     "the results database, a path on this machine: a SQLite file, or a "
                     "connection file naming a PostgreSQL server or an ODBC data source; loaded "
                     "as the capture window loads it")
        ->type_name("PATH")
        ->required()
        ->check(NotEmpty());
    command->add_option("--meet", options->meet, "the meet code")
        ->type_name("CODE")
        ->required()
        ->check(NotEmpty());
    command->add_option("--port", options->port, "go online on COM port N (default 1)")
        ->type_name("N")
        ->check(WholeNumber(1, 32767));
    command
        ->add_option("--line",
                     "the console's line settings, speed,parity,data bits,stop bits (default "
                     "9600,N,8,1; a console that sends 7 data bits with even parity needs "
                     "9600,E,7,1)")
        ->type_name("SETTINGS")
        ->check(CheckedBy(
            [options](std::string& text) { options->line = ParseLineSettings(text).Value(); }));
    command->add_flag("--log", options->log,
                      "answer Yes to \"Create communications log file?\" (c:\\tmp\\ares.log)");
    command->add_flag("--store", options->store, "answer Yes to \"Create results database?\"");
    command->add_flag("--raw", options->raw,
                      "start a raw capture instead (c:\\tmp\\dccoms.log, nothing decoded)");
    command
        ->add_option("--seconds", options->seconds,
                     "end cleanly (offline, database closed) after S seconds; otherwise on "
                     "SIGINT or SIGTERM")
        ->type_name("S")
        ->check(WholeNumber(0, 365L * 24 * 3600));
    command
        ->add_option("--board-listen", options->boardListen,
                     "serve the lane board read-only over HTTP to browsers on other screens "
                     "(http://ADDRESS:PORT/): PORT alone listens on 127.0.0.1, this machine "
                     "only; name the address (0.0.0.0 for every network) to serve the pool's "
                     "network. Port 0 takes any free port")
        ->type_name("[ADDRESS:]PORT")
        ->check(CheckedBy(ReadListenAddress));
    command->footer(
        "Loads the results database and goes online as the capture window does, with the "
        "answers given here. Polls every 500 ms and prints every change of the lane board; the "
        "boxes the window would show go to standard error.\n"
        "\n"
        "The status is printed on standard error whenever it changes: \"status: ...\" (online "
        "or offline, port and line settings, storing, times waiting for the database) and "
        "\"notice: ...\" (the console silent for 5 s, the console adapter gone, why times wait "
        "for the database and where they are kept, lane messages not filed for want of their "
        "heading), with \"notice: none\" once all is clear. A serial device that goes away (an "
        "adapter pulled) ends nothing: the capture waits for it, tries the port again every "
        "second and reads on once it is back.\n"
        "\n"
        "The web board runs in a process of its own (ares-capture-board), started again by "
        "itself when it stops; its state (\"web board: serving on URL\", \"web board: stopped: "
        "...\") is printed on standard error.");
    return {command, [options] { return Capture(*options); }};
}

CliCommand DeclareReplay(CLI::App& program) {
    auto options = std::make_shared<ReplayOptions>();
    CLI::App* command =
        program.add_subcommand("replay", "replay a communications log through the decoder");
    command->add_option("--db", options->db, "the results database, a path on this machine")
        ->type_name("PATH")
        ->required()
        ->check(NotEmpty());
    command->add_flag("--store", options->store,
                      "append every lane time to the results database (without a meet code, as "
                      "the replay stores them)");
    command->add_option("LOGFILE", options->logFile, "the communications log")
        ->required()
        ->check(NotEmpty());
    command->footer(
        "Replays the communications log LOGFILE as the \"Debug\" command does: every message "
        "is decoded and shown. The boxes the window would show (\"halt\", pieces that cannot "
        "be decoded, line noise) are printed on standard error. When standard error is a "
        "terminal and the board lines are redirected, a progress line shows how far the replay "
        "has come. Ends at the end of the log.");
    return {command, [options] { return Replay(*options); }};
}

}  // namespace ares::cli
