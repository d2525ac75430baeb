#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "capture/AresMessage.h"
#include "capture/LineSettingsWatch.h"
#include "frontend/CaptureStatus.h"

namespace ares {

// The texts the capture session shows the operator about what went wrong or looks wrong.

// What went wrong in one poll without ending capture: the log could not be written (the
// log is closed). The database's failures do not end up here: the times wait for it.
struct PollTrouble {
    std::string logFailure;

    bool Any() const { return !logFailure.empty(); }
};

// The session around a poll's trouble, which the report speaks of.
struct TroubleSetting {
    bool rawCapture = false;
    bool storeTimes = false;
};

std::string DescribeTrouble(const PollTrouble& trouble, const TroubleSetting& setting);

// "3 times and 1 heat clear", "1 time": the writes that wait for the results database.
std::string DescribeWaiting(const CaptureStatus& status);

// The operator is told, once each: that the trying has stopped on a failure that cannot
// pass; that the journal cannot be written; that times of an earlier session wait for the
// database just loaded; that they have been stored; that times still wait as the session is
// taken offline or the program ends (`ending`).
std::string DescribeStoringStopped(const CaptureStatus& status);
std::string DescribeJournalFailure(const CaptureStatus& status);
std::string DescribeEarlierWaiting(const CaptureStatus& status);
std::string DescribeEarlierStored(const CaptureStatus& stored);
std::string DescribeWaitingAtClose(const CaptureStatus& status, bool ending);
// What waited went with the table the operator cleared.
std::string DescribeClearedWithTheTable(const CaptureStatus& status);

// What the operator is told when a port at 8 data bits receives what a 7-bit console sends.
std::string DescribeSuspicion(LineSuspicion suspicion, const LineSettingsWatch& watch,
                              int16_t portNumber, const LineSettings& lineSettings, bool logOpen);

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
std::string SpokenSettings(const LineSettings& settings);

}  // namespace ares
