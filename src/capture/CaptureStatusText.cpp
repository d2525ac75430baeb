#include "capture/CaptureStatusText.h"

#include <ctime>

#include "capture/CaptureReport.h"

namespace ares {
namespace {

std::string PortAndLine(const CaptureStatus& status) {
    return "COM" + std::to_string(status.portNumber) + " at " + status.lineSettings.Text();
}

std::string Waiting(const CaptureStatus& status) {
    if (status.timesWaiting + status.heatClearsWaiting == 0) return "none waiting for the database";
    return DescribeWaiting(status) + " waiting for the database";
}

// The console adapter gone, or a silent console.
std::string ConsoleNotice(const CaptureStatus& status) {
    if (status.adapterGoneSinceMs) {
        return "console adapter gone \xE2\x80\x94 waiting for it. COM" +
               std::to_string(status.portNumber) + " went at " +
               FormatTimeOfDay(*status.adapterGoneSinceMs) +
               " and is tried again every second; capture goes on by itself once it is back.";
    }
    if (status.silentSinceMs) {
        return "The console has not been heard since " + FormatTimeOfDay(*status.silentSinceMs) +
               ": check that it is switched on and that its cable is in.";
    }
    return std::string();
}

}  // namespace

std::string DescribeStatusNotices(const CaptureStatus& status) {
    std::string text = ConsoleNotice(status);
    const std::string store = DescribeCaptureStatus(status);
    if (!text.empty() && !store.empty()) text += " ";
    return text + store;
}

std::string DescribeStatusLine(const CaptureStatus& status, bool withLastHeard) {
    const std::string on =
        status.adapterGoneSinceMs ? ", waiting for the console adapter, on " : " on ";
    std::string line;
    switch (status.mode) {
        case CaptureMode::Offline:
            line = "Offline (next: " + PortAndLine(status) + ")";
            break;
        case CaptureMode::Online:
            line = "Online" + on + PortAndLine(status);
            break;
        case CaptureMode::RawCapture:
            line = "Raw capture" + on + PortAndLine(status) + ", nothing decoded";
            break;
    }
    const bool storing = status.storing && status.mode == CaptureMode::Online;
    line += storing ? "; storing on" : "; storing off";
    if (storing || status.timesWaiting + status.heatClearsWaiting > 0) {
        line += "; " + Waiting(status);
    }
    if (withLastHeard) {
        line += status.lastHeardMs ? "; console last heard " + FormatTimeOfDay(*status.lastHeardMs)
                                   : std::string("; console not heard yet");
    }
    if (!status.webBoard.empty()) line += "; " + status.webBoard;
    return line;
}

std::string FormatTimeOfDay(int64_t wallMs) {
    const std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
    // One thread formats: the session's.
    const std::tm* local = std::localtime(&seconds);
    if (local == nullptr) return "?";
    char text[16];
    if (std::strftime(text, sizeof text, "%H:%M:%S", local) == 0) return "?";
    return text;
}

}  // namespace ares
