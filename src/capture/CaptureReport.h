#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/AresMessage.h"
#include "capture/LineSettingsWatch.h"
#include "frontend/CaptureStatus.h"

namespace ares {

// The texts the capture session shows the operator about what went wrong or looks wrong.

// What went wrong in one poll without ending capture.
struct PollTrouble {
    std::string logFailure;              // the log's error; the log is closed
    std::string storeFailure;            // the first database error; storing is switched off
    std::string heatNotCleared;          // "event 5 heat 2" when clearing that heat failed
    std::vector<std::string> notStored;  // lane times that were not stored, in order
    size_t notStoredCount = 0;

    // More lane times than this in one report are counted rather than listed.
    static constexpr size_t kMostTimesListed = 40;

    bool Any() const { return !logFailure.empty() || !storeFailure.empty(); }
    void AddNotStored(const AresResult& result);
};

// The session around a poll's trouble, which the report speaks of.
struct TroubleSetting {
    bool rawCapture = false;
    bool storeTimes = false;                 // storing after the poll
    std::optional<std::string> openLogPath;  // the communications log still open
};

std::string DescribeTrouble(const PollTrouble& trouble, const TroubleSetting& setting);

// What the operator is told when a port at 8 data bits receives what a 7-bit console sends.
std::string DescribeSuspicion(LineSuspicion suspicion, const LineSettingsWatch& watch,
                              int16_t portNumber, const std::string& lineSettings, bool logOpen);

// "event 12 heat 3" and "event 12 heat 3 lane 4 lap 2 time 1:02.37": a heading and a lane
// time as the operator reads them on the board.
std::string DescribeHeat(const AresResult& result);
std::string DescribeLaneTime(const AresResult& result);

// The text reported for a piece the replay cannot decode: the piece as Windows-1252 text with
// its control characters made visible, " <> ", then the code of each of its bytes in
// decimal, each after a blank.
std::string DescribeUndecodable(std::string_view piece);

// The text reported for line noise the replay found in front of a message, in the same form.
std::string DescribeLineNoise(std::string_view noise);

// The text the replay reports for a lane message that came while its heading was unknown,
// in the same form.
std::string DescribeLaneWithoutHeading(std::string_view piece);

// The capture status as one short text for the operator; empty when there is nothing to say.
std::string DescribeCaptureStatus(const CaptureStatus& status);

// "#" format of a whole number: digits, a minus sign when negative, nothing at all for 0.
std::string FormatWholeNumber(int value);

// "9600,E,7,1" as the "Opening COM" message shows it: "9600 E 7 1".
std::string SpokenSettings(std::string settings);

}  // namespace ares
