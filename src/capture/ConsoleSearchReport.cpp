#include "capture/ConsoleSearchReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "capture/CaptureSession.h"
#include "capture/ConsoleFinder.h"
#include "capture/OperatorDesk.h"
#include "frontend/Operator.h"
#include "platform/LineSettings.h"
#include "platform/SerialPortList.h"

namespace ares {
namespace {

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Seconds(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// "listened at 9600,N,8,1, 9600,E,7,1, 9600,N,7,1", or the count and speeds of a longer list.
std::string Listened(const std::vector<LineSettings>& tried) {
    if (tried.empty()) return "not listened to";
    std::string text = "listened at ";
    if (tried.size() <= 3) {
        for (size_t i = 0; i < tried.size(); ++i) {
            text += (i > 0 ? ", " : "") + tried[i].Text();
        }
        return text;
    }
    int slowest = tried.front().baud;
    int fastest = slowest;
    for (const LineSettings& settings : tried) {
        slowest = std::min(slowest, settings.baud);
        fastest = std::max(fastest, settings.baud);
    }
    return text + std::to_string(tried.size()) + " line settings from " + std::to_string(slowest) +
           " to " + std::to_string(fastest) + " baud";
}

// The listener's reasons may open with the port's own name; the line names it already.
std::string Reason(const PortSearch& search) {
    const std::string name = search.port.Describe() + ": ";
    if (search.reason.compare(0, name.size(), name) == 0) return search.reason.substr(name.size());
    return search.reason;
}

std::string WhatWasHeard(const TrafficHeard& heard) {
    std::vector<std::string> parts;
    if (heard.keepAlives > 0) parts.push_back(Count(heard.keepAlives, "keep-alive", "keep-alives"));
    if (heard.results > 0)
        parts.push_back(Count(heard.results, "result message", "result messages"));
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? " and " : "") + parts[i];
    return text;
}

}  // namespace

std::string DescribePortSearch(const PortSearch& search) {
    std::string line = search.port.Describe() + ": ";
    switch (search.finding) {
        case PortFinding::Waiting:
            return line + "waiting to be listened to";
        case PortFinding::Listening:
            return line + "listening at " + search.tried.back().Text();
        case PortFinding::Console:
            return line + "the console, at " + search.consoleSettings->Text() + " (" +
                   WhatWasHeard(search.heard) + " in " + Seconds(search.listenedMs) + ")";
        case PortFinding::Silent:
            return line + "silent (" + Listened(search.tried) + ")";
        case PortFinding::OtherTraffic:
            return line + Count(search.heard.bytes, "byte", "bytes") + " but no console message (" +
                   Listened(search.tried) + ")";
        case PortFinding::Unavailable:
        case PortFinding::LeftAlone:
            return line + "not listened to: " + Reason(search);
        case PortFinding::Lost:
            return line + Reason(search);
        case PortFinding::Stopped:
            return line + "the search was stopped before it was done here";
    }
    return line;
}

std::string DescribeSearch(const ConsoleFinder& finder) {
    if (finder.Ports().empty()) return "This machine has no serial port to listen to.";
    std::string text;
    for (const PortSearch& search : finder.Ports()) text += DescribePortSearch(search) + "\n";
    if (const PortSearch* found = finder.Found()) {
        return text + "The console is on " + found->port.Name() + " at " +
               found->consoleSettings->Text() + ".";
    }
    return text + "No console was heard on any port.";
}

std::string ConsoleOffer(const PortSearch& found, int newComPort) {
    const std::string settings = found.consoleSettings->Text();
    if (found.port.comPort > 0) {
        return "The console is on " + found.port.Name() + " at " + settings + ". Use " +
               found.port.Name() + " with " + settings + "?";
    }
    return "The console is on " + found.port.Name() + " at " + settings +
           ", which has no COM port number. Make it COM" + std::to_string(newComPort) +
           " and use it with " + settings + "?";
}

void OfferFoundConsole(const ConsoleFinder& finder, const DriveMap& drives, OperatorDesk& desk) {
    Operator& op = desk.Op();
    const CaptureSession& session = desk.Session();
    const PortSearch* found = finder.Found();
    if (found == nullptr) {
        op.ShowMessage(DescribeSearch(finder));
        return;
    }
    const LineSettings& settings = *found->consoleSettings;
    int port = found->port.comPort;
    if (port == session.PortNumber() && settings == session.CurrentLineSettings()) {
        op.ShowMessage("The console is on " + found->port.Name() + " at " + settings.Text() +
                       ", the port and line settings already chosen.");
        return;
    }
    const bool needsNumber = port <= 0;
    if (needsNumber) port = NextFreeComPort(drives);
    if (port <= 0) {
        op.ShowMessage(DescribeSearch(finder) + "\nIt has no COM port number, and none is free.");
        return;
    }
    if (!op.AskYesNo(ConsoleOffer(*found, port))) return;
    if (needsNumber) {
        try {
            LinkComPort(drives, port, found->port.device);
        } catch (const std::exception& failure) {
            op.ShowMessage(failure.what());
            return;
        }
    }
    desk.UseConsoleAt(static_cast<int16_t>(port), settings);
}

}  // namespace ares
