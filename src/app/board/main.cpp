// ares-capture-board: the lane board served over HTTP in a process of its own, so that
// nothing a client of the pool's network does can reach the capture. The capture starts it
// and feeds it boards on its standard input (BoardFrame); it answers on its standard output,
// one line each: "serving URL" once it listens, "alive" every second from the server's own
// thread, "stopped: REASON" before it gives up. It ends when the capture closes its input.
#include <CLI/CLI.hpp>
#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "boardserver/BoardFrame.h"
#include "boardserver/BoardSnapshot.h"
#include "boardserver/ListenAddress.h"
#include "boardserver/WebBoardServer.h"
#include "platform/MachineNames.h"
#include "platform/ParentLink.h"
#include "platform/Privileges.h"
#include "util/CommandLine.h"

namespace {

using namespace ares;

// Declares the board's options, bound to the server's.
void DeclareOptions(CLI::App& program, WebBoardServer::Options& options) {
    program
        .add_option_function<std::string>(
            "--listen",
            [&options](const std::string& text) { options.listen = ParseListenAddress(text); },
            "serve http://ADDRESS:PORT/; PORT alone listens on 127.0.0.1")
        ->type_name("[ADDRESS:]PORT")
        ->required()
        ->check(CheckedBy([](const std::string& text) { ParseListenAddress(text); }));
    // The server's own defaults, shown in the help.
    const auto count = [&program](const char* name, int& value, const std::string& description) {
        program.add_option(name, value, description + " (default " + std::to_string(value) + ")")
            ->type_name("N")
            ->check(WholeNumber(1, 1000000));
    };
    count("--max-connections", options.maxConnections, "connections open at once, in all");
    count("--max-per-address", options.maxConnectionsPerAddress,
          "connections open at once from one address");
    count("--max-pages", options.maxPages, "pages following the board at once");
    const auto milliseconds = [&program](const char* name, std::chrono::milliseconds& value,
                                         const std::string& description) {
        program
            .add_option_function<int>(
                name, [&value](int given) { value = std::chrono::milliseconds(given); },
                description + " (default " + std::to_string(value.count()) + ")")
            ->type_name("MS")
            ->check(WholeNumber(1, 1000000));
    };
    milliseconds("--head-deadline-ms", options.headDeadline,
                 "time a client has to send a request's head");
    milliseconds("--write-deadline-ms", options.writeDeadline,
                 "time a page has to take what is sent to it");
    milliseconds("--keep-alive-ms", options.keepAlive,
                 "a comment line to every page when the board did not change for this long");
}

}  // namespace

int main(int argc, char** argv) {
    ParentLink parent;
    const auto stop = [&parent](const std::string& reason) {
        parent.Tell("stopped: " + reason + "\n");
        std::cerr << "ares-capture-board: " << reason << std::endl;
    };
    OfferToEndFirstWhenMemoryRunsOut();
    WebBoardServer::Options options;
    CLI::App program("serve the lane board read-only over HTTP", "ares-capture-board");
    FollowCommandLineConvention(program);
    DeclareOptions(program, options);
    program.footer(
        "Started by ares-capture and ares-capture-cli, which feed it the board on its standard "
        "input; not meant to be run by hand.");
    std::ostringstream problem;
    if (const auto status = ReadCommandLine(
            program, std::vector<std::string>(argv + 1, argv + argc), std::cout, problem)) {
        if (*status != kExitSuccess) {
            // The capture shows the first line, what is wrong, as the reason the board stopped.
            const std::string said = problem.str();
            const std::string reason = said.substr(0, said.find('\n'));
            parent.Tell("stopped: " + reason.substr(reason.find(": ") + 2) + "\n");
        }
        std::cerr << problem.str();
        return *status;
    }
    options.hostNames = MachineNamesAndAddresses();
    options.heartbeat = [&parent] { parent.Tell("alive\n"); };

    std::unique_ptr<WebBoardServer> server;
    try {
        server = std::make_unique<WebBoardServer>(options);
        // Bound first, so that a port below 1024 can be served; then nothing more of root.
        const std::string gaveUp = GiveUpRootPrivileges();
        if (!gaveUp.empty()) std::cerr << "ares-capture-board: " << gaveUp << std::endl;
    } catch (const std::exception& failure) {
        stop(failure.what());
        return kExitFailure;
    }
    parent.Tell("serving " + server->Url() + "\n");

    BoardFrameReader frames;
    char buffer[16384];
    try {
        for (size_t got; (got = parent.Read(buffer, sizeof buffer)) > 0;) {
            frames.Add(std::string_view(buffer, got));
            while (auto text = frames.Next()) {
                try {
                    ParseBoardJson(*text);  // only boards reach the pages
                    server->Publish(std::move(*text));
                } catch (const std::exception& refusal) {
                    std::cerr << "ares-capture-board: a board was passed over: " << refusal.what()
                              << std::endl;
                }
            }
        }
    } catch (const std::exception& failure) {
        stop(failure.what());
        return kExitFailure;
    }
    return 0;  // the capture closed its end: it has ended or switched the board off
}
