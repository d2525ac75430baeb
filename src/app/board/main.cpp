// ares-capture-board: the lane board served over HTTP in a process of its own, so that
// nothing a client of the pool's network does can reach the capture. The capture starts it
// and feeds it boards on its standard input (BoardFrame); it answers on its standard output,
// one line each: "serving URL" once it listens, "alive" every second from the server's own
// thread, "stopped: REASON" before it gives up. It ends when the capture closes its input.
#include <charconv>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "boardserver/BoardFrame.h"
#include "boardserver/BoardSnapshot.h"
#include "boardserver/ListenAddress.h"
#include "boardserver/WebBoardServer.h"
#include "platform/MachineNames.h"
#include "platform/ParentLink.h"
#include "platform/Privileges.h"

namespace {

using namespace ares;

constexpr const char* kUsage =
    "usage: ares-capture-board --listen [ADDRESS:]PORT [--max-connections N]\n"
    "                          [--max-per-address N] [--max-pages N] [--head-deadline-ms MS]\n"
    "                          [--write-deadline-ms MS] [--keep-alive-ms MS]\n"
    "\n"
    "Serves the lane board read-only over HTTP. Started by ares-capture and ares-capture-cli,\n"
    "which feed it the board on its standard input; not meant to be run by hand.\n";

std::optional<long> Number(std::string_view text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Reads the arguments into `options`; the text of what is wrong with them, if anything.
std::optional<std::string> ReadArguments(int argc, char** argv, WebBoardServer::Options& options) {
    bool listening = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return std::string(name) + " needs a value";
        const std::string_view value = argv[++i];
        if (name == "--listen") {
            try {
                options.listen = ParseListenAddress(value);
            } catch (const std::exception& refusal) {
                return std::string(refusal.what());
            }
            listening = true;
            continue;
        }
        const auto number = Number(value, 1, 1000000);
        if (!number) return std::string(name) + " needs a whole number from 1";
        if (name == "--max-connections") {
            options.maxConnections = static_cast<int>(*number);
        } else if (name == "--max-per-address") {
            options.maxConnectionsPerAddress = static_cast<int>(*number);
        } else if (name == "--max-pages") {
            options.maxPages = static_cast<int>(*number);
        } else if (name == "--head-deadline-ms") {
            options.headDeadline = std::chrono::milliseconds(*number);
        } else if (name == "--write-deadline-ms") {
            options.writeDeadline = std::chrono::milliseconds(*number);
        } else if (name == "--keep-alive-ms") {
            options.keepAlive = std::chrono::milliseconds(*number);
        } else {
            return "unexpected argument '" + std::string(name) + "'";
        }
    }
    if (!listening) return std::string("--listen is required");
    return std::nullopt;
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
    if (const auto problem = ReadArguments(argc, argv, options)) {
        stop(*problem);
        std::cerr << "\n" << kUsage;
        return 2;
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
        return 1;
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
        return 1;
    }
    return 0;  // the capture closed its end: it has ended or switched the board off
}
